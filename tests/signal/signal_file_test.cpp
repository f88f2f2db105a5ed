/*
 * Tests readSignalFile, the reader of a signal file, against one fixed scope and a clock value
 * given by the caller. The tests cover what the reader accepts by name, size and content, and what
 * it refuses for a missing file, scope or freshness. They also check that it never blocks when a
 * FIFO sits at the path or is swapped in while reading. Each test works in its own temporary
 * directory, so file names can repeat from test to test. The last two tests cover the template
 * writer: its exact bytes, sorted layout, refusal as a signal, overwrite and error report.
 */
#include "signal/signal_file.h"
#include "signal_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace zix {
namespace {

using testing::fixtureScope;
using testing::fixtureSignal;

class SignalFileTest : public ::testing::Test {
protected:
    // Every later path lives in this directory, so a failed creation stops the test before any
    // file is written.
    void SetUp() override { ASSERT_TRUE(directory_.isValid()); }

    // Truncates, then checks that every byte went out. These checks don't stop the test, and the
    // path is still returned, so the caller's own assertions report what followed.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = directory_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }

    QString path(const QString& name) const { return directory_.filePath(name); }

private:
    QTemporaryDir directory_;
};

// Keeps the encoded fixture at the front and fills up to size with spaces, so the JSON stays
// decodable and only the file length changes. The size must be at least the encoded length; for
// 16384 the file is the signal plus 16384 minus its length in spaces.
QByteArray padded(qsizetype size) {
    QByteArray bytes = fixtureSignal().encode();
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

TEST_F(SignalFileTest, ReadsTheChosenFile) {
    struct Row {
        const char* label;
        QString name;
        QByteArray bytes;
        bool read;
    };
    // The rows show these rules: the extension matches without regard to case, and valid content
    // under another extension is refused. 16384 bytes is the largest file read, even though the
    // same signal padded past that would still decode.
    const Row rows[] = {
            {"explicit signal file recognized", QStringLiteral("chosen.zixlive"),
             fixtureSignal().encode(), true},
            {"upper-case extension", QStringLiteral("chosen.ZIXLIVE"), fixtureSignal().encode(),
             true},
            {"incorrect signal extension rejected", QStringLiteral("chosen.json"),
             fixtureSignal().encode(), false},
            {"partial atomic write rejected", QStringLiteral("partial.zixlive"), QByteArray(1, '{'),
             false},
            {"half a signal", QStringLiteral("half.zixlive"),
             fixtureSignal().encode().left(fixtureSignal().encode().size() / 2), false},
            {"exactly 16384 bytes", QStringLiteral("full.zixlive"), padded(16384), true},
            {"16385 bytes", QStringLiteral("over.zixlive"), padded(16385), false},
            {"oversized signal rejected", QStringLiteral("spaces.zixlive"), QByteArray(16385, ' '),
             false},
            {"much larger file", QStringLiteral("large.zixlive"), padded(1 << 20), false},
            {"empty file", QStringLiteral("empty.zixlive"), QByteArray(), false},
    };
    for (const Row& row : rows) {
        const QString file = write(row.name, row.bytes);
        // Confirms the file holds exactly the row's bytes, so a refusal comes from the reader and
        // not from a short write.
        ASSERT_EQ(QFileInfo(file).size(), row.bytes.size()) << row.label;
        const auto signal = readSignalFile(file, fixtureScope(), 10000);
        EXPECT_EQ(signal.has_value(), row.read) << row.label;
        if (signal) {
            // Trailing spaces must not change the result: padded files read back equal to the
            // fixture.
            EXPECT_EQ(*signal, fixtureSignal()) << row.label;
        }
    }
}

TEST_F(SignalFileTest, NothingWithoutFileScopeOrFreshness) {
    const QString file = write(QStringLiteral("chosen.zixlive"), fixtureSignal().encode());
    // Each call breaks one requirement while the rest stay valid: an empty path, no scope, a
    // missing file, a later clock, the real clock, and a scope differing in one field. 10000 reads
    // as fresh, 16001 as stale.
    EXPECT_FALSE(readSignalFile(QString(), fixtureScope(), 10000));
    EXPECT_FALSE(readSignalFile(file, std::nullopt, 10000));
    EXPECT_FALSE(readSignalFile(path(QStringLiteral("missing.zixlive")), fixtureScope(), 10000));
    EXPECT_FALSE(readSignalFile(file, fixtureScope(), 16001));
    // At the real current time the fixture (observed in 1970) is long stale.
    EXPECT_FALSE(readSignalFile(file, fixtureScope()));
    AudibleScope other = fixtureScope();
    other.windowId = QStringLiteral("124");
    EXPECT_FALSE(readSignalFile(file, other, 10000));
}

TEST_F(SignalFileTest, NonRegularFilesAreNotRead) {
    // path(QString()) names the temporary directory itself; a directory carrying the signal
    // extension must be refused.
    ASSERT_TRUE(QDir(path(QString())).mkdir(QStringLiteral("folder.zixlive")));
    EXPECT_FALSE(readSignalFile(path(QStringLiteral("folder.zixlive")), fixtureScope(), 10000));
    const QByteArray fifo = path(QStringLiteral("pipe.zixlive")).toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    // Would block forever if opened.
    EXPECT_FALSE(readSignalFile(QString::fromLocal8Bit(fifo), fixtureScope(), 10000));
}

TEST_F(SignalFileTest, FileSwappedWithAFifoNeverBlocksTheRead) {
    // The adapter's file replaced, again and again, by a FIFO and back while the tick reads
    // it: a check made before opening can always be overtaken by the swap.
    const QString chosen = write(QStringLiteral("chosen.zixlive"), fixtureSignal().encode());
    // The swap works on raw file-system names, so the paths are encoded the way Qt hands them to
    // the system.
    const QByteArray target = QFile::encodeName(chosen);
    const QByteArray regular = QFile::encodeName(path(QStringLiteral("regular.zixlive")));
    const QByteArray fifo = QFile::encodeName(path(QStringLiteral("pipe.zixlive")));
    const QByteArray staging = QFile::encodeName(path(QStringLiteral("staging.zixlive")));
    // A second hard link to the chosen file keeps the signal content reachable once the first
    // rename replaces the target name.
    ASSERT_EQ(::link(target.constData(), regular.constData()), 0);
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);

    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // Even rounds put the FIFO at the target, odd rounds the signal. Linking to staging and
        // then renaming makes each swap atomic, so the target always names one file or the other.
        // If staging still exists, link fails and that round does nothing.
        for (int round = 0; !stop; ++round) {
            const QByteArray& source = round % 2 == 0 ? fifo : regular;
            if (::link(source.constData(), staging.constData()) == 0) {
                ::rename(staging.constData(), target.constData());
            }
        }
    });
    // 3000 reads against a 30 second limit; a read blocked on the FIFO keeps the future from
    // becoming ready.
    auto reading = std::async(std::launch::async, [&chosen] {
        for (int read = 0; read < 3000; ++read) {
            readSignalFile(chosen, fixtureScope(), 10000);
        }
    });
    const bool finished = reading.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // The swapper stops first, so the target no longer changes while blocked readers are freed.
    stop = true;
    swapper.join();
    // Waiting on a std::async future never ends while its reader is stuck. A non-blocking open for
    // writing succeeds only while a reader holds the FIFO open, and opening then closing it lets
    // that reader finish. This repeats every 20 ms until the reads return.
    while (reading.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        // Release a reader stuck in open() so the test can end and report.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    EXPECT_TRUE(finished) << "a read blocked on the FIFO swapped in after the check";
}

