#include "profiles/content_layout.h"

#include "core/clock_reading.h"
#include "core/cut_lines.h"
#include "core/line_filter.h"
#include "core/pixel_box.h"
#include "core/table_lines.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <set>

namespace zix::ContentLayout {

namespace {

// A title and its artist are stacked: the lower starts within this many line heights of
// the upper's bottom, their left edges within this many line heights.
constexpr double kStackGap = 1.8;
constexpr double kStackShift = 3;
// A deck's counters lie within this many line heights above or below its track lines and
// this share of the window's width beside them.
constexpr double kCounterRows = 2.5;
constexpr double kCounterWidthShare = 0.35;
constexpr double kVerticalWeight = 4;
// Margin around a deck's text, in line heights; text nearer the window's edge than this
// many line heights reaches it.
constexpr double kMarginInLineHeights = 0.6;
constexpr double kEdgeInLineHeights = 1.5;
constexpr double kMinMarginPixels = 3;

const QRegularExpression& runningCounterPattern() {
    // A sign or a fraction: elapsed or remaining time, never a duration or an hour.
    thread_local const QRegularExpression pattern(
            QStringLiteral(u"[-\u2212][0-9]{1,3}:[0-5][0-9]|[0-9]{1,3}:[0-5][0-9][.,:][0-9]"));
    return pattern;
}

const QRegularExpression& hourPattern() {
    thread_local const QRegularExpression pattern(
            QStringLiteral("(?<![0-9])([0-9]{1,2}):([0-5][0-9])"));
    return pattern;
}

// Whether a counter line shows the hour and minute of `timeOfDay` (24 or 12 hours, one
// minute either way).
bool showsTimeOfDay(const QString& text, const std::optional<QTime>& timeOfDay) {
    if (!timeOfDay || !timeOfDay->isValid()) {
        return false;
    }
    const QRegularExpressionMatch match = hourPattern().match(text);
    if (!match.hasMatch()) {
        return false;
    }
    const int shown = match.capturedView(1).toInt() * 60 + match.capturedView(2).toInt();
    for (const int offset : {-60, 0, 60}) {
        const QTime near = timeOfDay->addSecs(offset);
        for (const int hour : {near.hour(), (near.hour() + 11) % 12 + 1}) {
            if (shown == hour * 60 + near.minute()) {
                return true;
            }
        }
    }
    return false;
}

bool isRunningCounterLine(const OCRLine& line) {
    return !clockValues({line}).empty() && runningCounterPattern().match(line.text).hasMatch();
}

struct Deck {
    std::vector<size_t> lines;  // track lines, then counters
    QString trackId;
    PixelBox box;
    double lineHeight = 0;
    bool hasCounter = false;
};

std::optional<QString> trackOf(const std::vector<OCRLine>& shown, const CatalogMatcher& matcher) {
    const std::optional<CatalogTrack> track = matchingTrack(shown, matcher);
    return track ? std::optional<QString>(track->id) : std::nullopt;
}

bool shareALine(const Deck& a, const Deck& b) {
    return std::any_of(a.lines.begin(), a.lines.end(), [&](size_t line) {
        return std::find(b.lines.begin(), b.lines.end(), line) != b.lines.end();
    });
}

// Anchors that share a line are one deck when they show one track; a line that shows two
// tracks belongs to no deck.
std::vector<Deck> mergedAnchors(std::vector<Deck> anchors) {
    std::vector<bool> dropped(anchors.size(), false);
    for (size_t i = 0; i < anchors.size(); ++i) {
        for (size_t j = i + 1; j < anchors.size(); ++j) {
            if (dropped[j] || !shareALine(anchors[i], anchors[j])) {
                continue;
            }
            if (anchors[i].trackId != anchors[j].trackId) {
                dropped[i] = true;
                dropped[j] = true;
                continue;
            }
            for (size_t line : anchors[j].lines) {
                if (std::find(anchors[i].lines.begin(), anchors[i].lines.end(), line) ==
                    anchors[i].lines.end()) {
                    anchors[i].lines.push_back(line);
                }
            }
            anchors[i].box = anchors[i].box.united(anchors[j].box);
            anchors[i].lineHeight = std::max(anchors[i].lineHeight, anchors[j].lineHeight);
            dropped[j] = true;
        }
    }
    std::vector<Deck> kept;
    for (size_t i = 0; i < anchors.size(); ++i) {
        if (!dropped[i]) {
            kept.push_back(std::move(anchors[i]));
        }
    }
    return kept;
}

// Lines or stacked pairs of lines that show one catalog track.
std::vector<Deck> trackAnchors(const std::vector<OCRLine>& lines,
                               const std::vector<PixelBox>& boxes, const std::vector<bool>& usable,
                               const CatalogMatcher& matcher) {
    std::vector<Deck> anchors;
    std::set<size_t> paired;
    for (size_t upper = 0; upper < lines.size(); ++upper) {
        if (!usable[upper]) {
            continue;
        }
        for (size_t lower = 0; lower < lines.size(); ++lower) {
            const PixelBox& a = boxes[upper];
            const PixelBox& b = boxes[lower];
            const double height = std::max(a.height(), b.height());
            if (lower == upper || !usable[lower] || b.top <= a.top ||
                b.top - a.bottom > kStackGap * height ||
                (std::abs(a.left - b.left) > kStackShift * height && horizontalGap(a, b) > 0)) {
                continue;
            }
            const MatchOutcome pair = matchOutcome({lines[upper], lines[lower]}, matcher);
            if (pair.track) {
                anchors.push_back({{upper, lower}, pair.track->id, a.united(b), height, false});
            }
            // A pair that shows two tracks keeps its lines too: either alone could name a
            // third track that a region holding both refuses.
            if (pair.track || pair.ambiguous) {
                paired.insert(upper);
                paired.insert(lower);
            }
        }
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (usable[i] && !paired.count(i)) {
            if (const auto id = trackOf({lines[i]}, matcher)) {
                anchors.push_back({{i}, *id, boxes[i], boxes[i].height(), false});
            }
        }
    }
    return mergedAnchors(std::move(anchors));
}

// Each running counter joins the nearest track close enough to it.
void attachCounters(std::vector<Deck>& decks, const std::vector<OCRLine>& lines,
                    const std::vector<PixelBox>& boxes, const std::vector<bool>& usable,
                    const std::optional<QTime>& timeOfDay, double windowWidth) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!usable[i] || !isRunningCounterLine(lines[i]) ||
            showsTimeOfDay(lines[i].text, timeOfDay)) {
            continue;
        }
        // Decks are written from the left: counters follow their own title (to its right
        // or under it) rather than precede the next deck's.
        Deck* nearest = nullptr;
        double nearestDistance = 0;
        bool nearestFollows = false;
        for (Deck& deck : decks) {
            const double across = horizontalGap(deck.box, boxes[i]);
            const double along = verticalGap(deck.box, boxes[i]);
            if (along > kCounterRows * deck.lineHeight ||
                across > kCounterWidthShare * windowWidth) {
                continue;
            }
            const bool follows = deck.box.left <= boxes[i].left;
            const double distance = across + kVerticalWeight * along;
            if (nearest == nullptr || (follows && !nearestFollows) ||
                (follows == nearestFollows && distance < nearestDistance)) {
                nearest = &deck;
                nearestDistance = distance;
                nearestFollows = follows;
            }
        }
        if (nearest != nullptr) {
            nearest->lines.push_back(i);
            nearest->hasCounter = true;
        }
    }
    for (Deck& deck : decks) {
        for (size_t line : deck.lines) {
            deck.box = deck.box.united(boxes[line]);
        }
    }
}

