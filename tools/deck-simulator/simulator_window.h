#pragma once

#include "deck_layout.h"
#include "deck_state.h"
#include "simulator_command.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace zix::simulator {

// The deck area of a DJ application: 1 to 4 decks with title, artist, running counters,
// MASTER badge and play/pause, waveforms and a mixer strip, all drawn.
class SimulatorWindow : public QWidget {
    Q_OBJECT

public:
    SimulatorWindow(int deckCount, DeckLayout layout, QWidget* parent = nullptr);

    void apply(const Command& command);
    void loadDemo();
    // How many times the window was drawn since it was made.
    quint64 framesDrawn() const { return framesDrawn_; }

signals:
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double now() const { return clock_.nsecsElapsed() / 1e9; }
    void togglePlay(int deck);
    void tick();
    void paintDeck(QPainter& painter, const QRect& panel, int index);
    void paintWaveforms(QPainter& painter);
    void paintMixer(QPainter& painter);

    std::vector<DeckState> decks_;
    int master_ = 0;
    DeckLayout layout_;
    QElapsedTimer clock_;
    QTimer ticker_;
    std::vector<QRect> playButtons_;
    bool painted_ = false;
    quint64 framesDrawn_ = 0;
};

}  // namespace zix::simulator
