#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

namespace zix::simulator {

// Hands out the lines of standard input as they arrive, without blocking the window.
class CommandInput : public QObject {
    Q_OBJECT

public:
    explicit CommandInput(QObject* parent = nullptr);

signals:
    void lineReceived(const QByteArray& line);
    void lineTooLong();

private:
    void readAvailable();

    QSocketNotifier notifier_;
    QByteArray pending_;
};

}  // namespace zix::simulator