// Two columns of two decks each drawn a little lower than the other column's (a skin
// that staggers its decks): the column is the window's half, the upper deck of a column
// is in the upper row. A column's single deck takes the row of the other column's deck
// nearest in height. Nothing when a column holds more than two decks or overlapping ones.
std::optional<std::vector<int>> staggeredCells(const std::vector<Deck>& decks, double windowWidth) {
    std::vector<size_t> columns[2];
    for (size_t i = 0; i < decks.size(); ++i) {
        columns[decks[i].box.centreX() < windowWidth / 2 ? 0 : 1].push_back(i);
    }
    std::vector<int> rowOf(decks.size(), -1);
    for (std::vector<size_t>& column : columns) {
        if (column.size() > 2) {
            return std::nullopt;
        }
        std::sort(column.begin(), column.end(), [&](size_t a, size_t b) {
            return decks[a].box.centreY() < decks[b].box.centreY();
        });
        if (column.size() == 2) {
            if (decks[column[1]].box.top < decks[column[0]].box.bottom) {
                return std::nullopt;
            }
            rowOf[column[0]] = 0;
            rowOf[column[1]] = 1;
        }
    }
    for (int side = 0; side < 2; ++side) {
        const std::vector<size_t>& column = columns[side];
        const std::vector<size_t>& other = columns[1 - side];
        if (column.size() != 1) {
            continue;
        }
        if (other.size() != 2) {
            return std::nullopt;  // upper or lower cannot be told
        }
        const double height = decks[column[0]].box.centreY();
        const auto nearer = std::min_element(other.begin(), other.end(), [&](size_t a, size_t b) {
            return std::abs(decks[a].box.centreY() - height) <
                   std::abs(decks[b].box.centreY() - height);
        });
        rowOf[column[0]] = rowOf[*nearer];
    }
    std::vector<int> cells(decks.size(), 0);
    for (int side = 0; side < 2; ++side) {
        for (size_t i : columns[side]) {
            cells[i] = rowOf[i] * 2 + side;
        }
    }
    std::vector<int> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        return std::nullopt;
    }
    return cells;
}

