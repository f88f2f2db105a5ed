#pragma once

#include <QCoroTask>
#include <QEventLoop>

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

}  // namespace zix::test
