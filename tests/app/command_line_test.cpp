/*
 * Tests the command-line parser and the built program's behaviour at the process level.
 * parseCommandLine turns arguments into chosen options, a request (panel, help or version) and an
 * optional error message; the tests cover both "--opt value" and "--opt=value", the exact accepted
 * values, Qt's own options passed through with their values, and the error text format. The later
 * tests start the real executable with a controlled environment and check exit codes, stdout and
 * stderr. The last test watches the program restart itself under the same process id through
 * /proc.
 */
#include "app/command_line.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace zix {
namespace {

// With no arguments no choice is set; each choice is optional, so an unset value can be told apart
// from a default.
TEST(CommandLine, SelectsSoftwareAndDeckCount) {
    const ParsedCommandLine plain = parseCommandLine({});
    EXPECT_FALSE(plain.error);
    EXPECT_FALSE(plain.choices.software);
    EXPECT_FALSE(plain.choices.deckCount);

    // Qt's "-platform offscreen" pair is skipped before the program's own options are read.
    const ParsedCommandLine both =
            parseCommandLine({"-platform", "offscreen", "--software", "mixxx", "--decks", "4"});
    EXPECT_FALSE(both.error);
    EXPECT_EQ(both.choices.software, DJSoftware::mixxx);
    EXPECT_EQ(both.choices.deckCount, 4);

    // The "--opt=value" form is accepted like the separate form.
    const ParsedCommandLine joined = parseCommandLine({"--software=other", "--decks=1"});
    EXPECT_FALSE(joined.error);
    EXPECT_EQ(joined.choices.software, DJSoftware::other);
    EXPECT_EQ(joined.choices.deckCount, 1);

    // Follow values are deck numbers 1 to 4, "master" or "playing"; "--decks 4" comes first in the
    // deck-4 case, so that case parses with four decks set.
    EXPECT_EQ(parseCommandLine({"--follow", "2"}).choices.followed, FollowMode::deck2);
    EXPECT_EQ(parseCommandLine({"--follow=master"}).choices.followed, FollowMode::master);
    EXPECT_EQ(parseCommandLine({"--follow", "playing"}).choices.followed, FollowMode::playing);
    EXPECT_EQ(parseCommandLine({"--follow=playing"}).choices.followed, FollowMode::playing);
    EXPECT_EQ(parseCommandLine({"--decks", "4", "--follow", "4"}).choices.followed,
              FollowMode::deck4);
    // The capture backend is unset unless --capture is given.
    EXPECT_FALSE(joined.choices.capture);

    EXPECT_EQ(parseCommandLine({"--capture", "portal"}).choices.capture, CaptureBackend::portal);
    EXPECT_EQ(parseCommandLine({"--capture=x11", "--decks", "2"}).choices.capture,
              CaptureBackend::x11);
}

TEST(CommandLine, RefusesUnknownValuesNamingTheAcceptedOnes) {
    // Values are matched exactly. Case differs ("Master", "X11"), a leading zero or sign ("02",
    // "+3") and out-of-range numbers are refused. So is an option with no value, whether the value
    // is missing or empty after "=".
    const std::vector<QStringList> bad = {{"--software", "Rekordbox"},
                                          {"--software", "traktor3"},
                                          {"--software"},
                                          {"--decks", "0"},
                                          {"--decks", "5"},
                                          {"--decks", "two"},
                                          {"--decks", "02"},
                                          {"--decks=+3"},
                                          {"--decks"},
                                          {"--follow", "0"},
                                          {"--follow", "Master"},
                                          {"--follow", "5"},
                                          {"--follow", "Playing"},
                                          {"--follow=lecture"},
                                          {"--follow"},
                                          {"--capture", "wayland"},
                                          {"--capture", "X11"},
                                          {"--capture="},
                                          {"--capture"}};
    for (const QStringList& arguments : bad) {
        const ParsedCommandLine parsed = parseCommandLine(arguments);
        ASSERT_TRUE(parsed.error) << arguments.join(' ').toStdString();
        const QString option = arguments.front();
        // The expected list depends on the option, so each refusal can be checked to name every
        // value that option accepts, in order.
        const QString accepted =
                option.startsWith("--software")
                        ? "rekordbox, serato, virtualdj, traktor, djay, mixxx, djuced, other"
                : option.startsWith("--follow")  ? "1, 2, 3, 4, master, playing"
                : option.startsWith("--capture") ? "x11, portal"
                                                 : "1, 2, 3, 4";
        // Only containment is checked, so the message may add text around the list.
        EXPECT_TRUE(parsed.error->contains(accepted)) << parsed.error->toStdString();
    }
}

// --help and --version end parsing early, so later arguments, even invalid ones like "--decks 9",
// raise no error.
TEST(CommandLine, HelpAndVersionWinOverTheRest) {
    const std::vector<std::pair<QStringList, CommandLineRequest>> cases = {
            {{"--help"}, CommandLineRequest::showHelp},
            {{"-h"}, CommandLineRequest::showHelp},
            {{"--software", "mixxx", "--help", "--decks", "9"}, CommandLineRequest::showHelp},
            {{"--version"}, CommandLineRequest::showVersion},
            {{"-platform", "offscreen", "--version"}, CommandLineRequest::showVersion},
            {{"--software", "serato"}, CommandLineRequest::startPanel}};
    for (const auto& [arguments, request] : cases) {
        const ParsedCommandLine parsed = parseCommandLine(arguments);
        EXPECT_FALSE(parsed.error) << arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.request, request) << arguments.join(' ').toStdString();
    }
}