// The adapter's file swapped in place again and again, between a signal and a FIFO: a read
// never waits on the FIFO, whatever moment the swap falls on, and the signal still reads.
TEST_F(SignalFileTest, AFileSwappedForAFifoWhileReadingNeverBlocks) {
    // This is the same race with other mechanics. The swap name is unlinked before each link, so a
    // leftover from a failed rename never stalls the swapper. The reader also counts its
    // successful reads.
    const QByteArray target = path(QStringLiteral("chosen.zixlive")).toLocal8Bit();
    const QByteArray fifo = path(QStringLiteral("kept.fifo")).toLocal8Bit();
    const QByteArray signal = path(QStringLiteral("kept.signal")).toLocal8Bit();
    const QByteArray swap = path(QStringLiteral("swap")).toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    write(QStringLiteral("kept.signal"), fixtureSignal().encode());

    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        for (int round = 0; !stop; ++round) {
            // Hard links keep both originals reachable, so a blocked reader could be freed.
            const QByteArray& source = round % 2 ? fifo : signal;
            ::unlink(swap.constData());
            if (::link(source.constData(), swap.constData()) == 0) {
                ::rename(swap.constData(), target.constData());
            }
        }
    });
    // 20000 reads within 60 seconds. The count of reads that returned a value must be above zero,
    // so the signal still reads while the FIFO comes and goes.
    auto reads = std::async(std::launch::async, [&] {
        int read = 0;
        for (int i = 0; i < 20000; ++i) {
            read += readSignalFile(QString::fromLocal8Bit(target), fixtureScope(), 10000)
                            .has_value();
        }
        return read;
    });
    const bool finished = reads.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    stop = true;
    swapper.join();
    if (!finished) {
        // A reader stuck on the FIFO: a writer that comes and goes lets it end.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
    }
    ASSERT_TRUE(finished) << "a read blocked on the FIFO";
    EXPECT_GT(reads.get(), 0);
}

