#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace zix::testing {

// The deck simulator as a child process. It is ready once it prints "ready"; it takes one
// JSON command per line and answers "ok <name>". Killed when destroyed.
class SimulatorProcess {
public:
    SimulatorProcess(const QProcessEnvironment& environment, const QStringList& arguments,
                     int readyTimeoutMs);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool ready() const { return ready_; }
    qint64 processId() const { return process_.processId(); }
    // Writes one line without waiting for its answer.
    void send(const QByteArray& line);
    // Sends one JSON command and waits for its acknowledgement.
    bool command(const QByteArray& json, const QByteArray& name);
    // Ends the process; its windows go with it.
    void stop();

private:
    QProcess process_;
    bool ready_ = false;
};

// The simulator's environment for one X display.
QProcessEnvironment x11SimulatorEnvironment(const QString& display);

}  // namespace zix::testing