// Qt's own options are accepted together with their values, in either one-dash or two-dash form,
// and mixed freely with the program's own options.
TEST(CommandLine, LeavesTheToolkitsOptionsAndRefusesOthers) {
    const std::vector<QStringList> accepted = {
            {"-platform", "offscreen", "--decks", "2"},
            {"--platform", "xcb"},
            {"-style", "Fusion", "-reverse", "-geometry", "300x600+0+0"},
            {"-display", ":3", "--software=mixxx"},
            // The web engine's switches come after its separator.
            {"--webEngineArgs", "--remote-debugging-port=9222", "--unknown-to-us"},
            // A screenshot switch without its path opens the panel.
            {"--decks", "3", "--test-rekordbox-screenshot"}};
    // Each of these must parse cleanly and start the panel; on failure the message printed is the
    // parser's error text.
    for (const QStringList& arguments : accepted) {
        const ParsedCommandLine parsed = parseCommandLine(arguments);
        EXPECT_FALSE(parsed.error) << arguments.join(' ').toStdString() << ": "
                                   << parsed.error.value_or(QString()).toStdString();
        EXPECT_EQ(parsed.request, CommandLineRequest::startPanel);
    }
    // The token after -platform is consumed as Qt's value even though it looks like an option; the
    // second --decks then reads 4.
    EXPECT_EQ(parseCommandLine({"-platform", "--decks", "--decks", "4"}).choices.deckCount, 4)
            << "the value after -platform is Qt's, even when it looks like an option";

    // Unknown options, bare words, near-miss names and names with different capitals are refused,
    // each naming the offending token.
    const std::vector<std::pair<QStringList, QString>> refused = {
            {{"--frobnicate"}, "--frobnicate"},
            {{"--decks", "2", "-x"}, "-x"},
            {{"stray"}, "stray"},
            {{"--helpme"}, "--helpme"},
            {{"--self-tests"}, "--self-tests"},
            {{"--software", "mixxx", "--Decks", "2"}, "--Decks"}};
    for (const auto& [arguments, culprit] : refused) {
        const ParsedCommandLine parsed = parseCommandLine(arguments);
        ASSERT_TRUE(parsed.error) << arguments.join(' ').toStdString();
        // The offending token appears between French guillemets with their spaces.
        EXPECT_TRUE(parsed.error->contains("« " + culprit + " »")) << parsed.error->toStdString();
        // Every refusal ends with the usage line, so the user sees how to call the program.
        EXPECT_TRUE(parsed.error->endsWith(usageLine())) << parsed.error->toStdString();
    }
}