TEST_F(SignalFileTest, TemplateIsSortedIndentedAndNeverASignal) {
    // The template is written under its standard file name, to show that the name alone doesn't
    // make it readable.
    const QString file = path(QString::fromLatin1(kSignalTemplateFileName));
    ASSERT_TRUE(writeSignalTemplate(file, fixtureScope()).ok());
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray bytes = read.readAll();
    EXPECT_EQ(bytes, signalTemplate(fixtureScope()));

    // One member per line, keys of every object in sorted order.
    const char* order[] = {"\"audibleDeck\": null",
                           "\"observedAt\": 0",
                           "\"scope\": {",
                           "\"applicationId\": \"com.fixture\"",
                           "\"catalogKey\": \"revision\"",
                           "\"deckCount\": 2",
                           "\"eventId\": \"event\"",
                           "\"processId\": 456",
                           "\"processStarted\": \"456-start\"",
                           "\"source\": \"rekordbox\"",
                           "\"windowId\": \"123\"",
                           "\"version\": 1"};
    // Each member must be found after the one before it, which checks presence and order together.
    // The scope's members fall between "scope": { and "version", so nested keys are sorted too.
    qsizetype previous = -1;
    for (const char* member : order) {
        const qsizetype at = bytes.indexOf(member);
        ASSERT_GE(at, 0) << member;
        EXPECT_GT(at, previous) << member;
        previous = at;
    }
    // A compact one-line document would have far fewer line breaks than the 12 listed members
    // need.
    EXPECT_GE(bytes.count('\n'), 13);

    // The template decodes, holds exactly the scope, and is never accepted as a signal.
    const auto decoded = AudibleSignal::decode(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->scope, fixtureScope());
    EXPECT_FALSE(decoded->audibleDeck.has_value());
    EXPECT_EQ(decoded->observedAt, 0);
    // A clock of 0 equals the template's observedAt, so the refusal doesn't rest on staleness. The
    // template is refused under its own name, renamed with the signal extension, and decoded
    // straight from bytes.
    EXPECT_FALSE(readSignalFile(file, fixtureScope(), 0));
    const QString renamed = write(QStringLiteral("template.zixlive"), bytes);
    EXPECT_FALSE(readSignalFile(renamed, fixtureScope(), 0));
    EXPECT_FALSE(AudibleSignal::read(bytes, QStringLiteral("template.zixlive"), fixtureScope(), 0));
}

TEST_F(SignalFileTest, TemplateReplacesAnOldFileAndReportsFailure) {
    // The old file is longer than the template, so equal bytes afterwards show it was truncated
    // rather than overwritten at the front.
    const QString file = write(QStringLiteral("scope.json"), QByteArray(5000, 'x'));
    ASSERT_TRUE(writeSignalTemplate(file, fixtureScope()).ok());
    QFile read(file);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(read.readAll(), signalTemplate(fixtureScope()));

    // A parent directory that doesn't exist makes the write fail, and the result carries this
    // exact description.
    const auto failed =
            writeSignalTemplate(path(QStringLiteral("no-such-dir/scope.json")), fixtureScope());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().description, QStringLiteral("Export du modèle impossible."));
}

}  // namespace
}  // namespace zix
