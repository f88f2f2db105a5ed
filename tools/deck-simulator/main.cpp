// A DJ application's deck window for tests and demonstrations, driven from standard
// input by one JSON command a line.
#include "command_input.h"
#include "deck_layout.h"
#include "simulator_window.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTimer>

#include <unistd.h>
#include <cstdio>

using namespace zix::simulator;

namespace {

// Flushed at once so a driving process sees the message even when stderr is a pipe.
void complain(const QString& text) {
    std::fprintf(stderr, "deck-simulator: %s\n", qPrintable(text));
    std::fflush(stderr);
}

// Replies such as "ok …", "ready" and "frames N" go to stdout. They are flushed so a driver
// reading the pipe gets each one immediately, not when a buffer fills.
void say(const QString& text) {
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

// command.index() picks the entry, so this table must follow the order of Command's alternatives.
QString commandName(const Command& command) {
    static const char* names[] = {"load", "play", "pause", "seek", "master", "resize", "quit"};
    return QString::fromLatin1(names[command.index()]);
}

}  // namespace

int main(int argc, char** argv) {
    // The application name is also the window class, so it must be known before the
    // first window exists; read it before QApplication parses the rest.
    QString appName = QStringLiteral("DeckSimulator");
    // Stopping at argc - 2 keeps argv[i + 1] in range; the last --app-name wins. The arguments
    // stay in place, so the parser sees them again below.
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--app-name") == 0) {
            appName = QString::fromLocal8Bit(argv[i + 1]);
        }
    }
    QApplication::setApplicationName(appName);
    QApplication::setDesktopFileName(appName);
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "A DJ deck window driven by JSON lines on standard input: load, play, pause, "
            "seek, master, resize, quit."));
    parser.addHelpOption();
    const QCommandLineOption decksOption(QStringLiteral("decks"),
                                         QStringLiteral("Number of decks, 1 to 4."),
                                         QStringLiteral("N"), QStringLiteral("2"));
    // The default is the name already read, so the help shows the value in force.
    const QCommandLineOption nameOption(QStringLiteral("app-name"),
                                        QStringLiteral("Application name and window class."),
                                        QStringLiteral("NAME"), appName);
    const QCommandLineOption titleOption(QStringLiteral("title"), QStringLiteral("Window title."),
                                         QStringLiteral("TEXT"));
    const QCommandLineOption sizeOption(QStringLiteral("size"),
                                        QStringLiteral("Window size in pixels."),
                                        QStringLiteral("WxH"), QStringLiteral("1600x900"));
    const QCommandLineOption layoutOption(QStringLiteral("layout"),
                                          QStringLiteral("Deck layout: ") + deckLayoutNames(),
                                          QStringLiteral("NAME"), QStringLiteral("stacked"));
    const QCommandLineOption demoOption(
            QStringLiteral("demo"),
            QStringLiteral("Start with demo tracks (the default when standard input is a "
                           "terminal)."));
    const QCommandLineOption emptyOption(QStringLiteral("empty"),
                                         QStringLiteral("Start with empty decks."));
    const QCommandLineOption frameClockOption(
            QStringLiteral("frame-clock"),
            QStringLiteral("Print \"frames N\" every second, N the frames drawn so far: what "
                           "the window's redraw loses to other programs."));
    parser.addOptions({decksOption, nameOption, titleOption, sizeOption, layoutOption, demoOption,
                       emptyOption, frameClockOption});
    // Handles --help and unknown options by printing and exiting.
    parser.process(app);

    // toInt sets ok to false for text that is not a number; that and out-of-range counts exit with
    // status 2.
    bool ok = false;
    const int deckCount = parser.value(decksOption).toInt(&ok);
    if (!ok || deckCount < 1 || deckCount > 4) {
        complain(QStringLiteral("--decks must be 1, 2, 3 or 4"));
        return 2;
    }
    // Three or four digits each, so each side is 100 to 9999 pixels.
    const QRegularExpressionMatch sizeMatch =
            QRegularExpression(QStringLiteral("^(\\d{3,4})x(\\d{3,4})$"))
                    .match(parser.value(sizeOption));
    if (!sizeMatch.hasMatch()) {
        complain(QStringLiteral("--size must look like 1600x900"));
        return 2;
    }
    const std::optional<DeckLayout> layout = deckLayoutFromName(parser.value(layoutOption));
    if (!layout) {
        complain(QStringLiteral("--layout must be one of: ") + deckLayoutNames());
        return 2;
    }

    SimulatorWindow window(deckCount, *layout);
    window.setWindowTitle(parser.isSet(titleOption) ? parser.value(titleOption)
                                                    : appName + QStringLiteral(" — Decks"));
    window.resize(sizeMatch.captured(1).toInt(), sizeMatch.captured(2).toInt());
    // --demo always loads demo tracks, even with --empty. Otherwise a terminal on stdin gets demo
    // tracks unless --empty is given. Example: "deck-simulator < commands.jsonl" starts with empty
    // decks.
    const bool demo =
            parser.isSet(demoOption) || (!parser.isSet(emptyOption) && isatty(STDIN_FILENO));
    if (demo) {
        window.loadDemo();
    }

    CommandInput input;
    // With window as context, the lambda is disconnected if the window goes away. A line that
    // fails to parse is explained on stderr and gets no "ok"; a good one is applied, then
    // acknowledged by name.
    QObject::connect(&input, &CommandInput::lineReceived, &window,
                     [&window, deckCount](const QByteArray& line) {
                         const auto parsed = parseCommand(line, deckCount);
                         if (const QString* error = std::get_if<QString>(&parsed)) {
                             complain(QStringLiteral("ignored line: ") + *error);
                             return;
                         }
                         const Command& command = std::get<Command>(parsed);
                         window.apply(command);
                         say(QStringLiteral("ok ") + commandName(command));
                     });
    QObject::connect(&input, &CommandInput::lineTooLong, &window,
                     [] { complain(QStringLiteral("ignored a line longer than 1 MiB")); });
    // "ready" comes after the first paint, so a driver can wait for it before looking at the
    // window.
    QObject::connect(&window, &SimulatorWindow::firstPainted, &window,
                     [] { say(QStringLiteral("ready")); });
    QTimer frameClock;
    // Every 1000 ms, prints the running total of frames drawn.
    if (parser.isSet(frameClockOption)) {
        QObject::connect(&frameClock, &QTimer::timeout, &window,
                         [&window] { say(QStringLiteral("frames %1").arg(window.framesDrawn())); });
        frameClock.start(1000);
    }
    // The window, input and timer live on main's stack for as long as app.exec runs.
    window.show();
    return app.exec();
}