// Decks sit in a grid of one row (two decks or fewer) or two rows of two, numbered left
// to right, the upper row first. Each deck found takes the cell it lies in: rows part
// where the decks stop overlapping vertically, columns at the window's middle unless two
// decks share the row. Nothing when two decks fall in one cell or rows cannot be told.
std::optional<std::vector<int>> cellsOf(const std::vector<Deck>& decks, int deckCount,
                                        double windowWidth) {
    const int rows = deckCount <= 2 ? 1 : 2;
    const int columns = deckCount <= 1 ? 1 : 2;
    std::vector<size_t> order(decks.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return decks[a].box.centreY() < decks[b].box.centreY(); });
    std::vector<int> rowOf(decks.size(), 0);
    if (rows == 2) {
        int row = 0;
        for (size_t k = 1; k < order.size(); ++k) {
            const PixelBox& above = decks[order[k - 1]].box;
            const PixelBox& below = decks[order[k]].box;
            if (below.top >= above.bottom) {
                ++row;
            }
            rowOf[order[k]] = row;
        }
        if (row > 1) {
            return staggeredCells(decks, windowWidth);
        }
        if (row == 0) {
            return std::nullopt;  // one row of decks: upper or lower cannot be told
        }
    }
    std::vector<int> cells(decks.size(), 0);
    for (int row = 0; row < rows; ++row) {
        std::vector<size_t> inRow;
        for (size_t i = 0; i < decks.size(); ++i) {
            if (rowOf[i] == row) {
                inRow.push_back(i);
            }
        }
        if (static_cast<int>(inRow.size()) > columns) {
            return std::nullopt;
        }
        std::sort(inRow.begin(), inRow.end(), [&](size_t a, size_t b) {
            return decks[a].box.centreX() < decks[b].box.centreX();
        });
        for (size_t k = 0; k < inRow.size(); ++k) {
            int column = static_cast<int>(k);
            if (inRow.size() < static_cast<size_t>(columns)) {
                column = decks[inRow[k]].box.centreX() < windowWidth / 2 ? 0 : 1;
            }
            cells[inRow[k]] = row * columns + column;
        }
    }
    std::vector<int> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        return std::nullopt;
    }
    return cells;
}

