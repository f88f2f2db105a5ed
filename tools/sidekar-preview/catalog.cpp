/*
 * Checks, serialises and fingerprints event track catalogs. tracksFromJson turns a JSON array into
 * Track values and hands the result to catalogProblem, which enforces the size limits, the
 * per-field text rules and unique ids; catalogKeyFor hashes the whole list into a short key;
 * toJson writes tracks back in the same three-member shape that tracksFromJson reads.
 */
#include "catalog.h"

#include "text_rules.h"

#include <cstdint>
#include <cstdio>
#include <unordered_set>

namespace zix::preview {

std::string catalogProblem(const std::vector<Track>& tracks) {
    if (tracks.size() > maxTracks) {
        return "plus de " + std::to_string(maxTracks) + " titres";
    }
    // The set holds views into the tracks' own id strings, so it must not outlive the vector; the
    // first repeated id is reported with its 1-based position, e.g. a duplicate at index 4 reads
    // as "titre 5".
    std::unordered_set<std::string_view> ids;
    ids.reserve(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const Track& t = tracks[i];
        const std::string where = "titre " + std::to_string(i + 1) + " : ";
        if (!acceptableText(t.id, maxTrackIdChars)) {
            return where + "identifiant vide, trop long ou invalide";
        }
        if (!acceptableText(t.title, maxTitleChars)) {
            return where + "titre vide, trop long ou invalide";
        }
        if (!acceptableText(t.artist, maxArtistChars)) {
            return where + "artiste vide, trop long ou invalide";
        }
        if (!ids.insert(t.id).second) {
            return where + "identifiant en double « " + t.id + " »";
        }
    }
    return {};
}

std::string catalogKeyFor(std::string_view prefix, const std::vector<Track>& tracks) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    // Feeds id, title and artist of every track in list order, so reordering or editing any track
    // gives another key, while an identical list always gives the same one.
    const auto mix = [&hash](std::string_view text) {
        for (const char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        hash ^= 0x1F;  // field separator, so "ab"+"c" differs from "a"+"bc"
        hash *= 1099511628211ull;
    };
    for (const Track& t : tracks) {
        mix(t.id);
        mix(t.title);
        mix(t.artist);
    }
    // 16 hex digits plus the terminator fill the 17-byte buffer exactly; %016llx pads with zeros,
    // so the key length is fixed.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(prefix) + "-" + digits;
}

nlohmann::json toJson(const Track& track) {
    return {{"id", track.id}, {"title", track.title}, {"artist", track.artist}};
}

nlohmann::json toJson(const std::vector<Track>& tracks) {
    nlohmann::json list = nlohmann::json::array();
    for (const Track& t : tracks) {
        list.push_back(toJson(t));
    }
    return list;
}

Checked<std::vector<Track>> tracksFromJson(const nlohmann::json& list) {
    using Result = Checked<std::vector<Track>>;
    if (!list.is_array()) {
        return Result::failure("une liste de titres est attendue");
    }
    // The count is checked before any entry is read, so an oversized list is refused without
    // building its tracks.
    if (list.size() > maxTracks) {
        return Result::failure("plus de " + std::to_string(maxTracks) + " titres");
    }
    std::vector<Track> tracks;
    tracks.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const nlohmann::json& entry = list[i];
        // Yields a pointer to a string member or null; non-object entries and non-string values
        // both fail, so an id of 42 is refused, not converted.
        const auto text = [&entry](const char* key) -> const std::string* {
            if (!entry.is_object()) {
                return nullptr;
            }
            const auto it = entry.find(key);
            return (it != entry.end() && it->is_string()) ? it->get_ptr<const std::string*>()
                                                          : nullptr;
        };
        const std::string* id = text("id");
        const std::string* title = text("title");
        const std::string* artist = text("artist");
        if (!id || !title || !artist) {
            return Result::failure("titre " + std::to_string(i + 1) +
                                   " : \"id\", \"title\" et \"artist\" (textes) sont requis");
        }
        tracks.push_back({*id, *title, *artist});
    }
    if (std::string problem = catalogProblem(tracks); !problem.empty()) {
        return Result::failure(std::move(problem));
    }
    return {std::move(tracks), {}};
}

}  // namespace zix::preview
