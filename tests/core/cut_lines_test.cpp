/*
 * Checks markCutLines, which sets cutStart and cutEnd on the OCR lines of one region, against a
 * table of layouts. lineAt turns pixel boxes in a 1000 by 100 region into the normalised,
 * bottom-up Rect the lines carry. cutFlags marks a copy of the lines and reduces each line to a
 * label, so one table row states the whole expected result.
 */
#include "core/cut_lines.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

// A region of 1000 x 100 pixels; boxes given in pixels, top-left origin.
OCRLine lineAt(const char* text, double left, double top, double width, double height) {
    // The y axis is flipped. For example, a box at top 10 with height 20 becomes Rect{0.01, 1 -
    // 30/100 = 0.7, 0.2, 0.2} when left is 10 and width is 200.
    return OCRLine{QString::fromUtf8(text), 0.9f,
                   Rect{left / 1000, 1 - (top + height) / 100, width / 1000, height / 100}};
}

// Per line: "", "start", "end" or "both", the sides that may be cut.
std::vector<std::string> cutFlags(std::vector<OCRLine> lines) {
    // These sizes must match the 1000 and 100 that lineAt divides by, or the pixel distances
    // written in the cases would no longer hold.
    markCutLines(lines, 1000, 100);
    std::vector<std::string> flags;
    for (const OCRLine& line : lines) {
        flags.push_back(line.cutStart && line.cutEnd ? "both"
                        : line.cutStart              ? "start"
                        : line.cutEnd                ? "end"
                                                     : "");
    }
    return flags;
}

TEST(CutLines, EdgesAndCloseNeighboursOnTheRowMayCutALine) {
    const struct {
        const char* name;
        std::vector<OCRLine> lines;
        std::vector<std::string> cut;
    } cases[] = {
            {"well inside",
             {lineAt("Title", 10, 10, 200, 20), lineAt("Artist", 10, 50, 150, 20)},
             {"", ""}},
            {"touches the left edge", {lineAt("itle", 0.5, 10, 200, 20)}, {"start"}},
            {"touches the right edge", {lineAt("Tit", 800, 10, 199, 20)}, {"end"}},
            {"touches both edges", {lineAt("itl", 0.5, 10, 999, 20)}, {"both"}},
            {"two pixels from the edges", {lineAt("Title", 2, 10, 996, 20)}, {""}},
            {"counter close after the title",
             {lineAt("Title", 10, 10, 200, 20), lineAt("0:03.53", 240, 10, 80, 20)},
             {"end", "start"}},
            {"counter far from the title",
             {lineAt("Title", 10, 10, 200, 20), lineAt("0:03.53", 262, 10, 80, 20)},
             {"", ""}},
            {"close line on another row",
             {lineAt("Title", 10, 10, 200, 20), lineAt("Artist", 215, 40, 100, 20)},
             {"", ""}},
            {"counter drawn over the title",
             {lineAt("Title", 10, 10, 200, 20), lineAt("0:03.53", 150, 12, 80, 18)},
             {"end", "start"}},
            // A small label of a neighbouring panel just before the title hides none of its end.
            {"label close before the title",
             {lineAt("BAL", 300, 14, 20, 8), lineAt("Title", 350, 10, 120, 15)},
             {"end", "start"}},
            {"piece drawn over the middle",
             {lineAt("Title", 10, 10, 200, 20), lineAt("x", 90, 10, 20, 20)},
             {"both", "both"}},
            {"between two neighbours",
             {lineAt("a", 10, 10, 20, 20), lineAt("Title", 50, 10, 100, 20),
              lineAt("b", 170, 10, 20, 20)},
             {"end", "both", "start"}},
            // Right-to-left text starts on the right: either side cut may be its start.
            {"right-to-left text at the left edge",
             {lineAt("\u05e9\u05dc\u05d5\u05dd", 0.5, 10, 200, 20)},
             {"both"}},
    };
    for (const auto& entry : cases) {
        // The case name goes into the failure message, so a failing row can be told apart from the
        // rest.
        EXPECT_EQ(cutFlags(entry.lines), entry.cut) << entry.name;
    }
}

TEST(CutLines, AnEmptyRegionMarksNothing) {
    std::vector<OCRLine> lines = {lineAt("Title", 0, 10, 200, 20)};
    // With a zero width, even a line at left 0, which would otherwise touch the edge, keeps both
    // flags false.
    markCutLines(lines, 0, 100);
    EXPECT_FALSE(lines.front().cutStart || lines.front().cutEnd);
}

}  // namespace
}  // namespace zix