// The help starts with the usage line, mentions every option and two of the software names, and
// keeps each line to at most 100 characters.
TEST(CommandLine, HelpNamesEveryOptionAndStartsWithTheUsageLine) {
    const QString help = helpText();
    EXPECT_TRUE(help.startsWith(usageLine() + "\n"));
    for (const char* option : {"--software", "--decks", "--follow", "--capture", "--help",
                               "--version", "--core-self-test", "--self-test",
                               "--test-rekordbox-screenshot", "rekordbox", "djuced"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << option;
    }
    for (const QString& line : help.split('\n')) {
        EXPECT_LE(line.size(), 100) << line.toStdString();
    }
}

// Runs git in the source folder; nothing when git or the checkout is not there.
std::optional<QString> git(const QStringList& arguments) {
    // Runs git with -C on the source folder, so the result does not depend on the test's working
    // directory.
    QProcess git;
    git.start("git", QStringList{"-C", ZIX_SOURCE_DIR_FOR_TESTS} + arguments);
    // A timeout, a crash or a non-zero exit all give nullopt, so callers can skip git-dependent
    // checks.
    if (!git.waitForFinished(10000) || git.exitStatus() != QProcess::NormalExit ||
        git.exitCode() != 0) {
        return std::nullopt;
    }
    // Output is read as Latin-1 and trimmed, which is enough for hashes and short answers.
    return QString::fromLatin1(git.readAllStandardOutput()).trimmed();
}

// The result of one program run; status stays -1 when the run timed out or did not exit normally.
struct ProgramRun {
    int status = -1;
    QString output;
    QString error;
};

// Starts the built executable without a display and collects its exit code and both output
// streams.
ProgramRun runProgram(const QStringList& arguments) {
    QProcess program;
    // No display: --help and --version must answer without one.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing both variables means no display platform is chosen, so help and version must be
    // printed before any GUI is set up.
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZIX_SIDEKARE_PATH), arguments);
    // A run that takes over 20 seconds or crashes is killed and reaped, and reported as the
    // default ProgramRun.
    if (!program.waitForFinished(20000) || program.exitStatus() != QProcess::NormalExit) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
            QString::fromUtf8(program.readAllStandardError())};
}

TEST(CommandLine, ProgramPrintsHelpAndVersion) {
    const ProgramRun help = runProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    // The printed help must match helpText() exactly, and nothing may go to stderr.
    EXPECT_EQ(help.output, helpText());
    EXPECT_TRUE(help.error.isEmpty()) << help.error.toStdString();

    const ProgramRun version = runProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.error.isEmpty()) << version.error.toStdString();
    const QString expected = QStringLiteral("zix-sidekare ") + ZIX_PROJECT_VERSION_FOR_TESTS;
    // The version line is either the bare name and version, or followed by " (" and build details.
    EXPECT_TRUE(version.output == expected + "\n" || version.output.startsWith(expected + " ("))
            << version.output.toStdString();
    // Exactly one line, ending in a newline.
    EXPECT_EQ(version.output.count('\n'), 1);
    // Built from this checkout, the version names one of its commits (the one checked out
    // when the program was built, so not necessarily today's HEAD), "+" when it had changes.
    if (git({"rev-parse", "HEAD"})) {
        // The build details hold a 12-digit lowercase hash, with "+" when the tree had changes;
        // this is checked only when git and the checkout are present.
        static const QRegularExpression shape(" \\(commit ([0-9a-f]{12})\\+?\\)\n$");
        const QRegularExpressionMatch match = shape.match(version.output);
        ASSERT_TRUE(match.hasMatch()) << version.output.toStdString();
        // cat-file -e exits 0 only if the hash names a commit in this repository; the "^{commit}"
        // suffix rejects other object types.
        EXPECT_TRUE(git({"cat-file", "-e", match.captured(1) + "^{commit}"}))
                << match.captured(1).toStdString();
    }
}

