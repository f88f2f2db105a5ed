// Draws the reference deck screenshot of the screenshot check: the main screen of a
// fictional DJ application ("Nocturne DJ") with two decks, waveforms, mixer, pads and a
// track browser. The first deck's title band, the region (0.035, 0.84, 0.37, 0.06) of the
// image, shows the reference track with its elapsed and remaining counters.
//
//   reference_screenshot_generator OUTPUT.png

#include "selfcheck/groups/reference_screenshot.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Every rectangle below is in absolute pixels of this 1920×1080 image. The band (0.035, 0.84,
// 0.37, 0.06), read with a lower-left origin, covers x 67 to 778 and y 108 to 173 from the top.
// Deck 1's title starts at x 80, its counters at x 556 and 668, all on baseline y 136, so they
// fall inside that band.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const QColor kBackground(0x12, 0x13, 0x17);
const QColor kPanel(0x1c, 0x1e, 0x24);
const QColor kPanelEdge(0x2c, 0x2f, 0x38);
// kText inks deck 1's title and elapsed counter, and kAccentOne its remaining counter. These are
// the colours of the text the screenshot check reads.
const QColor kText(0xee, 0xee, 0xf0);
const QColor kDimText(0x9a, 0x9d, 0xa8);
const QColor kAccentOne(0x2f, 0x9b, 0xff);  // deck 1
const QColor kAccentTwo(0xff, 0x6a, 0x2f);  // deck 2
// Used for the MASTER badge, the CUE label, the amber meter steps and the filled rating stars.
const QColor kAmber(0xff, 0xb4, 0x1e);

// The Helvetica style hint lets Qt substitute a similar sans face when the named family is
// missing. The size is set in pixels so glyph height does not follow screen DPI.
QFont sans(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("Nimbus Sans"));
    font.setStyleHint(QFont::Helvetica);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Minutes come from the absolute value and the sign is prefixed once. Example: −323.9 has
// magnitude 323.9, giving 5 minutes and 23.9 s left over, printed as "-05:23.9". %04.1f pads a
// short remainder such as 5.0 to "05.0".
QString counter(double seconds) {
    const double magnitude = std::abs(seconds);
    const int minutes = static_cast<int>(magnitude / 60);
    return QString::asprintf("%s%02d:%04.1f", seconds < 0 ? "-" : "", minutes,
                             magnitude - minutes * 60);
}

// Deterministic noise for the waveforms (the raw engine output is the same everywhere).
class Noise {
public:
    // mt19937's output sequence is fixed by the C++ standard, so a given seed yields the same
    // noise on every standard library.
    explicit Noise(unsigned seed) : engine_(seed) {}
    // Dividing by the generator's max maps each draw into [0, 1], with both ends included.
    double next() { return static_cast<double>(engine_()) / std::mt19937::max(); }

private:
    std::mt19937 engine_;
};

// Text is placed by its baseline point, not inside a box, so every y passed here is a baseline.
// The font and pen stay set on the painter after the call.
void text(QPainter& painter, const QFont& font, const QColor& colour, double x, double baseline,
          const QString& value) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(x, baseline), value);
}

// Sets both pen and brush. Anything drawn after this with the same painter inherits them until
// they are changed.
void panel(QPainter& painter, const QRectF& rect) {
    painter.setPen(kPanelEdge);
    painter.setBrush(kPanel);
    painter.drawRoundedRect(rect, 6, 6);
}

// The pen is cleared first so the rounded fill has no outline. The pen is then set to ink and the
// label centred in the same rect.
void badge(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& ink,
           const QString& label, int size = 13) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, 4, 4);
    painter.setFont(sans(size, true));
    painter.setPen(ink);
    painter.drawText(rect, Qt::AlignCenter, label);
}

