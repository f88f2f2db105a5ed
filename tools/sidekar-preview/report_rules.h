#pragma once

#include "catalog.h"
#include "checked.h"
#include "event.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace zix::preview {

// A status report posted by the page: the eleven keys of the status event it received, plus
// optional "title" and "artist" the page resolved from its own catalog. The result keeps
// only those keys.
Checked<nlohmann::json> checkedReport(const nlohmann::json& body, std::string_view eventId);

struct NowPlaying {
    std::string trackId;
    std::string title;
    std::string artist;
    std::optional<int> deck;
    std::string note;
    std::int64_t observedAt = 0;
};

// The track of the newest report when that report says "playing" with a track.
std::optional<NowPlaying> nowPlaying(const std::deque<PerformanceReport>& reports,
                                     const std::vector<Track>& catalog);

nlohmann::json toJson(const NowPlaying& now);
nlohmann::json toJson(const PerformanceReport& report);

struct Suggestion {
    Track track;
    std::string reason;
};

// What to play next: open guest requests found in the catalog (most supported first), then
// other tracks of the artist now playing. At most five.
std::vector<Suggestion> suggestions(const Event& event);

}  // namespace zix::preview
