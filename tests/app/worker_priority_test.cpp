#include "app/tracking/worker_reading.h"

#include <QCoreApplication>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

namespace zix {
namespace {

class NoText final : public TextRecognizer {
public:
    Result<std::vector<TextObservation>> recognize(const QImage&) override {
        return std::vector<TextObservation>{};
    }
};

struct ThreadPriority {
    int nice = 0;
    int policy = 0;
};

// As the kernel reports it for one thread of this process: the nice field of its stat line
// and its scheduling policy.
ThreadPriority priorityOfThisThread() {
    const pid_t thread = gettid();
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(thread));
    EXPECT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces: the third of them is field 3.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    EXPECT_GT(fields.size(), 16);
    return {fields.value(16).toInt(), sched_getscheduler(thread)};
}

ThreadPriority priorityOnWorker(QThreadPool& pool, RecognizersPerThread& recognizers) {
    QFuture<Result<ThreadPriority>> reading = QtConcurrent::run(&pool, [&recognizers] {
        return readOnWorker<ThreadPriority>(recognizers,
                                            [](TextRecognizer&) { return priorityOfThisThread(); });
    });
    // Waiting on the future itself may run the task here, on the main thread.
    pool.waitForDone();
    const Result<ThreadPriority> priority = reading.result();
    EXPECT_TRUE(priority);
    return priority ? priority.value() : ThreadPriority{};
}

TEST(WorkerPriority, RecognitionWorkersRunBelowTheMainThreadWhichKeepsItsOwn) {
    ASSERT_TRUE(QCoreApplication::instance());
    const ThreadPriority mainBefore = priorityOfThisThread();
    const auto recognizers =
            std::make_shared<RecognizersPerThread>([] { return std::make_unique<NoText>(); });
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    // Twice on the same threads: lowered once, not again at every reading.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const ThreadPriority worker = priorityOnWorker(pool, *recognizers);
        EXPECT_EQ(worker.nice, std::min(mainBefore.nice + kRecognitionNiceIncrement, 19));
        EXPECT_EQ(worker.policy, SCHED_BATCH);
    }
    // A reading run on the main thread (a waiting future takes over its task) leaves it be.
    const Result<ThreadPriority> onMain = readOnWorker<ThreadPriority>(
            *recognizers, [](TextRecognizer&) { return priorityOfThisThread(); });
    ASSERT_TRUE(onMain);
    EXPECT_EQ(onMain.value().nice, mainBefore.nice);
    const ThreadPriority mainAfter = priorityOfThisThread();
    EXPECT_EQ(mainAfter.nice, mainBefore.nice);
    EXPECT_EQ(mainAfter.policy, mainBefore.policy);
}

}  // namespace
}  // namespace zix
