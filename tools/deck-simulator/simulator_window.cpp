/*
 * Draws a simulated DJ deck area and keeps each deck's playback time running. Commands passed to
 * apply, clicks on the play buttons and number keys change the DeckState entries and then request
 * a repaint. A 33 ms timer settles every deck and repaints only while at least one deck is
 * playing. paintEvent draws the meter bar, each deck panel at the rectangles from deckPanels, the
 * waveforms and the mixer. It also records each panel's play-button rectangle for later clicks.
 * Every deck time is measured in seconds against one clock read through now().
 */
#include "simulator_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zix::simulator {

namespace {

const QColor background(0x10, 0x12, 0x16);
const QColor panelColor(0x1b, 0x1e, 0x25);
const QColor panelBorder(0x2c, 0x30, 0x39);
const QColor titleColor(0xf4, 0xf5, 0xf7);
const QColor artistColor(0xa9, 0xb0, 0xbc);
const QColor elapsedColor(0xff, 0xff, 0xff);
const QColor remainingColor(0xff, 0x86, 0x7c);
const QColor dimText(0x6b, 0x72, 0x7e);
const QColor masterAmber(0xf5, 0xa6, 0x23);
const QColor masterOff(0x2a, 0x2d, 0x34);
// One accent colour per deck. Lookups take the index modulo 4, so the index never runs past the
// array.
const QColor deckAccents[] = {QColor(0x2f, 0x9b, 0xff), QColor(0xff, 0x5a, 0x36),
                              QColor(0x3a, 0xd0, 0x7a), QColor(0xc0, 0x5b, 0xff)};

// The repaint interval while any deck plays, roughly 30 frames a second.
constexpr int tickMs = 33;
// The panel height at which fonts and padding use scale 1. paintDeck divides by it, so a panel 237
// pixels high gives s = 1.5.
constexpr double referencePanelHeight = 158;

QFont sans(double pixels, bool bold) {
    QFont font(QStringLiteral("Nimbus Sans"));
    // The scaled size is rounded and never drops below 8 pixels; for example, 26 × 0.6 = 15.6
    // becomes 16.
    font.setPixelSize(std::max(8, int(std::lround(pixels))));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// A stable pseudo-random value in [0, 1) for bar i of a track.
double noise(size_t seed, int i) {
    // The seed and bar index are mixed with multiplies and xor-shifts. The low 24 bits are then
    // divided by 2^24, so the result stays below 1 and a given bar always gets the same height.
    quint32 x = quint32(seed) ^ (quint32(i) * 2654435761u);
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return (x & 0xffffff) / double(0x1000000);
}

double defaultBpm(const QString& title) {
    // The title hash modulo 150 gives 0 to 149, so the tempo runs from 118.0 to 132.9 in steps of
    // 0.1 and stays fixed for a given title.
    return 118 + (qHash(title) % 150) / 10.0;
}

}  // namespace

SimulatorWindow::SimulatorWindow(int deckCount, DeckLayout layout, QWidget* parent)
    : QWidget(parent), decks_(size_t(deckCount)), layout_(layout) {
    // All deck times are measured against this clock through now().
    clock_.start();
    // Each paint fills the whole rect first, so Qt need not clear the background beforehand.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    connect(&ticker_, &QTimer::timeout, this, &SimulatorWindow::tick);
    ticker_.start(tickMs);
}

void SimulatorWindow::loadDemo() {
    struct Demo {
        const char* title;
        const char* artist;
        double duration;
    };
    // Tracks of the local preview service's demo catalog, so the panel recognises them
    // out of the box.
    static const Demo demos[] = {{"One More Time", "Daft Punk", 320.4},
                                 {"Alors on danse", "Stromae", 206.5},
                                 {"Levels", "Avicii", 199.8},
                                 {"Lady (Hear Me Tonight)", "Modjo", 307.2}};
    // Deck i gets demo i and starts at 12 + 31·i seconds, so the third deck starts at 74 s and the
    // panels show different counters.
    for (size_t i = 0; i < decks_.size(); ++i) {
        const Demo& demo = demos[i];
        decks_[i].load(QString::fromUtf8(demo.title), QString::fromUtf8(demo.artist), demo.duration,
                       defaultBpm(QString::fromUtf8(demo.title)), now());
        decks_[i].seek(12.0 + 31.0 * double(i), now());
    }
    // Only the first deck plays, and it is made master; master_ counts decks from 1.
    decks_[0].play(now());
    master_ = 1;
    update();
}

void SimulatorWindow::apply(const Command& command) {
    // A single timestamp is taken so that the whole command acts at one instant.
    const double t = now();
    std::visit(
            [&](const auto& c) {
                using T = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<T, LoadCommand>) {
                    // Command deck numbers are 1-based, as parseCommand checks them, while the
                    // vector is 0-based.
                    decks_[c.deck - 1].load(c.title, c.artist, c.duration,
                                            c.bpm > 0 ? c.bpm : defaultBpm(c.title), t);
                } else if constexpr (std::is_same_v<T, PlayCommand>) {
                    decks_[c.deck - 1].play(t);
                } else if constexpr (std::is_same_v<T, PauseCommand>) {
                    decks_[c.deck - 1].pause(t);
                } else if constexpr (std::is_same_v<T, SeekCommand>) {
                    decks_[c.deck - 1].seek(c.position, t);
                } else if constexpr (std::is_same_v<T, MasterCommand>) {
                    // A value of 0 leaves no master, because paintDeck compares master_ with index
                    // + 1.
                    master_ = c.deck;
                } else if constexpr (std::is_same_v<T, ResizeCommand>) {
                    resize(c.width, c.height);
                } else if constexpr (std::is_same_v<T, QuitCommand>) {
                    QApplication::quit();
                }
            },
            command);
    update();
}