// An unknown option exits with status 2, prints nothing on stdout, and reports the token and the
// usage line on stderr.
TEST(CommandLine, ProgramExitsWith2OnAnUnknownOption) {
    const ProgramRun run = runProgram({"--frobnicate"});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.output.isEmpty());
    EXPECT_TRUE(run.error.contains("« --frobnicate »")) << run.error.toStdString();
    EXPECT_TRUE(run.error.contains(usageLine())) << run.error.toStdString();
}

TEST(CommandLine, ProgramExitsWith2OnAnUnknownValue) {
    QProcess program;
    // Started with the caller's environment, unlike runProgram; an invalid value must still be
    // reported before anything needs a display.
    program.start(QStringLiteral(ZIX_SIDEKARE_PATH), {"--decks", "9"});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_TRUE(error.contains("--decks")) << error.toStdString();
    EXPECT_TRUE(error.contains("1, 2, 3, 4")) << error.toStdString();
    EXPECT_TRUE(program.readAllStandardOutput().isEmpty());

    QProcess forced;
    forced.start(QStringLiteral(ZIX_SIDEKARE_PATH), {"--capture", "wayland"});
    ASSERT_TRUE(forced.waitForFinished(20000));
    EXPECT_EQ(forced.exitCode(), 2);
    // The message names both the refused value and the option.
    const QString refused = QString::fromLocal8Bit(forced.readAllStandardError());
    EXPECT_TRUE(refused.contains("valeur inconnue « wayland » pour --capture"))
            << refused.toStdString();
}

// Reads a /proc entry of the given process and returns empty bytes if it cannot be opened, for
// instance after the process has exited, so polling callers simply try again.
QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // Reading /proc ties this helper and its test to Linux.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// After restarting itself, the program keeps the same process id, the same process name and the
// same argv[0].
TEST(CommandLine, TheRestartedProgramKeepsItsName) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A temporary HOME and config folder keep the run away from the user's own settings.
    environment.remove("OMP_THREAD_LIMIT");  // so that it starts itself again
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZIX_SIDEKARE_PATH), {"--software", "mixxx"});
    ASSERT_TRUE(program.waitForStarted());
    // The id is read once at start; later checks read /proc for this same id, which shows the
    // restart kept the process.
    const qint64 pid = program.processId();

    // Started again: the same process, now with the thread limit in its environment.
    const auto restarted = [&] {
        // environ holds NUL-separated entries; the variable appears only after the restart, so its
        // presence marks that the restart happened.
        return procFile(pid, "environ").split('\0').contains("OMP_THREAD_LIMIT=1");
    };
    // qWaitFor polls while running the event loop, for up to 20 s for the restart and 10 s for the
    // name.
    ASSERT_TRUE(QTest::qWaitFor(restarted, 20000));
    // comm holds the process name followed by a newline, so the name must be unchanged after the
    // restart.
    EXPECT_TRUE(QTest::qWaitFor([&] { return procFile(pid, "comm") == "zix-sidekare\n"; }, 10000))
            << procFile(pid, "comm").toStdString();
    // cmdline is NUL-separated, so element 0 is argv[0], which must still be the executable's
    // path.
    EXPECT_EQ(procFile(pid, "cmdline").split('\0').value(0), QByteArray(ZIX_SIDEKARE_PATH));

    QProcess pgrep;
    // With -x, pgrep matches the whole process name exactly, so the program stays findable by its
    // name.
    pgrep.start("pgrep", {"-x", "zix-sidekare"});
    ASSERT_TRUE(pgrep.waitForFinished(10000));
    EXPECT_TRUE(pgrep.readAllStandardOutput().split('\n').contains(QByteArray::number(pid)));

    // Asks the program to stop, and kills it if it has not exited within 20 seconds, so no process
    // outlives the test.
    program.terminate();
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
    }
}

}  // namespace
}  // namespace zix