void topBar(QPainter& painter) {
    painter.fillRect(QRectF(0, 0, kWidth, 34), QColor(0x0b, 0x0c, 0x0f));
    text(painter, sans(17, true), kText, 18, 23, QStringLiteral("NOCTURNE"));
    text(painter, sans(17), kAccentOne, 118, 23, QStringLiteral("DJ"));
    text(painter, sans(12, true), kText, 200, 22, QStringLiteral("PERFORMANCE"));
    text(painter, sans(12, true), kDimText, 320, 22, QStringLiteral("BROWSE"));
    text(painter, sans(12, true), kDimText, 404, 22, QStringLiteral("EXPORT"));
    // CPU meter and recording state.
    text(painter, sans(11), kDimText, 1560, 21, QStringLiteral("CPU"));
    // The CPU meter: a 90 px track with a 27 px green fill drawn over it.
    painter.fillRect(QRectF(1592, 12, 90, 10), QColor(0x2a, 0x2c, 0x33));
    painter.fillRect(QRectF(1592, 12, 27, 10), QColor(0x4c, 0xc4, 0x6a));
    badge(painter, QRectF(1702, 8, 46, 18), QColor(0x3a, 0x1c, 0x1c), QColor(0xff, 0x5a, 0x5a),
          QStringLiteral("REC"), 11);
    badge(painter, QRectF(1758, 8, 50, 18), QColor(0x22, 0x2a, 0x36), kDimText,
          QStringLiteral("MIDI"), 11);
}

// The per-deck values the header and controls draw from. elapsed and remaining are seconds, with
// remaining negative. master decides whether the MASTER badge appears.
struct DeckInfo {
    int number;
    QString title;
    QString artist;
    double elapsed;
    double remaining;
    QString bpm;
    QString key;
    bool master;
    QColor accent;
};

// The deck header: number, tempo and key above; title and counters on one row, the artist
// below; sync and MASTER buttons on the right.
void deckHeader(QPainter& painter, const QRectF& area, const DeckInfo& deck) {
    // Every position is an offset from the area's top-left corner. With deck 1's area at (16, 40),
    // the title and counters land on baseline y 136 and start at x 80, 556 and 668.
    panel(painter, area);
    const double left = area.left();
    badge(painter, QRectF(left + 10, area.top() + 10, 30, 24), deck.accent,
          QColor(0x0b, 0x0c, 0x0f), QString::number(deck.number), 15);
    text(painter, sans(12, true), kDimText, left + 52, area.top() + 27,
         QStringLiteral("DECK %1").arg(deck.number));
    text(painter, sans(12), kDimText, left + 122, area.top() + 27,
         QStringLiteral("AUTO GAIN  -1.5 dB"));
    text(painter, sans(12), kDimText, left + 270, area.top() + 27, QStringLiteral("KEY LOCK"));

    // Title and counters (the band the screenshot check reads).
    text(painter, sans(22, true), kText, left + 64, area.top() + 96, deck.title);
    text(painter, sans(22, true), kText, left + 540, area.top() + 96, counter(deck.elapsed));
    text(painter, sans(22, true), deck.accent, left + 652, area.top() + 96,
         counter(deck.remaining));
    text(painter, sans(18), kDimText, left + 64, area.top() + 124, deck.artist);

    // Tempo, key and buttons, right of the band.
    text(painter, sans(30, true), kText, left + 790, area.top() + 64, deck.bpm);
    text(painter, sans(12), kDimText, left + 790, area.top() + 84, QStringLiteral("BPM  +0.0%"));
    badge(painter, QRectF(left + 790, area.top() + 98, 44, 22), QColor(0x2a, 0x2c, 0x33), kText,
          deck.key, 12);
    badge(painter, QRectF(left + 842, area.top() + 98, 60, 22), QColor(0x2a, 0x2c, 0x33), kText,
          QStringLiteral("SYNC"), 12);
    // Only deckOne sets master, so the amber badge appears on the left header alone.
    if (deck.master) {
        badge(painter, QRectF(left + 790, area.top() + 10, 112, 22), kAmber,
              QColor(0x10, 0x10, 0x10), QStringLiteral("MASTER"), 12);
    }
}

