#pragma once

#include <QString>
#include <QtGlobal>

namespace zix::simulator {

// One deck: the loaded track and a clock that runs while playing. Times in seconds;
// `now` is a monotonic time in seconds.
struct DeckState {
    QString title;
    QString artist;
    double duration = 0;
    double bpm = 0;
    bool loaded = false;
    bool playing = false;
    double positionAtAnchor = 0;
    double anchor = 0;

    double elapsed(double now) const;
    double remaining(double now) const { return duration - elapsed(now); }

    void load(const QString& title, const QString& artist, double duration, double bpm, double now);
    void play(double now);
    void pause(double now);
    void seek(double position, double now);
    // Stops the clock at the end of the track.
    void settle(double now);
};

// "01:02.3": minutes (at least two digits), seconds and tenths, truncated.
QString counterText(double seconds);
// "-03:04.5".
QString remainingText(double seconds);

}  // namespace zix::simulator
