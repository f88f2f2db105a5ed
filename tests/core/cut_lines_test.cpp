#include "core/cut_lines.h"

#include <gtest/gtest.h>

namespace zix {
namespace {

// A region of 1000 x 100 pixels; boxes given in pixels, top-left origin.
OCRLine lineAt(const char* text, double left, double top, double width, double height) {
    return OCRLine{QString::fromUtf8(text), 0.9f,
                   Rect{left / 1000, 1 - (top + height) / 100, width / 1000, height / 100}};
}

std::vector<bool> cutFlags(std::vector<OCRLine> lines) {
    markCutLines(lines, 1000, 100);
    std::vector<bool> flags;
    for (const OCRLine& line : lines) {
        flags.push_back(line.cut);
    }
    return flags;
}

TEST(CutLines, EdgesAndCloseNeighboursOnTheRowMayCutALine) {
    const struct {
        const char* name;
        std::vector<OCRLine> lines;
        std::vector<bool> cut;
    } cases[] = {
            {"well inside",
             {lineAt("Title", 10, 10, 200, 20), lineAt("Artist", 10, 50, 150, 20)},
             {false, false}},
            {"touches the left edge", {lineAt("itle", 0.5, 10, 200, 20)}, {true}},
            {"touches the right edge", {lineAt("Tit", 800, 10, 199, 20)}, {true}},
            {"two pixels from the edges", {lineAt("Title", 2, 10, 996, 20)}, {false}},
            {"counter close after the title",
             {lineAt("Title", 10, 10, 200, 20), lineAt("0:03.53", 240, 10, 80, 20)},
             {true, true}},
            {"counter far from the title",
             {lineAt("Title", 10, 10, 200, 20), lineAt("0:03.53", 262, 10, 80, 20)},
             {false, false}},
            {"close line on another row",
             {lineAt("Title", 10, 10, 200, 20), lineAt("Artist", 215, 40, 100, 20)},
             {false, false}},
            {"counter drawn over the title",
             {lineAt("Title", 10, 10, 200, 20), lineAt("0:03.53", 150, 12, 80, 18)},
             {true, true}},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(cutFlags(entry.lines), entry.cut) << entry.name;
    }
}

TEST(CutLines, AnEmptyRegionMarksNothing) {
    std::vector<OCRLine> lines = {lineAt("Title", 0, 10, 200, 20)};
    markCutLines(lines, 0, 100);
    EXPECT_FALSE(lines.front().cut);
}

}  // namespace
}  // namespace zix