// A deck that shows no track yet: its half of its row, over the rows of the decks found
// in that row and as much again above and below (skins stagger their decks), clear of the
// other rows' decks. Nothing when no deck of its row was found.
std::optional<Rect> emptyCell(int cell, int deckCount, const DeckLayout& found,
                              const std::vector<int>& cells) {
    const int columns = deckCount <= 1 ? 1 : 2;
    const int row = cell / columns;
    const int column = cell % columns;
    double bottom = 1;
    double top = 0;
    double left = column == 0 ? 0.0 : 0.5;
    double right = column == 0 ? 0.5 : 1.0;
    bool rowFound = false;
    for (size_t i = 0; i < cells.size(); ++i) {
        const Rect& r = found[i];
        if (cells[i] / columns != row) {
            continue;
        }
        rowFound = true;
        bottom = std::min(bottom, r.y - r.height);
        top = std::max(top, r.y + 2 * r.height);
        if (column == 1) {
            left = std::max(left, r.x + r.width);
        } else {
            right = std::min(right, r.x);
        }
    }
    if (!rowFound) {
        return std::nullopt;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        const Rect& r = found[i];
        if (cells[i] / columns < row) {
            top = std::min(top, r.y);  // the upper row lies above
        } else if (cells[i] / columns > row) {
            bottom = std::max(bottom, r.y + r.height);
        }
    }
    bottom = std::clamp(bottom, 0.0, 1.0);
    top = std::clamp(top, 0.0, 1.0);
    if (!(top > bottom) || !(right > left)) {
        return std::nullopt;
    }
    return Rect{left, bottom, right - left, top - bottom};
}

// The deck's text with a margin, up to the window's edges the text nearly reaches, kept
// clear of every other line it would cut.
PixelBox regionOf(const Deck& deck, const std::vector<PixelBox>& boxes, double windowWidth,
                  double windowHeight) {
    const double margin = std::max(kMinMarginPixels, kMarginInLineHeights * deck.lineHeight);
    const double edge = kEdgeInLineHeights * deck.lineHeight;
    const PixelBox& text = deck.box;
    PixelBox region{text.left - margin, text.top - margin, text.right + margin,
                    text.bottom + margin};
    if (text.left <= edge) {
        region.left = 0;
    }
    if (text.top <= edge) {
        region.top = 0;
    }
    if (windowWidth - text.right <= edge) {
        region.right = windowWidth;
    }
    if (windowHeight - text.bottom <= edge) {
        region.bottom = windowHeight;
    }
    region = {std::max(0.0, region.left), std::max(0.0, region.top),
              std::min(windowWidth, region.right), std::min(windowHeight, region.bottom)};
    for (size_t i = 0; i < boxes.size(); ++i) {
        const PixelBox& other = boxes[i];
        if (std::find(deck.lines.begin(), deck.lines.end(), i) != deck.lines.end() ||
            !other.intersects(region) || other.intersects(text)) {
            continue;
        }
        if (other.bottom <= text.top) {
            region.top = std::max(region.top, other.bottom);
        } else if (other.top >= text.bottom) {
            region.bottom = std::min(region.bottom, other.top);
        } else if (other.right <= text.left) {
            region.left = std::max(region.left, other.right);
        } else if (other.left >= text.right) {
            region.right = std::min(region.right, other.left);
        }
    }
    // The recogniser drops a letter that touches the crop's edge (a "Ç" whose top a line
    // just above grazes reads as nothing), so a few pixels around the text stay in even
    // when they reach into a neighbouring line; a sliver of it touching the edge reads as
    // nothing.
    region.left = std::min(region.left, std::max(0.0, text.left - kMinMarginPixels));
    region.top = std::min(region.top, std::max(0.0, text.top - kMinMarginPixels));
    region.right = std::max(region.right, std::min(windowWidth, text.right + kMinMarginPixels));
    region.bottom = std::max(region.bottom, std::min(windowHeight, text.bottom + kMinMarginPixels));
    return region;
}

}  // namespace

