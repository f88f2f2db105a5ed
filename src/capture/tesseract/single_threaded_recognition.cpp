#include "capture/tesseract/single_threaded_recognition.h"

#include <sys/prctl.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>

namespace zix {

namespace {

// Started again through /proc/self/exe, the process would be named "exe" and
// `pgrep -x zix-sidekare` would miss it: it takes back the name it was launched under
// (argv[0] itself is passed on unchanged).
void keepLaunchName(const char* launchedAs) {
    const char* slash = std::strrchr(launchedAs, '/');
    const char* name = slash != nullptr ? slash + 1 : launchedAs;
    if (*name != '\0') {
        prctl(PR_SET_NAME, name, 0, 0, 0);
    }
}

}  // namespace

void ensureSingleThreadedRecognition(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) {
        return;
    }
    if (std::getenv("OMP_THREAD_LIMIT") != nullptr) {
        keepLaunchName(argv[0]);
        return;
    }
    if (setenv("OMP_THREAD_LIMIT", "1", 1) != 0) {
        return;
    }
    execv("/proc/self/exe", argv);
    // Only a failed exec comes back here: run on, merely slower.
}

}  // namespace zix
