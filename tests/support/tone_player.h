#pragma once

#include <QProcess>
#include <QString>

namespace zix::testing_support {

// A child process playing a sine tone of this peak amplitude through PulseAudio (sox writes
// the tone, paplay plays it). 441 Hz makes a whole number of periods in every 100 samples.
class TonePlayer {
public:
    static constexpr double hertz = 441;

    TonePlayer(const QString& directory, double amplitude, double seconds);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

    qint64 processId() const { return process_.processId(); }
    bool waitForExit(int milliseconds) { return process_.waitForFinished(milliseconds); }

private:
    QProcess process_;
};

}  // namespace zix::testing_support