// The whole-track overview with its played part dimmed and the playhead.
void overview(QPainter& painter, const QRectF& area, const QColor& accent, double played,
              unsigned seed) {
    painter.fillRect(area, QColor(0x0e, 0x0f, 0x12));
    Noise noise(seed);
    const double middle = area.center().y();
    // One 1.5 px bar is drawn every 2 px. The envelope runs from 0.35, when the sine term or the
    // noise is 0, up to 1.0 of the half-height.
    for (int x = 0; x < static_cast<int>(area.width()); x += 2) {
        const double envelope = 0.35 + 0.65 * std::abs(std::sin(x / 37.0)) * noise.next();
        const double half = envelope * area.height() / 2;
        QColor colour = accent;
        // Bars left of the played fraction are darkened. For example, a fraction of 0.309 over 940
        // px darkens roughly the first 290 px.
        if (x < played * area.width()) {
            colour = colour.darker(220);
        }
        painter.fillRect(QRectF(area.left() + x, middle - half, 1.5, 2 * half), colour);
    }
    // A 2 px white playhead is drawn at the boundary between the played and unplayed parts.
    painter.fillRect(QRectF(area.left() + played * area.width(), area.top(), 2, area.height()),
                     Qt::white);
}

// The scrolling waveform lane: low, mid and high bands stacked, beat grid, playhead.
void waveformLane(QPainter& painter, const QRectF& area, unsigned seed) {
    painter.fillRect(area, QColor(0x0a, 0x0a, 0x0d));
    Noise noise(seed);
    const double middle = area.center().y();
    for (int x = 0; x < static_cast<int>(area.width()); x += 3) {
        // |sin(x·π/64)| repeats every 64 px, the same spacing as the grid lines drawn below, with
        // its peaks halfway between them. Raising it to the sixth power narrows each peak.
        const double beat = std::pow(std::abs(std::sin(x * 3.14159 / 64.0)), 6);
        const double low = (0.25 + 0.6 * beat + 0.15 * noise.next()) * area.height() / 2;
        // mid is 55–75 % of low and high is 25–40 %. They are painted low first, so each smaller
        // band stays visible on top.
        const double mid = low * (0.55 + 0.2 * noise.next());
        const double high = low * (0.25 + 0.15 * noise.next());
        painter.fillRect(QRectF(area.left() + x, middle - low, 2, 2 * low),
                         QColor(0x1f, 0x4f, 0xd8));
        painter.fillRect(QRectF(area.left() + x, middle - mid, 2, 2 * mid),
                         QColor(0xe0, 0x8a, 0x2a));
        painter.fillRect(QRectF(area.left() + x, middle - high, 2, 2 * high),
                         QColor(0xf4, 0xf0, 0xe6));
    }
    // An alpha of 40 out of 255 keeps the grid lines faint over the bands.
    painter.setPen(QColor(255, 255, 255, 40));
    for (double x = area.left(); x < area.right(); x += 64) {
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    painter.fillRect(QRectF(area.center().x() - 1, area.top(), 2, area.height()),
                     QColor(0xff, 0x3b, 0x3b));
}

// angle is in degrees clockwise from twelve o'clock. drawArc works in 1/16-degree units, starting
// at 90° (the top), and a negative span runs clockwise. The pointer uses the same angle as 90 −
// angle, with sin negated because screen y points down.
void jogWheel(QPainter& painter, const QPointF& centre, double radius, const QColor& accent,
              double angle) {
    QRadialGradient shade(centre, radius);
    shade.setColorAt(0, QColor(0x2a, 0x2c, 0x33));
    shade.setColorAt(1, QColor(0x15, 0x16, 0x1a));
    painter.setPen(QPen(kPanelEdge, 2));
    painter.setBrush(shade);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(accent, 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(centre.x() - radius + 8, centre.y() - radius + 8, 2 * radius - 16,
                           2 * radius - 16),
                    90 * 16, static_cast<int>(-angle * 16));
    painter.setPen(QPen(Qt::white, 3));
    const double radians = (90 - angle) * 3.14159265 / 180;
    painter.drawLine(centre,
                     centre + QPointF(std::cos(radians), -std::sin(radians)) * (radius - 14));
}

void deckControls(QPainter& painter, const QRectF& area, const DeckInfo& deck, bool mirrored) {
    panel(painter, area);
    // mirrored swaps the sides for deck 2, so each wheel sits toward the outer edge of the screen.
    const double wheelX = mirrored ? area.right() - 170 : area.left() + 170;
    // elapsed / (elapsed − remaining) is the played share of the track, because remaining is
    // negative. For deck 2 that is 130.3 / 454.2 × 360 ≈ 103°.
    jogWheel(painter, QPointF(wheelX, area.top() + 118), 100, deck.accent,
             deck.elapsed / (deck.elapsed - deck.remaining) * 360);

    // Transport buttons.
    const double buttonsX = mirrored ? area.right() - 330 : area.left() + 20;
    badge(painter, QRectF(buttonsX, area.top() + 180, 70, 36), QColor(0x2a, 0x2c, 0x33), kAmber,
          QStringLiteral("CUE"), 14);
    badge(painter, QRectF(buttonsX, area.top() + 222, 70, 36), QColor(0x1d, 0x3a, 0x24),
          QColor(0x5c, 0xe0, 0x7a), QStringLiteral("PLAY"), 14);

    // Eight performance pads.
    const double padsX = mirrored ? area.left() + 30 : area.left() + 340;
    const QColor padColours[] = {QColor(0xe8, 0x3a, 0x5a), QColor(0xf2, 0x9a, 0x2e),
                                 QColor(0x3a, 0xb8, 0xe8), QColor(0x8a, 0x5c, 0xf2)};
    // Pads form 2 rows of 4, each 72 px square on an 82 px pitch. The column picks the colour. The
    // upper row is darkened less (factor 250) than the lower one (factor 400), and pads are
    // numbered 1 to 8 row by row.
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QRectF pad(padsX + column * 82, area.top() + 24 + row * 82, 72, 72);
            const QColor colour = padColours[column];
            painter.setPen(QPen(colour, 2));
            painter.setBrush(colour.darker(row == 0 ? 250 : 400));
            painter.drawRoundedRect(pad, 5, 5);
            painter.setFont(sans(11, true));
            painter.setPen(kDimText);
            painter.drawText(pad.adjusted(6, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(row * 4 + column + 1));
        }
    }
    text(painter, sans(11, true), kDimText, padsX, area.top() + 16, QStringLiteral("HOT CUES"));
    const char* loops[] = {"1/2", "1", "2", "4", "8", "16"};
    // Six loop-length badges sit on a 54 px pitch below the pads.
    for (int i = 0; i < 6; ++i) {
        badge(painter, QRectF(padsX + i * 54, area.top() + 196, 48, 26), QColor(0x22, 0x24, 0x2b),
              kText, QString::fromLatin1(loops[i]), 12);
    }
    text(painter, sans(11, true), kDimText, padsX, area.top() + 244, QStringLiteral("LOOP"));

    // Tempo fader.
    const double faderX = mirrored ? area.left() + 380 : area.right() - 40;
    painter.fillRect(QRectF(faderX, area.top() + 20, 6, 230), QColor(0x0b, 0x0c, 0x0f));
    // The fader cap sits halfway down its 230 px track.
    painter.fillRect(QRectF(faderX - 14, area.top() + 125, 34, 16), QColor(0xcf, 0xd2, 0xd8));
}

