// Linked into sanitized programs that run the web engine: LeakSanitizer asks this hook
// before its check at exit.
extern "C" int __lsan_is_turned_off() {
    return 1;
}