std::optional<DeckLayout> fromWindowLines(const std::vector<OCRLine>& windowLines,
                                          const CatalogMatcher& matcher, int deckCount,
                                          double windowWidth, double windowHeight,
                                          std::optional<QTime> timeOfDay) {
    std::optional<WindowDecks> decks = decksFromWindowLines(windowLines, matcher, deckCount,
                                                            windowWidth, windowHeight, timeOfDay);
    return decks ? std::optional<DeckLayout>(std::move(decks->regions)) : std::nullopt;
}

std::set<int> contradictedDecks(const std::vector<std::optional<QString>>& readTrackIds,
                                const WindowDecks& window) {
    std::set<int> contradicted;
    for (size_t deck = 0; deck < readTrackIds.size(); ++deck) {
        const std::optional<QString>& read = readTrackIds[deck];
        if (!read) {
            continue;
        }
        for (size_t shown = 0; shown < window.trackIds.size(); ++shown) {
            const std::optional<QString>& there = window.trackIds[shown];
            // The same record on two decks is no contradiction where the window shows it on
            // this deck too.
            const bool hereToo = deck < window.trackIds.size() && window.trackIds[deck] == read;
            if ((shown == deck && there && *there != *read) ||
                (shown != deck && there && *there == *read && !hereToo)) {
                contradicted.insert(static_cast<int>(deck) + 1);
            }
        }
    }
    return contradicted;
}

std::optional<WindowDecks> decksFromWindowLines(const std::vector<OCRLine>& windowLines,
                                                const CatalogMatcher& matcher, int deckCount,
                                                double windowWidth, double windowHeight,
                                                std::optional<QTime> timeOfDay) {
    if (deckCount < 1 || deckCount > 4 || !(windowWidth > 0) || !(windowHeight > 0)) {
        return std::nullopt;
    }
    std::vector<OCRLine> lines = windowLines;
    markCutLines(lines, windowWidth, windowHeight);
    const std::vector<bool> inTable = tableLines(lines, windowWidth, windowHeight);
    std::vector<PixelBox> boxes;
    std::vector<bool> usable;
    for (size_t i = 0; i < lines.size(); ++i) {
        boxes.push_back(PixelBox::fromNormalised(lines[i].box, windowWidth, windowHeight));
        usable.push_back(!inTable[i] && takesPart(lines[i]) && boxes.back().height() > 0 &&
                         boxes.back().isFinite());
    }

    std::vector<Deck> decks = trackAnchors(lines, boxes, usable, matcher);
    attachCounters(decks, lines, boxes, usable, timeOfDay, windowWidth);
    std::erase_if(decks, [](const Deck& deck) { return !deck.hasCounter; });
    if (decks.empty() || static_cast<int>(decks.size()) > deckCount) {
        return std::nullopt;
    }
    const std::optional<std::vector<int>> cells = cellsOf(decks, deckCount, windowWidth);
    if (!cells) {
        return std::nullopt;
    }
    DeckLayout found;
    for (const Deck& deck : decks) {
        found.push_back(regionOf(deck, boxes, windowWidth, windowHeight)
                                .normalised(windowWidth, windowHeight));
    }
    DeckLayout layout(static_cast<size_t>(deckCount));
    std::vector<std::optional<QString>> trackIds(static_cast<size_t>(deckCount));
    std::vector<bool> filled(static_cast<size_t>(deckCount), false);
    for (size_t i = 0; i < decks.size(); ++i) {
        const auto cell = static_cast<size_t>((*cells)[i]);
        if (cell >= layout.size()) {
            return std::nullopt;  // the fourth cell of a three-deck grid
        }
        layout[cell] = found[i];
        trackIds[cell] = decks[i].trackId;
        filled[cell] = true;
    }
    for (int cell = 0; cell < deckCount; ++cell) {
        if (!filled[static_cast<size_t>(cell)]) {
            const std::optional<Rect> empty = emptyCell(cell, deckCount, found, *cells);
            if (!empty) {
                return std::nullopt;
            }
            layout[static_cast<size_t>(cell)] = *empty;
        }
    }
    return WindowDecks{std::move(layout), std::move(trackIds)};
}

}  // namespace zix::ContentLayout