// value runs from 0 to 1 and sweeps the pointer from 225°, lower left, through 90° at the top for
// 0.5, to −45°, lower right.
void knob(QPainter& painter, const QPointF& centre, double value) {
    painter.setPen(QPen(kPanelEdge, 2));
    painter.setBrush(QColor(0x2a, 0x2c, 0x33));
    painter.drawEllipse(centre, 15, 15);
    const double radians = (225 - value * 270) * 3.14159265 / 180;
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(centre, centre + QPointF(std::cos(radians), -std::sin(radians)) * 12);
}

void mixer(QPainter& painter, const QRectF& area) {
    panel(painter, area);
    const char* bands[] = {"HI", "MID", "LOW", "FILTER"};
    for (int channel = 0; channel < 2; ++channel) {
        const double x = area.left() + 110 + channel * 132;
        for (int band = 0; band < 4; ++band) {
            const QPointF centre(x, area.top() + 28 + band * 38);
            // 0.5 + 0.08 × (band − channel) spreads the knob values from 0.42 to 0.74.
            knob(painter, centre, 0.5 + 0.08 * (band - channel));
            text(painter, sans(9), kDimText, x + 22, centre.y() + 4,
                 QString::fromLatin1(bands[band]));
        }
        // Channel fader and level meter.
        painter.fillRect(QRectF(x - 3, area.bottom() - 78, 6, 66), QColor(0x0b, 0x0c, 0x0f));
        // The channel 1 fader cap sits higher (74 px from the bottom) than the channel 2 cap (40
        // px).
        painter.fillRect(QRectF(x - 14, area.bottom() - (channel == 0 ? 74 : 40), 28, 12),
                         QColor(0xcf, 0xd2, 0xd8));
        // Nine steps stacked upward on a 7 px pitch. Steps 0–5 are green, 6–7 amber and 8 red.
        // Channel 1 lights seven steps and channel 2 lights four.
        for (int step = 0; step < 9; ++step) {
            const QColor lit = step > 7 ? QColor(0xff, 0x4a, 0x4a)
                                        : (step > 5 ? kAmber : QColor(0x4c, 0xc4, 0x6a));
            const bool on = step < (channel == 0 ? 7 : 4);
            painter.fillRect(QRectF(x + 24, area.bottom() - 20 - step * 7, 8, 5),
                             on ? lit : QColor(0x26, 0x28, 0x2e));
        }
    }
    // Crossfader.
    painter.fillRect(QRectF(area.left() + 30, area.bottom() + 10, area.width() - 60, 6),
                     QColor(0x0b, 0x0c, 0x0f));
    painter.fillRect(QRectF(area.center().x() - 10, area.bottom() + 5, 20, 16),
                     QColor(0xcf, 0xd2, 0xd8));
}

