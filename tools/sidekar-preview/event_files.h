#pragma once

#include "checked.h"
#include "event.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zix::preview {

// Event identifiers the service hands out: "evt-" and 12 hexadecimal digits. Saved files
// are named after them, so nothing else may become a file name.
bool validEventId(std::string_view id);

// The lasting part of an event (performance reports stay in memory).
nlohmann::json savedForm(const Event& event);
Checked<Event> eventFromSaved(const nlohmann::json& saved);

// <dir>/events/<id>.json, written to a temporary file first and renamed, mode 0600.
Checked<bool> writeEventFile(const std::filesystem::path& dir, const Event& event);

struct SavedEvents {
    std::vector<Event> events;
    std::vector<std::string> warnings;
};
SavedEvents readEventFiles(const std::filesystem::path& dir);

}  // namespace zix::preview
