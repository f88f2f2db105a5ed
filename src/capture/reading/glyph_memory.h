#pragma once

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <climits>
#include <optional>
#include <unordered_map>

namespace zix {

// The glyphs a recogniser has read in one counter box, each kept by its exact pixels, so that
// a box showing only glyphs read before is read again without the recogniser. A glyph is
// trusted once two readings gave it the same character and none another; spaces come from
// the gaps between glyphs seen inside words and between words ("/" and "|" always stand
// between spaces: the recogniser sets those at random, and counters read the same). Anything else
// (a glyph never read, or read as two characters, or an unclear gap) leaves the box to the
// recogniser.
class GlyphMemory {
public:
    // The box's text from trusted glyphs alone; nothing when any glyph or gap is not known.
    std::optional<QString> read(const QImage& box) const;
    // What the recogniser read in the box. Kept only when the text's characters, spaces
    // aside, pair one to one with the box's glyphs.
    void learn(const QImage& box, const QString& text);

private:
    struct Glyph {
        QChar character;
        int readings = 0;
        bool contradicted = false;
    };
    std::unordered_map<quint64, Glyph> glyphs_;
    int widestGapInWords_ = -1;
    int narrowestGapBetweenWords_ = INT_MAX;
};

}  // namespace zix