// A 260 px source list sits on the left, with entry 3 drawn bold and bright as the selected one.
// The track list fills the rest of the width.
void browser(QPainter& painter, const QRectF& area) {
    panel(painter, area);
    // Sources.
    const QRectF sources(area.left(), area.top(), 260, area.height());
    painter.fillRect(sources.adjusted(1, 1, 0, -1), QColor(0x17, 0x18, 0x1d));
    const char* folders[] = {"Collection", "Playlists", "  Warm-up", "  Peak time",
                             "  Closing",  "History",   "Samples"};
    for (int i = 0; i < 7; ++i) {
        text(painter, sans(14, i == 3), i == 3 ? kText : kDimText, sources.left() + 18,
             sources.top() + 32 + i * 30, QString::fromLatin1(folders[i]));
    }

    // Track list.
    const double left = sources.right() + 16;
    // Offsets from the list's left edge. headings and each row's fields use the same indices.
    const double columns[] = {0, 50, 560, 900, 990, 1070, 1180};
    const char* headings[] = {"#", "TITLE", "ARTIST", "BPM", "KEY", "TIME", "RATING"};
    painter.fillRect(
            QRectF(sources.right(), area.top() + 1, area.right() - sources.right() - 1, 30),
            QColor(0x22, 0x24, 0x2b));
    for (int c = 0; c < 7; ++c) {
        text(painter, sans(11, true), kDimText, left + columns[c], area.top() + 21,
             QString::fromLatin1(headings[c]));
    }
    struct Row {
        const char* title;
        const char* artist;
        const char* bpm;
        const char* key;
        const char* time;
    };
    const Row rows[] = {
            {"Children (Dream Version)", "Robert Miles", "137.00", "5A", "07:34"},
            {"Sandstorm (Original Mix)", "Darude", "136.00", "11A", "04:50"},
            {"Insomnia", "Faithless", "127.00", "6A", "08:37"},
            {"Out of the Blue", "System F", "136.00", "8A", "06:58"},
            {"Adagio for Strings", "Tiësto", "138.00", "10A", "09:35"},
            {"Silence (Remix)", "Delerium", "130.00", "4A", "07:01"},
            {"Greece 2000", "Three Drives", "138.00", "2A", "08:04"},
            {"For an Angel", "Paul van Dyk", "137.00", "9A", "06:42"},
            {"Kernkraft 400", "Zombie Nation", "142.00", "7A", "04:27"},
            {"Castles in the Sky", "Ian van Dahl", "140.00", "3A", "03:44"},
            {"Café del Mar", "Energy 52", "133.00", "1A", "09:30"},
    };
    for (int i = 0; i < 11; ++i) {
        // Rows are 32 px tall and start just below the 30 px heading bar.
        const double top = area.top() + 31 + i * 32;
        // Row 1 gets the highlight colour as the selected row. The other even rows are striped,
        // and odd rows keep the panel colour.
        if (i == 1) {
            painter.fillRect(QRectF(sources.right(), top, area.right() - sources.right() - 1, 32),
                             QColor(0x1f, 0x3a, 0x5c));
        } else if (i % 2 == 0) {
            painter.fillRect(QRectF(sources.right(), top, area.right() - sources.right() - 1, 32),
                             QColor(0x19, 0x1b, 0x20));
        }
        const double baseline = top + 21;
        const Row& row = rows[i];
        text(painter, sans(13), kDimText, left + columns[0], baseline, QString::number(i + 1));
        text(painter, sans(14), kText, left + columns[1], baseline, QString::fromUtf8(row.title));
        text(painter, sans(14), kText, left + columns[2], baseline, QString::fromUtf8(row.artist));
        text(painter, sans(13), kDimText, left + columns[3], baseline,
             QString::fromLatin1(row.bpm));
        text(painter, sans(13), kDimText, left + columns[4], baseline,
             QString::fromLatin1(row.key));
        text(painter, sans(13), kDimText, left + columns[5], baseline,
             QString::fromLatin1(row.time));
        for (int star = 0; star < 5; ++star) {
            painter.setPen(Qt::NoPen);
            // The filled star count cycles through 3, 4 and 5 down the list.
            painter.setBrush(star < 3 + i % 3 ? kAmber : QColor(0x33, 0x35, 0x3d));
            painter.drawEllipse(QPointF(left + columns[6] + 8 + star * 16, baseline - 5), 4, 4);
        }
    }
}

