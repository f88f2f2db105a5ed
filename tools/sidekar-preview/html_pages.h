#pragma once

#include "event.h"
#include "event_store.h"
#include "report_rules.h"

#include <optional>
#include <string>
#include <vector>

namespace zix::preview {

// Server-made pages. Every text that comes from a DJ or a guest goes through htmlEscaped.

std::string indexPage();
std::string messagePage(const std::string& title, const std::string& message);

std::string djPage(const std::vector<EventStore::Overview>& events, const std::string& origin,
                   const std::string& notice);

struct GuestView {
    std::string eventId;
    std::string eventName;
    bool demo = false;
    std::optional<NowPlaying> now;
    std::vector<Announcement> announcements;
    std::vector<GuestRequest> requests;
    std::string notice;  // after a sent request
    std::string error;   // a refused request, shown above the form
    EventStore::NewRequest draft;
};
std::string guestPage(const GuestView& view);

// The event page from its template: demonstration (catalog inside the page) or an event
// whose catalog the page fetches with the panel's token.
struct EventPageView {
    std::string eventId;
    std::string eventName;
    bool demo = true;
    bool compact = false;
    std::string catalogJson;  // demonstration only: {"eventId","catalogKey","tracks"}
    std::string guestUrl;
};
std::string eventPage(const EventPageView& view);

}  // namespace zix::preview
