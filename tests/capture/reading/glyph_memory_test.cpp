/*
 * Checks GlyphMemory, which is taught pairs of a counter box image and the text read in it, then
 * asked to read a box with no recogniser. Each case starts from an empty memory, teaches it the
 * readings in order and compares read() with the expected text or nullopt. The cases require each
 * glyph and each kind of gap to be backed by two agreeing readings, and the memory must refuse
 * when characters do not pair with the glyphs, when a reading contradicts an earlier one, when a
 * glyph is unknown, or when a gap's width fits neither kind.
 */
#include "capture/reading/glyph_memory.h"

#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <vector>

namespace zix {
namespace {

const QRgb kBackground = qRgb(16, 18, 22);
const QRgb kInk = qRgb(240, 240, 240);

// A counter box with stand-in glyphs: glyph n is a solid block n + 1 columns wide, each
// after its gap in columns (a margin first).
struct Drawn {
    int glyph;
    int gapBefore;
};
// Total width is a 2-column margin on each side plus every gap and block. For kFirst that is 4 +
// (0 + 2) + (1 + 3) + (4 + 4) = 18, with ink in columns 2–3, 5–7 and 12–15.
QImage boxOf(const std::vector<Drawn>& glyphs) {
    int width = 4;
    for (const Drawn& drawn : glyphs) {
        width += drawn.gapBefore + drawn.glyph + 1;
    }
    QImage box(width, 12, QImage::Format_RGB32);
    box.fill(kBackground);
    int x = 2;
    for (const Drawn& drawn : glyphs) {
        x += drawn.gapBefore;
        // Glyph n takes n + 1 columns, so glyphs differ only by width. Ink fills rows 3 to 8 and
        // leaves three background rows above and below.
        for (int column = 0; column <= drawn.glyph; ++column, ++x) {
            for (int y = 3; y < 9; ++y) {
                box.setPixel(x, y, kInk);
            }
        }
    }
    return box;
}

// "12 3" and "21 3": glyphs 1, 2 and 3 with a word gap before the last.
const QImage kFirst = boxOf({{1, 0}, {2, 1}, {3, 4}});
// Uses the same glyphs and gaps as kFirst with the first two swapped. Learning both shows each
// glyph twice, at different places.
const QImage kSecond = boxOf({{2, 0}, {1, 1}, {3, 4}});

struct Case {
    const char* what;
    std::vector<std::pair<QImage, QString>> readings;  // what the recogniser read, in order
    QImage box;
    std::optional<QString> expected;
};

TEST(GlyphMemory, ReadsOnlyGlyphsAndGapsTwoReadingsAgreedOn) {
    const std::vector<Case> cases = {
            {"nothing learnt", {}, kFirst, std::nullopt},
            {"one reading is not enough", {{kFirst, "12 3"}}, kFirst, std::nullopt},
            {"the same box twice", {{kFirst, "12 3"}, {kFirst, "12 3"}}, kFirst, "12 3"},
            {"glyphs rearranged", {{kFirst, "12 3"}, {kSecond, "21 3"}}, kSecond, "21 3"},
            {"contradicted glyph",
             {{kFirst, "12 3"}, {kSecond, "21 3"}, {kFirst, "17 3"}},
             kFirst,
             std::nullopt},
            {"characters that do not pair with the glyphs are not learnt",
             {{kFirst, "12 3"}, {kFirst, "1:2 3"}, {kFirst, "12"}},
             kFirst,
             std::nullopt},
            {"a glyph repeated in one box is one reading",
             {{boxOf({{1, 0}, {1, 1}}), "11"}},
             boxOf({{1, 0}, {1, 1}}),
             std::nullopt},
            {"a gap between the widest in a word and the narrowest between words",
             {{kFirst, "12 3"}, {kSecond, "21 3"}},
             boxOf({{1, 0}, {2, 2}, {3, 4}}),
             std::nullopt},
            {"an unknown glyph",
             {{kFirst, "12 3"}, {kSecond, "21 3"}},
             boxOf({{1, 0}, {2, 1}, {4, 4}}),
             std::nullopt},
    };
    // Each case gets a new GlyphMemory, so what one case learns cannot make another case's read
    // succeed.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        GlyphMemory memory;
        for (const auto& [box, text] : test.readings) {
            memory.learn(box, text);
        }
        EXPECT_EQ(memory.read(test.box), test.expected);
    }
}

}  // namespace
}  // namespace zix
