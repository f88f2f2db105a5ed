/*
 * Writes a sine tone into the given directory with sox, then plays it with paplay as a child
 * process that the destructor kills and waits for.
 */
#include "tone_player.h"

#include <gtest/gtest.h>

namespace zix::testing_support {

TonePlayer::TonePlayer(const QString& directory, double amplitude, double seconds) {
    // The name carries both amplitude and length, so tones differing in either get their own file.
    const QString file =
            QStringLiteral("%1/tone-%2-%3.wav").arg(directory).arg(amplitude).arg(seconds);
    const int made = QProcess::execute(
            QStringLiteral("sox"),
            {"-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", QString::number(seconds),
             "sine", QString::number(hertz), "vol", QString::number(amplitude)});
    EXPECT_EQ(made, 0) << "sox could not write the tone";
    process_.start(QStringLiteral("paplay"), {file});
    EXPECT_TRUE(process_.waitForStarted());
}

TonePlayer::~TonePlayer() {
    process_.kill();
    process_.waitForFinished();
}

}  // namespace zix::testing_support
