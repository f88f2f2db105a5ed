#pragma once

#include "core/catalog_track.h"
#include "core/ocr_line.h"

#include <vector>

namespace zix {

// Whether each line belongs to a table (a library, a playlist): two or more columns of
// lines aligned on their left or right edges, three or more rows drawn at one pitch, the
// rows of one column beside those of another. A deck's title, artist and counters are no
// table even when stacked, nor are two such decks side by side: a column that mixes
// counters with text is a deck's stack. Boxes are normalised to a region of `width` x `height`
// pixels.
std::vector<bool> tableLines(const std::vector<OCRLine>& lines, double width, double height);

// Whether the lines show the track's title and artist as two lines side by side on one row,
// the way a library row does; a deck stacks them or writes them on one line.
bool showsTrackAsTableRow(const std::vector<OCRLine>& lines, const CatalogTrack& track);

// The lines that belong to no table, in their order.
std::vector<OCRLine> withoutTables(const std::vector<OCRLine>& lines, double width, double height);

}  // namespace zix
