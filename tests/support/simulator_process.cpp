/*
 * Runs the deck simulator as a child process and speaks a line protocol with it over standard
 * input and output. The constructor waits for a "ready" line, command sends one line and waits for
 * "ok <name>", and stop kills the process. The destructor also calls stop.
 */
#include "simulator_process.h"

#include <QDeadlineTimer>

namespace zix::testing {

SimulatorProcess::SimulatorProcess(const QProcessEnvironment& environment,
                                   const QStringList& arguments, int readyTimeoutMs) {
    process_.setProcessEnvironment(environment);
    // Only standard output is read for the protocol; error output goes straight to the test's own.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(ZIX_DECK_SIMULATOR), arguments);
    const QDeadlineTimer deadline(readyTimeoutMs);
    // Polls in 100 ms steps until the deadline passes or the process ends. Lines before "ready"
    // are dropped, and on a timeout or exit ready_ stays false.
    while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
        process_.waitForReadyRead(100);
        while (process_.canReadLine()) {
            if (process_.readLine().trimmed() == "ready") {
                ready_ = true;
                return;
            }
        }
    }
}

SimulatorProcess::~SimulatorProcess() {
    stop();
}

void SimulatorProcess::send(const QByteArray& line) {
    process_.write(line + '\n');
    process_.waitForBytesWritten(1000);
}

bool SimulatorProcess::command(const QByteArray& json, const QByteArray& name) {
    if (process_.state() != QProcess::Running) {
        return false;
    }
    send(json);
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        while (process_.canReadLine()) {
            // Other lines, including answers to earlier sends, are read and dropped while waiting
            // up to 5 seconds.
            if (process_.readLine().trimmed() == "ok " + name) {
                return true;
            }
        }
        process_.waitForReadyRead(50);
    }
    return false;
}

void SimulatorProcess::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QProcessEnvironment x11SimulatorEnvironment(const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

}  // namespace zix::testing
