/*
 * Tests how process facts and desktop entries are read on Linux. startTicksFromStat takes the
 * start time, field 22 of a process stat line, counting from the name's last closing parenthesis.
 * processStartMs turns it into epoch milliseconds for a real pid. The desktop tests point the XDG
 * data variables at a temporary folder, write entry files, and query a DesktopEntryIndex by window
 * class, id or id suffix.
 */
#include "capture/windows/desktop_entries.h"
#include "capture/x11/process_info.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zix {
namespace {

// The name "(deck) (x) y)" holds parentheses and spaces, so counting must start after the last ")"
// to reach 987654. A line too short to hold field 22, a line without parentheses, and an empty
// line give nothing.
TEST(ProcessInfo, StartFieldSurvivesOddProcessNames) {
    const QByteArray tail =
            " S 1 1234 1234 0 -1 4194560 1207 0 0 0 12 3 0 0 20 0 1 0 987654 22052864 1024";
    EXPECT_EQ(startTicksFromStat("4321 (deck) (x) y)" + tail), 987654u);
    EXPECT_EQ(startTicksFromStat("4321 (plain)" + tail), 987654u);
    EXPECT_FALSE(startTicksFromStat("4321 (short) S 1 2 3"));
    EXPECT_FALSE(startTicksFromStat("no parenthesis at all"));
    EXPECT_FALSE(startTicksFromStat(""));
}

// Fifty repeated reads must equal the first, so the computed time does not drift between calls.
TEST(ProcessInfo, LaunchTimeIsStableAndOrdered) {
    const qint32 self = qint32(getpid());
    const std::optional<qint64> ours = processStartMs(self);
    ASSERT_TRUE(ours);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(*ours, now);
    EXPECT_GT(*ours, now - 3'600'000);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(processStartMs(self), ours);
    }

    // The child is started between `before` and the check, so its start must fall in that window,
    // widened by 50 ms each way.
    QProcess child;
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    child.start(QStringLiteral("sleep"), {QStringLiteral("5")});
    ASSERT_TRUE(child.waitForStarted());
    const std::optional<qint64> childStart = processStartMs(qint32(child.processId()));
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(childStart);
    // Clock ticks are 10 ms; allow for them and a loaded machine.
    EXPECT_GE(*childStart, before - 50);
    EXPECT_LE(*childStart, QDateTime::currentMSecsSinceEpoch() + 50);

    // Pid 0, a negative pid and the largest pid have no start time. A process that does not exist
    // has an empty name.
    EXPECT_FALSE(processStartMs(0));
    EXPECT_FALSE(processStartMs(-4));
    EXPECT_FALSE(processStartMs(std::numeric_limits<qint32>::max()));
    EXPECT_FALSE(processName(std::numeric_limits<qint32>::max()).size());
    EXPECT_FALSE(processName(self).isEmpty());
}

// Redirects XDG_DATA_HOME to root/home and XDG_DATA_DIRS to root/system plus a relative entry,
// then restores both after each test.
class DesktopEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        savedHome = qgetenv("XDG_DATA_HOME");
        savedDirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", (root.path() + "/home").toUtf8());
        qputenv("XDG_DATA_DIRS", (root.path() + "/system:relative/ignored").toUtf8());
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedHome);
        qputenv("XDG_DATA_DIRS", savedDirs);
    }
    // Creates any missing parent folders, such as applications/vendor, before writing.
    void write(const QString& relative, const QByteArray& text) {
        const QString path = root.path() + "/" + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QTemporaryDir root;
    QByteArray savedHome;
    QByteArray savedDirs;
};

// The entry in a vendor subfolder gets the id "vendor-serato", its folder joined with a hyphen. It
// is found by its StartupWMClass in different case, and its action section's Name is ignored. The
// reverse-domain entry is found by its whole id in lower case and by its last dotted part. A
// Type=Link entry is refused, a home entry with Hidden=true hides the system one of the same id,
// and "\s" decodes to a space.
TEST_F(DesktopEntriesTest, MatchesByWindowClassThenIdThenIdSuffix) {
    write("system/applications/org.mixxx.Mixxx.desktop",
          "[Desktop Entry]\nType=Application\nName=Mixxx\nExec=mixxx\n");
    write("system/applications/vendor/serato.desktop",
          "# comment\n[Desktop Entry]\nName=Serato DJ Pro\nType=Application\n"
          "StartupWMClass=SeratoDJ\n[Desktop Action New]\nName=Ignored\n");
    write("system/applications/helper.desktop",
          "[Desktop Entry]\nType=Link\nName=Not an app\nStartupWMClass=Helper\n");
    write("system/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\n");
    write("home/applications/gone.desktop",
          "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    write("system/applications/spaced.desktop",
          "[Desktop Entry]\nType=Application\nName=Deck\\sTool\n");

    DesktopEntryIndex index;
    const auto serato = index.find(QStringLiteral("seratodj"));
    ASSERT_TRUE(serato);
    EXPECT_EQ(serato->id, QStringLiteral("vendor-serato"));
    EXPECT_EQ(serato->name, QStringLiteral("Serato DJ Pro"));

    const auto byID = index.find(QStringLiteral("org.mixxx.mixxx"));
    ASSERT_TRUE(byID);
    EXPECT_EQ(byID->id, QStringLiteral("org.mixxx.Mixxx"));
    const auto bySuffix = index.find(QStringLiteral("Mixxx"));
    ASSERT_TRUE(bySuffix);
    EXPECT_EQ(bySuffix->name, QStringLiteral("Mixxx"));

    EXPECT_FALSE(index.find(QStringLiteral("Helper")));  // not an application
    EXPECT_FALSE(index.find(QStringLiteral("gone")));    // hidden by the user's own entry
    EXPECT_FALSE(index.find(QString()));
    EXPECT_EQ(index.find(QStringLiteral("spaced"))->name, QStringLiteral("Deck Tool"));

    // A new entry is seen without restarting (once the folder's time stamp moves on:
    // the kernel's file times advance in clock ticks).
    QThread::msleep(50);
    write("home/applications/fresh.desktop", "[Desktop Entry]\nType=Application\nName=Fresh\n");
    const auto fresh = index.find(QStringLiteral("fresh"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->name, QStringLiteral("Fresh"));
}

// The relative XDG_DATA_DIRS entry is dropped, and the home folder comes before the system one.
TEST_F(DesktopEntriesTest, OnlyAbsoluteFoldersAreSearched) {
    const QStringList directories = applicationDirectories();
    EXPECT_EQ(directories, (QStringList{root.path() + "/home/applications",
                                        root.path() + "/system/applications"}));
}

}  // namespace
}  // namespace zix
