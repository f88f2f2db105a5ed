/*
 * Checks performance reports sent for an event, derives the current track from the latest stored
 * report, and ranks suggestions. checkedReport copies only the listed fields into a new object, so
 * unknown keys never reach storage. nowPlaying reads those fields back, falling back to the
 * catalog for the title and artist. suggestions first takes catalog tracks matching open guest
 * requests, most-supported first, then fills the remaining slots with tracks by the current
 * artist.
 */
#include "report_rules.h"

#include "text_rules.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace zix::preview {
namespace {

using nlohmann::json;

// Only JSON integers pass; 3.0 is a float and is refused.
bool intIn(const json& value, std::int64_t low, std::int64_t high) {
    if (!value.is_number_integer()) {
        return false;
    }
    const auto n = value.get<std::int64_t>();
    return n >= low && n <= high;
}

bool textOk(const json& value, std::size_t maxChars, bool allowEmpty = false) {
    return value.is_string() &&
           acceptableText(value.get_ref<const std::string&>(), maxChars, allowEmpty, true);
}

// Between 1 and 20 lowercase ASCII letters: "playing" passes, while "Playing" and "on-air" are
// refused.
bool statusWord(const json& value) {
    if (!value.is_string()) {
        return false;
    }
    const auto& s = value.get_ref<const std::string&>();
    return !s.empty() && s.size() <= 20 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

const Track* findTrack(const std::vector<Track>& catalog, std::string_view id) {
    const auto it = std::find_if(catalog.begin(), catalog.end(),
                                 [id](const Track& t) { return t.id == id; });
    return it == catalog.end() ? nullptr : &*it;
}

}  // namespace

// Every field in rules is required. The first one missing or invalid is named in the error.
Checked<json> checkedReport(const json& body, std::string_view eventId) {
    using Result = Checked<json>;
    if (!body.is_object()) {
        return Result::failure("Un objet JSON est attendu.");
    }
    const auto get = [&body](const char* key) -> const json* {
        const auto it = body.find(key);
        return it == body.end() ? nullptr : &*it;
    };
    struct Rule {
        const char* key;
        bool (*valid)(const json&);
    };
    // Built once; the lambdas capture nothing, so they convert to plain function pointers.
    static const Rule rules[] = {
            {"source", [](const json& v) { return textOk(v, 40); }},
            {"deckCount", [](const json& v) { return intIn(v, 1, 4); }},
            {"eventId", [](const json& v) { return textOk(v, 100); }},
            {"catalogKey", [](const json& v) { return textOk(v, 160); }},
            {"status", statusWord},
            {"trackId", [](const json& v) { return v.is_null() || textOk(v, maxTrackIdChars); }},
            {"deck", [](const json& v) { return v.is_null() || intIn(v, 1, 4); }},
            // The panel cuts notes to 240 characters; the slack covers how they are counted.
            {"note", [](const json& v) { return textOk(v, 480, true); }},
            {"observedAt", [](const json& v) { return intIn(v, 0, 1LL << 53); }},
            {"followKind",
             [](const json& v) { return v == "audible" || v == "sync-master" || v == "manual"; }},
            {"audibleConfirmed", [](const json& v) { return v.is_boolean(); }},
    };
    json detail = json::object();
    for (const Rule& rule : rules) {
        const json* value = get(rule.key);
        if (!value || !rule.valid(*value)) {
            return Result::failure(std::string("Champ \"") + rule.key + "\" absent ou invalide.");
        }
        detail[rule.key] = *value;
    }
    // The report must name the event its route belongs to.
    if (detail["eventId"] != eventId) {
        return Result::failure("Le rapport concerne un autre événement.");
    }
    // title and artist are optional: when absent or null they are left out of detail; when present
    // they must be valid text.
    for (const auto& [key, limit] :
         {std::pair{"title", maxTitleChars}, {"artist", maxArtistChars}}) {
        const json* value = get(key);
        if (value && !value->is_null()) {
            if (!textOk(*value, limit)) {
                return Result::failure(std::string("Champ \"") + key + "\" invalide.");
            }
            detail[key] = *value;
        }
    }
    return {std::move(detail), {}};
}

// Only the latest report counts. If it is not "playing" with a string trackId, nothing is playing,
// whatever earlier reports said.
std::optional<NowPlaying> nowPlaying(const std::deque<PerformanceReport>& reports,
                                     const std::vector<Track>& catalog) {
    if (reports.empty()) {
        return std::nullopt;
    }
    const json& d = reports.back().detail;
    if (d.value("status", "") != "playing" || !d["trackId"].is_string()) {
        return std::nullopt;
    }
    NowPlaying now;
    now.trackId = d["trackId"].get<std::string>();
    const Track* known = findTrack(catalog, now.trackId);
    // The title falls back from the report to the catalog, then to the id. For example, an unknown
    // track "t42" with no title shows "t42" and an empty artist.
    now.title = d.contains("title") ? d["title"].get<std::string>()
                : known             ? known->title
                                    : now.trackId;
    now.artist = d.contains("artist") ? d["artist"].get<std::string>()
                 : known              ? known->artist
                                      : std::string();
    if (d["deck"].is_number_integer()) {
        now.deck = d["deck"].get<int>();
    }
    // Relies on note and observedAt being in detail, as checkedReport requires.
    now.note = d["note"].get<std::string>();
    now.observedAt = d["observedAt"].get<std::int64_t>();
    return now;
}

json toJson(const NowPlaying& now) {
    // An unknown deck is sent as null.
    return {{"trackId", now.trackId}, {"title", now.title},
            {"artist", now.artist},   {"deck", now.deck ? json(*now.deck) : json(nullptr)},
            {"note", now.note},       {"observedAt", now.observedAt}};
}

json toJson(const PerformanceReport& report) {
    json out = report.detail;
    out["receivedAt"] = report.receivedAt;
    return out;
}

// At most five suggestions; each track appears once.
std::vector<Suggestion> suggestions(const Event& event) {
    constexpr std::size_t limit = 5;
    std::vector<Suggestion> out;
    std::set<std::string> taken;
    std::unordered_map<std::string, const Track*> byWork;
    for (const Track& t : event.catalog) {
        // The key is the folded title and folded artist joined by the unit separator. emplace
        // keeps the first track when two catalog entries fold to the same work.
        byWork.emplace(foldedKey(t.title) + "\x1f" + foldedKey(t.artist), &t);
    }
    const auto current = nowPlaying(event.reports, event.catalog);
    if (current) {
        // The current track is marked taken, so it is never suggested.
        taken.insert(current->trackId);
    }
    std::vector<const GuestRequest*> open;
    for (const GuestRequest& r : event.requests) {
        if (openRequestStatus(r.status)) {
            open.push_back(&r);
        }
    }
    // Most-supported requests come first; stable_sort keeps the store order among ties.
    std::stable_sort(open.begin(), open.end(), [](const GuestRequest* a, const GuestRequest* b) {
        return a->supportCount > b->supportCount;
    });
    for (const GuestRequest* r : open) {
        const auto it = byWork.find(foldedKey(r->title) + "\x1f" + foldedKey(r->artist));
        // insert returns false for a track already taken, so two requests for the same work give
        // one suggestion.
        if (out.size() < limit && it != byWork.end() && taken.insert(it->second->id).second) {
            out.push_back({*it->second,
                           "Demande invitée · " + std::to_string(r->supportCount) + " soutien(s)"});
        }
    }
    // Remaining slots go to tracks by the current artist, in catalog order; this is skipped when
    // the artist folds to an empty key.
    if (current) {
        const std::string artist = foldedKey(current->artist);
        for (const Track& t : event.catalog) {
            if (out.size() < limit && !artist.empty() && foldedKey(t.artist) == artist &&
                taken.insert(t.id).second) {
                out.push_back({t, "Même artiste que le titre en cours"});
            }
        }
    }
    return out;
}

}  // namespace zix::preview
