// The audible signal file's bytes: what decodes encodes back to the same signal, and a
// deck read from it is one of the scope's decks.
#include "signal/audible_signal.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    const QByteArray bytes = fuzz::bytes(data, size);
    const auto signal = AudibleSignal::decode(bytes);
    if (signal) {
        const auto again = AudibleSignal::decode(signal->encode());
        FUZZ_REQUIRE(again.has_value());
        FUZZ_REQUIRE(*again == *signal);
        FUZZ_REQUIRE(signal->scope.toJson() ==
                     AudibleScope::fromJson(signal->scope.toJson())->toJson());
        // Judged against its own scope, at the time it was observed.
        const auto deck = signal->validatedDeck(signal->scope, signal->observedAt);
        if (deck) {
            FUZZ_REQUIRE(*deck >= 1 && *deck <= signal->scope.deckCount);
        }
    }
    AudibleScope scope;
    scope.source = QStringLiteral("rekordbox");
    scope.eventId = QStringLiteral("evt-000000000001");
    scope.catalogKey = QStringLiteral("demo-0123456789abcdef");
    scope.windowId = QStringLiteral("77");
    scope.processId = 1234;
    scope.applicationId = QStringLiteral("com.pioneerdj.rekordboxdj");
    scope.processStarted = QStringLiteral("1700000000000");
    scope.deckCount = 2;
    const auto deck =
            AudibleSignal::read(bytes, QStringLiteral("a.zixlive"), scope, 1'700'000'000'000);
    if (deck) {
        FUZZ_REQUIRE(*deck >= 1 && *deck <= 2);
        FUZZ_REQUIRE(signal && signal->scope == scope);
    }
    return 0;
}
