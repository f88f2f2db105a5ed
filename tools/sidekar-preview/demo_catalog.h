#pragma once

#include "catalog.h"

#include <vector>

namespace zix::preview {

// Well-known dance and pop tracks for the demonstration event.
std::vector<Track> demoCatalog();

}  // namespace zix::preview
