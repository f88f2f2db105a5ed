/*
 * Sorts guest request statuses into known and open ones, and gives requests and announcements the
 * JSON shape that the inbox and saved files use.
 */
#include "event.h"

namespace zix::preview {

bool knownRequestStatus(std::string_view status) {
    return status == "new" || status == "accepted" || status == "queued" || status == "played" ||
           status == "refused";
}

// Only these three still await the DJ; played and refused requests are finished and can no longer
// be merged with or supported.
bool openRequestStatus(std::string_view status) {
    return status == "new" || status == "accepted" || status == "queued";
}

nlohmann::json toJson(const GuestRequest& r) {
    return {{"id", r.id},           {"title", r.title},
            {"artist", r.artist},   {"guestName", r.guestName},
            {"status", r.status},   {"createdAt", r.createdAt},
            {"message", r.message}, {"supportCount", r.supportCount}};
}

nlohmann::json toJson(const Announcement& a) {
    return {{"type", "announce"}, {"text", a.text}, {"createdAt", a.createdAt}};
}

}  // namespace zix::preview
