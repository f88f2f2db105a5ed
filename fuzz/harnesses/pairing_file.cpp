// A pairing file's bytes: an accepted pairing is version 1 with a 64-hex token, an event
// page on /live-sidekar over HTTPS (or HTTP on the loopback) and an expiry after now.
#include "service/pairing_file.h"
#include "fuzz_support.h"

#include <QRegularExpression>
#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const auto result = decodePairing(fuzz::bytes(data, size), now);
    if (!result) {
        FUZZ_REQUIRE(result.error().domain == pairingErrorDomain);
        FUZZ_REQUIRE(result.error().code == pairingContentRefused);
        FUZZ_REQUIRE(!result.error().description.isEmpty());
        return 0;
    }
    static const QRegularExpression token(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
    const Pairing& pairing = result.value();
    FUZZ_REQUIRE(pairing.version == 1);
    FUZZ_REQUIRE(token.match(pairing.token).hasMatch());
    FUZZ_REQUIRE(pairing.expiresAt.isValid() && pairing.expiresAt > now);
    FUZZ_REQUIRE(pairing.appUrl.isValid());
    FUZZ_REQUIRE(pairing.appUrl.path() == QLatin1String("/live-sidekar"));
    FUZZ_REQUIRE(pairing.appUrl.scheme() == QLatin1String("https") ||
                 pairing.appUrl.scheme() == QLatin1String("http"));
    FUZZ_REQUIRE(!pairing.appUrl.host().isEmpty());
    return 0;
}
