#pragma once

#include "catalog.h"
#include "checked.h"

#include <string>
#include <string_view>
#include <vector>

namespace zix::preview {

// Reads a catalog given with --catalog: a JSON list of {"id","title","artist"} objects, or a
// CSV/TSV table whose header row names the columns id, title and artist (any order, other
// columns ignored). Without an id column every row gets the id "track-" + its row number.
Checked<std::vector<Track>> loadCatalogFile(const std::string& path);

// The same from text already read; fileName only chooses the format by its extension.
Checked<std::vector<Track>> parseCatalogText(std::string_view text, std::string_view fileName);

}  // namespace zix::preview
