#pragma once

#include <QByteArray>
#include <QUrl>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace zix {

// Decoding a catalog of 20,000 tracks and building its matcher takes the better part of a
// second: the page's bodies are decoded away from the main thread, one at a time and at most
// one in this interval, so that a page posting without end never holds the panel.
inline constexpr std::chrono::milliseconds pageMessageInterval{1000};

// A body the page posted, with what it is checked against once decoded.
struct PostedBody {
    QByteArray bytes;
    QUrl frameAddress;
    quint64 loadSerial = 0;
};

// The page's bodies between their arrival and their decoding. While one is decoded or waits
// for its turn, a newer one replaces the one waiting (the page's latest word counts); the
// first body dropped so in a page load is journaled.
struct MessagePacing {
    MessagePacing();
    ~MessagePacing();

    bool decoding = false;
    std::optional<PostedBody> waiting;
    std::optional<std::chrono::steady_clock::time_point> lastStart;
    std::optional<quint64> dropJournaledFor;  // the load serial
    std::unique_ptr<QTimer> turn;
};

}  // namespace zix