// deck is 0-based here; it comes from a button index or a key offset.
void SimulatorWindow::togglePlay(int deck) {
    DeckState& state = decks_[size_t(deck)];
    if (state.playing) {
        state.pause(now());
    } else {
        state.play(now());
    }
    update();
}

void SimulatorWindow::tick() {
    bool running = false;
    for (DeckState& deck : decks_) {
        deck.settle(now());
        // The OR is taken after settle, so the repaint decision uses each deck's state as of now.
        running = running || deck.playing;
    }
    if (running) {
        update();
    }
}

void SimulatorWindow::mousePressEvent(QMouseEvent* event) {
    // The rectangles come from the last paint, so a click before the first paint matches nothing.
    for (size_t i = 0; i < playButtons_.size(); ++i) {
        if (playButtons_[i].contains(event->position().toPoint())) {
            togglePlay(int(i));
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void SimulatorWindow::keyPressEvent(QKeyEvent* event) {
    // Qt key codes from Key_1 onward are consecutive, so key 2 gives index 1. Keys below Key_1 or
    // past the deck count fall outside the range and go to QWidget.
    const int deck = event->key() - Qt::Key_1;
    if (deck >= 0 && deck < int(decks_.size())) {
        togglePlay(deck);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SimulatorWindow::paintEvent(QPaintEvent*) {
    ++framesDrawn_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(rect(), background);

    // Top bar: level meters only, no text, so no deck region ever catches half a word.
    const int barHeight = std::max(6, int(height() * 0.04));
    // The bar height is 4% of the window height with a minimum of 6 pixels; an 800-pixel window
    // gives 32.
    painter.fillRect(QRect(0, 0, width(), barHeight), QColor(0x19, 0x1b, 0x21));
    // There are 24 segments, 9 pixels apart, ending 12 pixels from the right edge, and only the
    // first 14 are drawn lit.
    for (int i = 0; i < 24; ++i) {
        const QColor lit = i < 16 ? QColor(0x3a, 0xd0, 0x7a) : QColor(0xf5, 0xc5, 0x23);
        painter.fillRect(QRect(width() - 12 - (24 - i) * 9, barHeight / 3, 6, barHeight / 3),
                         i < 14 ? lit : QColor(0x2a, 0x2d, 0x34));
    }

    const std::vector<QRect> panels = deckPanels(size(), int(decks_.size()));
    // The list is reset to one empty rectangle per panel before paintDeck fills them, so no button
    // survives from an earlier, larger layout.
    playButtons_.assign(panels.size(), QRect());
    for (size_t i = 0; i < panels.size(); ++i) {
        paintDeck(painter, panels[i], int(i));
    }
    paintWaveforms(painter);
    paintMixer(painter);

    // firstPainted is emitted only once, and it is queued so that it is delivered after this paint
    // returns.
    if (!painted_) {
        painted_ = true;
        QMetaObject::invokeMethod(this, &SimulatorWindow::firstPainted, Qt::QueuedConnection);
    }
}

void SimulatorWindow::paintDeck(QPainter& painter, const QRect& panel, int index) {
    const DeckState& deck = decks_[size_t(index)];
    const QColor accent = deckAccents[index % 4];
    // The scale is clamped to 0.6–2.0 so very small or very large panels keep usable text sizes.
    const double s = std::clamp(panel.height() / referencePanelHeight, 0.6, 2.0);
    const int pad = int(std::lround(12 * s));

    // A playing deck gets an accent-coloured border, and an idle deck gets the plain border.
    painter.setPen(QPen(deck.playing ? accent : panelBorder, std::max(1.0, 2 * s)));
    painter.setBrush(panelColor);
    painter.drawRoundedRect(QRectF(panel).adjusted(1, 1, -1, -1), 6 * s, 6 * s);

    const QRect inner = panel.adjusted(pad, pad, -pad, -pad);
    const QFont titleFont = sans(26 * s, true);
    const QFont artistFont = sans(20 * s, false);
    const QFont counterFont = sans(27 * s, true);
    const QFont badgeFont = sans(14 * s, true);
    const QFont smallFont = sans(15 * s, false);
    const int titleHeight = QFontMetrics(titleFont).height();
    const int artistHeight = QFontMetrics(artistFont).height();
    const int counterHeight = QFontMetrics(counterFont).height();
    const int badgeHeight = int(std::lround(24 * s));
    const double t = now();
    const QString elapsed = counterText(deck.elapsed(t));
    // An unloaded deck shows zero remaining time.
    const QString remaining = remainingText(deck.loaded ? deck.remaining(t) : 0);

    const auto drawText = [&](const QRect& box, const QFont& font, const QColor& color,
                              Qt::Alignment alignment, const QString& text) {
        painter.setFont(font);
        painter.setPen(color);
        // Text wider than its box is cut with an ellipsis and kept to a single line, so it never
        // spills into the next region.
        const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width());
        painter.drawText(box, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    };

    int y = inner.top();
    if (layout_ == DeckLayout::stacked) {
        drawText({inner.left(), y, inner.width(), titleHeight}, titleFont, titleColor,
                 Qt::AlignLeft, deck.title);
        y += titleHeight;
        drawText({inner.left(), y, inner.width(), artistHeight}, artistFont, artistColor,
                 Qt::AlignLeft, deck.artist);
        y += artistHeight + int(2 * s);
        const QRect counters(inner.left(), y, inner.width(), counterHeight);
        drawText(counters, counterFont, elapsedColor, Qt::AlignLeft, elapsed);
        drawText(counters, counterFont, remainingColor, Qt::AlignRight, remaining);
    } else {
        const QFontMetrics counterMetrics(counterFont);
        const int gap = int(std::lround(28 * s));
        const int remainingWidth = counterMetrics.horizontalAdvance(remaining);
        const int elapsedWidth = counterMetrics.horizontalAdvance(elapsed);
        const int countersWidth = elapsedWidth + gap + remainingWidth;
        const int rowHeight = std::max(titleHeight, counterHeight);
        drawText({inner.left(), y, inner.width() - countersWidth - 2 * gap, rowHeight}, titleFont,
                 titleColor, Qt::AlignLeft, deck.title);
        // Two extra pixels stop elidedText from cutting a counter whose width was measured
        // exactly.
        drawText({inner.right() - countersWidth, y, elapsedWidth + 2, rowHeight}, counterFont,
                 elapsedColor, Qt::AlignLeft, elapsed);
        drawText({inner.right() - remainingWidth, y, remainingWidth + 2, rowHeight}, counterFont,
                 remainingColor, Qt::AlignLeft, remaining);
        y += rowHeight;
        drawText({inner.left(), y, inner.width(), artistHeight}, artistFont, artistColor,
                 Qt::AlignLeft, deck.artist);
    }

    // Bottom row: deck number, play button, tempo and the MASTER badge, far apart so that
    // each reads as its own word.
    const int rowTop = inner.bottom() - badgeHeight + 1;
    // The bottom row sits flush with the inner rect's bottom edge.
    const QRect number(inner.left(), rowTop, badgeHeight, badgeHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(accent);
    painter.drawRoundedRect(number, 4 * s, 4 * s);
    drawText(number, badgeFont, QColor(0x10, 0x12, 0x16), Qt::AlignHCenter,
             QString::number(index + 1));

    const QRect play(number.right() + pad, rowTop, badgeHeight, badgeHeight);
    // Stored so that mousePressEvent can hit-test clicks against the button.
    playButtons_[size_t(index)] = play;
    painter.setBrush(deck.playing ? accent : dimText);
    // A playing deck shows two pause bars, and a paused deck shows a play triangle.
    if (deck.playing) {
        const int barWidth = std::max(2, badgeHeight / 4);
        painter.drawRect(play.left() + badgeHeight / 6, play.top() + 2, barWidth, badgeHeight - 4);
        painter.drawRect(play.right() - badgeHeight / 6 - barWidth, play.top() + 2, barWidth,
                         badgeHeight - 4);
    } else {
        QPainterPath triangle;
        triangle.moveTo(play.left() + badgeHeight * 0.2, play.top() + 2);
        triangle.lineTo(play.right() - badgeHeight * 0.1, play.center().y());
        triangle.lineTo(play.left() + badgeHeight * 0.2, play.bottom() - 2);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }

    if (deck.loaded) {
        // The tempo box starts at 2/5 of the inner width and spans a quarter of it.
        const QRect tempo(inner.left() + inner.width() * 2 / 5, rowTop, inner.width() / 4,
                          badgeHeight);
        // Two decimals are shown, as in 123.40 BPM.
        drawText(tempo, smallFont, artistColor, Qt::AlignLeft,
                 QStringLiteral("%1 BPM").arg(deck.bpm, 0, 'f', 2));
    }

    const QFontMetrics badgeMetrics(badgeFont);
    // The badge is the width of the word plus one pad on each side and is right-aligned.
    const int masterWidth = badgeMetrics.horizontalAdvance(QStringLiteral("MASTER")) + 2 * pad;
    const QRect masterBox(inner.right() - masterWidth + 1, rowTop, masterWidth, badgeHeight);
    // master_ is 1-based, so a value of 0 matches no panel.
    const bool isMaster = master_ == index + 1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isMaster ? masterAmber : masterOff);
    painter.drawRoundedRect(masterBox, 3 * s, 3 * s);
    drawText(masterBox, badgeFont, isMaster ? QColor(0x1a, 0x12, 0x00) : dimText, Qt::AlignHCenter,
             QStringLiteral("MASTER"));

    // Progress along the panel's lower edge.
    if (deck.loaded && deck.duration > 0) {
        // For example, 60 s into a 240 s track fills a quarter of the bar.
        const double progress = deck.elapsed(t) / deck.duration;
        const int barTop = panel.bottom() - std::max(2, int(3 * s));
        painter.fillRect(QRect(panel.left() + 2, barTop, panel.width() - 4, int(3 * s)),
                         QColor(0x2a, 0x2d, 0x34));
        painter.fillRect(
                QRect(panel.left() + 2, barTop, int((panel.width() - 4) * progress), int(3 * s)),
                accent);
    }
}

void SimulatorWindow::paintWaveforms(QPainter& painter) {
    const QRect area = waveformArea(size(), int(decks_.size()));
    // The empty check also keeps laneHeight from dividing by zero.
    if (area.height() <= 0 || decks_.empty()) {
        return;
    }
    const double t = now();
    const int count = int(decks_.size());
    // The area is split evenly into one lane per deck, with a 4-pixel gap under each lane.
    const double laneHeight = area.height() / double(count);
    constexpr int barWidth = 3;
    constexpr double barsPerSecond = 20;
    for (int i = 0; i < count; ++i) {
        const DeckState& deck = decks_[size_t(i)];
        const QRectF lane(area.left(), area.top() + i * laneHeight, area.width(), laneHeight - 4);
        painter.fillRect(lane, QColor(0x15, 0x17, 0x1c));
        const double middle = lane.center().y();
        painter.fillRect(QRectF(lane.left(), middle, lane.width(), 1), QColor(0x2a, 0x2d, 0x34));
        if (!deck.loaded) {
            continue;
        }
        // The seed comes from the title and artist, so a track's waveform stays the same from
        // frame to frame.
        const size_t seed = qHash(deck.title) ^ qHash(deck.artist);
        // The playhead is measured in bars at 20 per second, so 12.5 s is bar 250.
        const double position = deck.elapsed(t) * barsPerSecond;
        const int bars = int(lane.width() / barWidth);
        const QColor accent = deckAccents[i % 4];
        for (int b = 0; b < bars; ++b) {
            // Screen bar b shows track bar position + (b − bars/2), which centres the playhead.
            // With 200 bars at position 250, b = 0 shows track bar 150.
            const double at = position + (b - bars / 2);
            // Slots before the track's start or after its end stay empty.
            if (at < 0 || at > deck.duration * barsPerSecond) {
                continue;
            }
            const int index = int(std::floor(at));
            // The sine gives a repeating pulse between 0.55 and 1.0. The noise factor scales it by
            // a value between 0.25 and 1.0.
            const double beat = 0.55 + 0.45 * std::abs(std::sin(index * 0.39));
            const double amplitude = (0.25 + 0.75 * noise(seed, index)) * beat;
            const double half = amplitude * (lane.height() / 2 - 4);
            painter.fillRect(
                    QRectF(lane.left() + b * barWidth, middle - half, barWidth - 1, 2 * half),
                    b < bars / 2 ? accent.darker(160) : accent);
        }
        // The white line at the lane centre marks the playhead.
        painter.fillRect(QRectF(lane.center().x() - 1, lane.top(), 2, lane.height()),
                         QColor(0xff, 0xff, 0xff));
    }
}

void SimulatorWindow::paintMixer(QPainter& painter) {
    // The mixer spans 83% to 97% of the height and is skipped when that is under 20 pixels. At
    // height 120, top is 99 and bottom is 117, a span of 18, so nothing is drawn.
    const int top = int(height() * 0.83);
    const int bottom = height() - int(height() * 0.03);
    if (bottom - top < 20) {
        return;
    }
    const int centre = width() / 2;
    const int channelWidth = 26;
    for (int i = 0; i < int(decks_.size()); ++i) {
        // Channels sit 70 pixels apart around the centre; with 4 decks the offsets are −140, −70,
        // 0 and 70, each plus 20.
        const int x = centre + (i - int(decks_.size()) / 2) * 70 + 20;
        painter.fillRect(QRect(x, top, 6, bottom - top), QColor(0x2a, 0x2d, 0x34));
        painter.fillRect(
                QRect(x - channelWidth / 2 + 3, top + (bottom - top) / 3, channelWidth, 12),
                QColor(0xc8, 0xcc, 0xd4));
    }
    // The crossfader track and its knob sit 10 pixels above the mixer bottom.
    const int faderY = bottom - 10;
    painter.fillRect(QRect(centre - 160, faderY, 320, 4), QColor(0x2a, 0x2d, 0x34));
    painter.fillRect(QRect(centre - 14, faderY - 10, 28, 24), QColor(0xc8, 0xcc, 0xd4));
}

}  // namespace zix::simulator
