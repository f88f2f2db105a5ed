#include "core/table_lines.h"

#include "core/clock_reading.h"
#include "core/line_filter.h"
#include "core/music_text.h"
#include "core/pixel_box.h"

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// A column: at least three rows, edges aligned within this share of a line height (or
// 3 px), heights alike, a regular pitch of at most this many line heights.
constexpr std::size_t kMinRows = 3;
constexpr double kAlignInLineHeights = 0.4;
constexpr double kAlignPixels = 3;
constexpr double kMinPitch = 0.8;
constexpr double kMaxPitch = 2.2;
constexpr double kPitchSpread = 1.3;
constexpr double kSameHeight = 0.35;

using Column = std::vector<std::size_t>;

bool similarHeights(const PixelBox& a, const PixelBox& b) {
    return std::abs(a.height() - b.height()) <= kSameHeight * std::max(a.height(), b.height());
}

// Lines whose left (or right) edges line up with line `reference`, from the top.
Column alignedWith(std::size_t reference, const std::vector<PixelBox>& boxes,
                   const std::vector<bool>& usable, bool byRightEdge) {
    const PixelBox& base = boxes[reference];
    const double tolerance = std::max(kAlignPixels, kAlignInLineHeights * base.height());
    Column column;
    for (std::size_t j = 0; j < boxes.size(); ++j) {
        const double edge = byRightEdge ? boxes[j].right : boxes[j].left;
        const double baseEdge = byRightEdge ? base.right : base.left;
        if (usable[j] && std::abs(edge - baseEdge) <= tolerance && similarHeights(boxes[j], base)) {
            column.push_back(j);
        }
    }
    std::sort(column.begin(), column.end(),
              [&](std::size_t a, std::size_t b) { return boxes[a].top < boxes[b].top; });
    return column;
}

// The runs of at least three lines of `column` drawn at one pitch.
std::vector<Column> regularRuns(const Column& column, const std::vector<PixelBox>& boxes) {
    std::vector<Column> runs;
    std::size_t start = 0;
    while (start + kMinRows <= column.size()) {
        std::size_t end = start + 1;
        double smallest = 0;
        double largest = 0;
        while (end < column.size()) {
            const PixelBox& above = boxes[column[end - 1]];
            const PixelBox& below = boxes[column[end]];
            const double pitch = below.top - above.top;
            const double height = std::max(above.height(), below.height());
            if (pitch < kMinPitch * height || pitch > kMaxPitch * height) {
                break;
            }
            const double low = end == start + 1 ? pitch : std::min(smallest, pitch);
            const double high = end == start + 1 ? pitch : std::max(largest, pitch);
            if (high > kPitchSpread * low) {
                break;
            }
            smallest = low;
            largest = high;
            ++end;
        }
        if (end - start >= kMinRows) {
            runs.emplace_back(column.begin() + static_cast<std::ptrdiff_t>(start),
                              column.begin() + static_cast<std::ptrdiff_t>(end));
        }
        start = std::max(start + 1, end - 1);
    }
    return runs;
}

// Whether at least three rows of `a` have a line of `b` beside them (b lying wholly to one
// side of a).
bool besideEachOther(const Column& a, const Column& b, const std::vector<PixelBox>& boxes) {
    std::size_t rows = 0;
    for (std::size_t i : a) {
        for (std::size_t j : b) {
            const bool apart = boxes[j].left >= boxes[i].right || boxes[i].left >= boxes[j].right;
            if (i != j && apart && sameRow(boxes[i], boxes[j])) {
                ++rows;
                break;
            }
        }
    }
    return rows >= kMinRows;
}

// Whether a run of lines holds both counters and text: a deck's stack (title, artist and
// its counters); a library's column holds one kind of text.
bool mixesCountersAndText(const Column& run, const std::vector<OCRLine>& lines) {
    bool counters = false;
    bool text = false;
    for (std::size_t line : run) {
        (clockValues({lines[line]}).empty() ? text : counters) = true;
    }
    return counters && text;
}

}  // namespace

std::vector<bool> tableLines(const std::vector<OCRLine>& lines, double width, double height) {
    std::vector<PixelBox> boxes;
    std::vector<bool> usable;
    for (const OCRLine& line : lines) {
        const PixelBox& box = boxes.emplace_back(PixelBox::fromNormalised(line.box, width, height));
        usable.push_back(takesPart(line) && box.height() > 0 && box.isFinite());
    }
    std::vector<Column> columns;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!usable[i]) {
            continue;
        }
        for (const bool byRightEdge : {false, true}) {
            for (Column& run : regularRuns(alignedWith(i, boxes, usable, byRightEdge), boxes)) {
                if (!mixesCountersAndText(run, lines) &&
                    std::find(columns.begin(), columns.end(), run) == columns.end()) {
                    columns.push_back(std::move(run));
                }
            }
        }
    }
    std::vector<bool> inTable(lines.size(), false);
    for (std::size_t a = 0; a < columns.size(); ++a) {
        for (std::size_t b = a + 1; b < columns.size(); ++b) {
            if (besideEachOther(columns[a], columns[b], boxes)) {
                for (const Column* column : {&columns[a], &columns[b]}) {
                    for (std::size_t line : *column) {
                        inTable[line] = true;
                    }
                }
            }
        }
    }
    return inTable;
}

namespace {

// Whether the line shows the catalog text, with or without apostrophes: matching takes a
// reading that lost one.
bool showsText(const OCRLine& line, const QString& text) {
    if (!takesPart(line)) {
        return false;
    }
    if (musicText(line.text) == musicText(text)) {
        return true;
    }
    return (holdsApostrophe(line.text) || holdsApostrophe(text)) &&
           elidedMusicText(line.text) == elidedMusicText(text);
}

}  // namespace

bool showsTrackAsTableRow(const std::vector<OCRLine>& lines, const CatalogTrack& track) {
    // Rows compare alike at any scale: the unit image will do.
    const auto rowOf = [](const Rect& r) { return PixelBox::fromNormalised(r, 1, 1); };
    for (const OCRLine& first : lines) {
        if (!showsText(first, track.title)) {
            continue;
        }
        for (const OCRLine& second : lines) {
            if (&first != &second && showsText(second, track.artist) &&
                sameRow(rowOf(first.box), rowOf(second.box))) {
                return true;
            }
        }
    }
    return false;
}

std::vector<OCRLine> withoutTables(const std::vector<OCRLine>& lines, double width, double height) {
    const std::vector<bool> inTable = tableLines(lines, width, height);
    std::vector<OCRLine> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!inTable[i]) {
            kept.push_back(lines[i]);
        }
    }
    return kept;
}

}  // namespace zix
