#pragma once

#include "service/inbox_client.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>

#include <optional>
#include <utility>

namespace zix::test {

// Runs an event loop until the task ends. QCoro::waitFor needs a default-constructible
// result, which Result<T> is not.
template <typename T>
T awaitTask(QCoro::Task<T>&& task) {
    std::optional<T> result;
    QEventLoop loop;
    const auto run = [&]() -> QCoro::Task<> {
        result.emplace(co_await std::move(task));
        loop.quit();
    };
    QCoro::Task<> running = run();
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

// Closes the shared network access's connections, as the panel's end does, and lets Qt free
// them: a test whose server never answered leaves one open.
inline void closeSharedConnections() {
    sharedNetworkAccess().clearConnectionCache();
    QEventLoop loop;
    const QDeadlineTimer deadline(200);
    while (!deadline.hasExpired()) {
        loop.processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace zix::test
