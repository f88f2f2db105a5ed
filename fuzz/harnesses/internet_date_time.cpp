// RFC 3339 texts: an accepted text is a valid UTC instant, and that instant written back
// in the same shape reads as the same instant.
#include "service/internet_date_time.h"
#include "fuzz_support.h"

#include <QTimeZone>

namespace {

// The text is parsed under the given fraction rule, and text that is refused ends the check.
void roundTrip(const QString& text, zix::FractionalSeconds fraction) {
    using namespace zix;
    const auto instant = parseInternetDateTime(text, fraction);
    if (!instant) {
        return;
    }
    FUZZ_REQUIRE(instant->isValid());
    // Qt can mark UTC either by time spec or by time zone, so either one is accepted.
    FUZZ_REQUIRE(instant->timeSpec() == Qt::UTC || instant->timeZone() == QTimeZone::utc());
    // Milliseconds are written only under the required rule, so the written text matches the shape
    // that rule parses.
    const QString written = instant->toString(fraction == FractionalSeconds::required
                                                      ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")
                                                      : QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    const auto again = parseInternetDateTime(written, fraction);
    FUZZ_REQUIRE(again.has_value());
    FUZZ_REQUIRE(*again == *instant);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zix;
    const QString text =
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The same text is tried under both fraction rules.
    roundTrip(text, FractionalSeconds::absent);
    roundTrip(text, FractionalSeconds::required);
    // An expiry is checked only for validity.
    const auto expiry = parseExpiry(text);
    if (expiry) {
        FUZZ_REQUIRE(expiry->isValid());
    }
    return 0;
}
