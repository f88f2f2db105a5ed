#include "capture/reading/glyph_memory.h"

#include <QColor>

#include <cstdlib>
#include <unordered_set>
#include <vector>

#include <xxhash.h>

namespace zix {

namespace {

// How far a pixel's brightness must lie from the box's background to count as ink.
constexpr int kInkContrast = 40;
// Readings that must agree before a glyph is trusted.
constexpr int kTrustedAfter = 2;
// Glyphs kept at most: a box whose pixels keep changing in new ways (a skin that blends its
// counters into an animation) starts over instead of growing without end.
constexpr size_t kMostGlyphs = 4096;

struct Segment {
    int left = 0;
    int right = 0;  // inclusive
    quint64 key = 0;
};

// The runs of columns holding ink, left to right, each keyed by every pixel of its columns
// over the box's whole height (so its height in the box counts too). The background is the
// box's top-left pixel: a box is grown around its text.
std::vector<Segment> glyphsOf(const QImage& box) {
    std::vector<Segment> segments;
    if (box.isNull() || box.depth() != 32) {
        return segments;
    }
    const int background = qGray(box.pixel(0, 0));
    std::vector<bool> ink(static_cast<size_t>(box.width()), false);
    for (int y = 0; y < box.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(box.constScanLine(y));
        for (int x = 0; x < box.width(); ++x) {
            if (std::abs(qGray(row[x]) - background) > kInkContrast) {
                ink[static_cast<size_t>(x)] = true;
            }
        }
    }
    for (int x = 0; x < box.width(); ++x) {
        if (!ink[static_cast<size_t>(x)]) {
            continue;
        }
        Segment segment{x, x, 0};
        while (segment.right + 1 < box.width() && ink[static_cast<size_t>(segment.right + 1)]) {
            ++segment.right;
        }
        XXH3_state_t* state = XXH3_createState();
        XXH3_64bits_reset(state);
        const int size[2] = {segment.right - segment.left + 1, box.height()};
        XXH3_64bits_update(state, size, sizeof size);
        for (int y = 0; y < box.height(); ++y) {
            XXH3_64bits_update(state, box.constScanLine(y) + segment.left * 4,
                               static_cast<size_t>(size[0]) * 4);
        }
        segment.key = XXH3_64bits_digest(state);
        XXH3_freeState(state);
        segments.push_back(segment);
        x = segment.right;
    }
    return segments;
}

// Whether a character separates counters whatever the spaces around it: the recogniser sets
// spaces around these at random, and the counters read the same either way.
bool separator(QChar character) {
    return character == QLatin1Char('/') || character == QLatin1Char('|');
}

}  // namespace

std::optional<QString> GlyphMemory::read(const QImage& box) const {
    if (widestGapInWords_ < 0 || widestGapInWords_ >= narrowestGapBetweenWords_) {
        return std::nullopt;
    }
    const std::vector<Segment> segments = glyphsOf(box);
    if (segments.empty()) {
        return std::nullopt;
    }
    QString text;
    for (size_t i = 0; i < segments.size(); ++i) {
        const auto known = glyphs_.find(segments[i].key);
        if (known == glyphs_.end() || known->second.contradicted ||
            known->second.readings < kTrustedAfter) {
            return std::nullopt;
        }
        const QChar character = known->second.character;
        if (i > 0) {
            const int gap = segments[i].left - segments[i - 1].right - 1;
            if (separator(character) || separator(text.back()) ||
                gap >= narrowestGapBetweenWords_) {
                text += QLatin1Char(' ');
            } else if (gap > widestGapInWords_) {
                return std::nullopt;
            }
        }
        text += character;
    }
    return text;
}

void GlyphMemory::learn(const QImage& box, const QString& text) {
    const std::vector<Segment> segments = glyphsOf(box);
    std::vector<QChar> characters;
    std::vector<bool> spaceBefore;
    bool space = false;
    for (const QChar character : text) {
        if (character.isSpace()) {
            space = !characters.empty();
            continue;
        }
        if (character.isSurrogate() || character.category() == QChar::Mark_NonSpacing) {
            return;  // not one glyph per character
        }
        characters.push_back(character);
        spaceBefore.push_back(space);
        space = false;
    }
    if (characters.empty() || characters.size() != segments.size()) {
        return;
    }
    if (glyphs_.size() + segments.size() > kMostGlyphs) {
        *this = GlyphMemory{};
    }
    // A glyph shown twice in one box counts as one reading: readings must be independent.
    std::unordered_set<quint64> counted;
    for (size_t i = 0; i < segments.size(); ++i) {
        Glyph& glyph = glyphs_[segments[i].key];
        if (glyph.readings > 0 && glyph.character != characters[i]) {
            glyph.contradicted = true;
        }
        glyph.character = characters[i];
        if (counted.insert(segments[i].key).second) {
            ++glyph.readings;
        }
        if (i > 0 && !separator(characters[i]) && !separator(characters[i - 1])) {
            const int gap = segments[i].left - segments[i - 1].right - 1;
            if (spaceBefore[i]) {
                narrowestGapBetweenWords_ = std::min(narrowestGapBetweenWords_, gap);
            } else {
                widestGapInWords_ = std::max(widestGapInWords_, gap);
            }
        }
    }
}

}  // namespace zix
