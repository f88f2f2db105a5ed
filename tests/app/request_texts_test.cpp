/*
 * Checks `requestDetailLine`, which joins the guest's name, the creation time, a French count of
 * supports, the status in French and, if present, the message, all separated by " · ". An internet
 * date-time is shown as local hours and minutes. Any other text, and any unknown status, is copied
 * as given.
 */
#include "app/requests/request_texts.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

// The tests run with TZ=UTC.
TEST(RequestTexts, DetailLineShowsLocalTimeAndFrenchStatus) {
    struct Case {
        const char* createdAt;
        const char* status;
        const char* message;
        const char* line;
    };
    // An offset is applied before the local time is taken. With TZ=UTC, "23:05:09+01:00" gives
    // 22:05, the same as "22:05:09Z", and fractional seconds do not change the result.
    const Case cases[] = {
            {"2026-12-16T22:05:09Z", "new", "", "Léa · 22:05 · 2 soutiens · nouvelle"},
            {"2026-12-16T23:05:09+01:00", "accepted", "", "Léa · 22:05 · 2 soutiens · acceptée"},
            {"2026-12-16T22:05:09.250Z", "queued", "Pour nous",
             "Léa · 22:05 · 2 soutiens · en attente · Pour nous"},
            {"2026-12-16T22:05:09Z", "played", "", "Léa · 22:05 · 2 soutiens · jouée"},
            {"2026-12-16T22:05:09Z", "refused", "", "Léa · 22:05 · 2 soutiens · refusée"},
            // What is no internet date-time, or no known status, is shown as written.
            {"hier soir", "pending", "", "Léa · hier soir · 2 soutiens · pending"},
            {"2026-12-16", "new", "", "Léa · 2026-12-16 · 2 soutiens · nouvelle"},
    };
    for (const Case& c : cases) {
        SidekarGuestRequest request;
        request.guestName = QStringLiteral("Léa");
        request.createdAt = QString::fromUtf8(c.createdAt);
        request.status = QString::fromUtf8(c.status);
        request.message = QString::fromUtf8(c.message);
        request.supportCount = 2;
        // The created-at value is streamed on failure, so the failing case can be told apart.
        EXPECT_EQ(requestDetailLine(request), QString::fromUtf8(c.line)) << c.createdAt;
    }
}

// French uses the singular for 0 and 1, so 0 and 1 give "soutien" and 5 gives "soutiens".
TEST(RequestTexts, SupportsAreCountedInGoodFrench) {
    const struct {
        qint64 supports;
        const char* line;
    } cases[] = {{0, "Léa · 22:05 · 0 soutien · nouvelle"},
                 {1, "Léa · 22:05 · 1 soutien · nouvelle"},
                 {5, "Léa · 22:05 · 5 soutiens · nouvelle"}};
    for (const auto& c : cases) {
        SidekarGuestRequest request;
        request.guestName = QStringLiteral("Léa");
        request.createdAt = QStringLiteral("2026-12-16T22:05:09Z");
        request.status = QStringLiteral("new");
        request.supportCount = c.supports;
        EXPECT_EQ(requestDetailLine(request), QString::fromUtf8(c.line));
    }
}

}  // namespace
}  // namespace zix