QImage drawScreen() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // A null image is returned unchanged, so main reports a failure instead of painting into
    // nothing.
    if (image.isNull()) {
        return image;
    }
    image.fill(kBackground);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // Deck 1's title, artist and counters come from referenceScreenshot, so the drawn band shows
    // the values the check compares against. Deck 2's values are fixed here.
    const zix::CatalogTrack track = zix::referenceScreenshot::track();
    const DeckInfo deckOne{1,
                           track.title,
                           track.artist,
                           zix::referenceScreenshot::elapsedSeconds,
                           zix::referenceScreenshot::remainingSeconds,
                           QStringLiteral("136.00"),
                           QStringLiteral("11A"),
                           true,
                           kAccentOne};
    const DeckInfo deckTwo{2,
                           QStringLiteral("Children (Dream Version)"),
                           QStringLiteral("Robert Miles"),
                           130.3,
                           -323.9,
                           QStringLiteral("137.00"),
                           QStringLiteral("5A"),
                           false,
                           kAccentTwo};

    topBar(painter);
    // The first deck's header spans the band 0.10 to 0.16 of the height from the top.
    deckHeader(painter, QRectF(16, 40, 940, 138), deckOne);
    deckHeader(painter, QRectF(964, 40, 940, 138), deckTwo);
    // Deck 2's fraction, 130.3 / 454.2, is its elapsed time over elapsed − remaining (130.3 +
    // 323.9).
    overview(painter, QRectF(16, 186, 940, 34), kAccentOne, 89.6 / 290.0, 11);
    overview(painter, QRectF(964, 186, 940, 34), kAccentTwo, 130.3 / 454.2, 23);
    // Each overview and lane gets a distinct seed, so their noise differs while staying the same
    // from run to run.
    waveformLane(painter, QRectF(16, 228, 1888, 84), 31);
    waveformLane(painter, QRectF(16, 316, 1888, 84), 47);
    deckControls(painter, QRectF(16, 408, 760, 262), deckOne, false);
    deckControls(painter, QRectF(1144, 408, 760, 262), deckTwo, true);
    mixer(painter, QRectF(784, 408, 352, 246));
    browser(painter, QRectF(16, 690, 1888, 376));
    return image;
}

}  // namespace

// Exits with 2 on wrong usage, 1 when the image is null or cannot be saved, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    // The platform plugin is chosen when QGuiApplication is built, so offscreen must be set before
    // that. This lets the tool run without a display, and a value the caller already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The application object must exist before any font is used or text is drawn in drawScreen.
    QGuiApplication application(argc, argv);
    const QImage screen = drawScreen();
    if (screen.isNull() || !screen.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
