#pragma once

#include "checked.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zix::preview {

struct Track {
    std::string id;
    std::string title;
    std::string artist;
};

// The panel refuses a whole catalog beyond these, so the service never hands one out.
inline constexpr std::size_t maxTracks = 20000;
inline constexpr std::size_t maxTrackIdChars = 100;
inline constexpr std::size_t maxTitleChars = 120;
inline constexpr std::size_t maxArtistChars = 100;

// Why the list cannot be an event catalog (position, field), or an empty text when it can.
std::string catalogProblem(const std::vector<Track>& tracks);

// A stable key naming this exact list: prefix, "-", 16 hex digits of a hash of the tracks.
std::string catalogKeyFor(std::string_view prefix, const std::vector<Track>& tracks);

nlohmann::json toJson(const Track& track);
nlohmann::json toJson(const std::vector<Track>& tracks);

// A JSON list of objects with the string members "id", "title" and "artist", checked.
Checked<std::vector<Track>> tracksFromJson(const nlohmann::json& list);

}  // namespace zix::preview
