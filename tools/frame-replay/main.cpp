// Replays recorded DJ-window frames through the panel's own window choice, automatic profile,
// tick, reading and detection engine, and prints per configuration and followed deck what
// the profile installed, what each deck read and whether the loaded track was published.
//   frame-replay [--json] [--follow N] [--playing] [--check] [--trace] [--per-candidate] FOLDER...
//   frame-replay --profile-cost [--repeat N] [--follow N] [--playing] FOLDER...
//   frame-replay --window-lines FRAME.png
// A FOLDER holds frames.json and its frames, or such folders. --check also holds each folder
// to its expected.json ({"mustPass": [decks]}) and fails on any wrong id. --trace prints
// every published result and profile note, frame by frame, on standard error.
// --playing replays every run with the panel following the playing deck (its default
// choice) instead of the run's deck: after the press, a deck that plays must be published
// as playing with its own track (a deck already on air keeps the lead).
// --per-candidate replays with the automatic profile reading every candidate layout region
// by region instead of reading the whole window once for all of them.
// --profile-cost times the automatic profile on each follow run's last frame, both ways in
// turn (N times each, 5 by default), forced then unforced, and prints the medians of wall
// and CPU time and what each way installed.
// --window-lines prints the lines read over one whole frame as JSON (width, height, lines
// with text, confidence and box normalised to the frame, lower-left origin): the automatic
// profile's reading, kept as a test fixture.
#include "profile_cost.h"
#include "replay_report.h"
#include "replay_run.h"

#include "capture/tesseract/tesseract_recognizer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

using namespace zix::replay;

QStringList frameSetFolders(const QString& path) {
    if (QFileInfo::exists(QDir(path).filePath(QStringLiteral("frames.json")))) {
        return {path};
    }
    QStringList folders;
    for (const QFileInfo& entry :
         QDir(path).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFileInfo::exists(QDir(entry.filePath()).filePath(QStringLiteral("frames.json")))) {
            folders << entry.filePath();
        }
    }
    return folders;
}

void printLine(const QString& text) {
    std::fputs(text.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int printWindowLines(const QString& path) {
    const QImage frame(path);
    if (frame.isNull()) {
        std::fprintf(stderr, "frame-replay: cannot read %s\n", qPrintable(path));
        return 2;
    }
    zix::TesseractRecognizer recognizer;
    const auto observations = recognizer.recognize(frame);
    if (!observations) {
        std::fprintf(stderr, "frame-replay: %s\n", qPrintable(observations.error().description));
        return 2;
    }
    QJsonArray lines;
    for (const zix::TextObservation& observation : observations.value()) {
        if (observation.candidates.empty()) {
            continue;
        }
        const zix::Rect& box = observation.box;
        lines.append(QJsonObject{
                {"text", observation.candidates.front().text},
                {"confidence", observation.candidates.front().confidence},
                {"box", QJsonArray{box.x, box.y, box.width, box.height}},
        });
    }
    const QJsonObject window{
            {"width", frame.width()}, {"height", frame.height()}, {"lines", lines}};
    std::fputs(QJsonDocument(window).toJson(QJsonDocument::Indented).constData(), stdout);
    return 0;
}

int printProfileCosts(const QStringList& paths, int onlyFollow, int repeat, bool playing) {
    for (const QString& path : paths) {
        for (const QString& folder : frameSetFolders(path)) {
            const zix::Result<FrameSet> set = loadFrameSet(folder);
            if (!set) {
                std::fprintf(stderr, "frame-replay: %s\n", qPrintable(set.error().description));
                return 2;
            }
            for (const FollowRun& run : set.value().runs) {
                if (!onlyFollow || run.follow == onlyFollow) {
                    for (const bool forced : {true, false}) {
                        printLine(profileCostLine(
                                compareProfileCost(set.value(), run, repeat, forced, playing)));
                    }
                }
            }
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    if (arguments.size() == 2 && arguments.front() == QStringLiteral("--window-lines")) {
        return printWindowLines(arguments.back());
    }
    const bool json = arguments.removeAll(QStringLiteral("--json")) > 0;
    const bool check = arguments.removeAll(QStringLiteral("--check")) > 0;
    const bool trace = arguments.removeAll(QStringLiteral("--trace")) > 0;
    const bool perCandidate = arguments.removeAll(QStringLiteral("--per-candidate")) > 0;
    const bool profileCost = arguments.removeAll(QStringLiteral("--profile-cost")) > 0;
    const bool playing = arguments.removeAll(QStringLiteral("--playing")) > 0;
    // The number after an option; -1 when it is missing or not a number.
    const auto numberAfter = [&arguments](const QString& option, int absent) {
        const qsizetype at = arguments.indexOf(option);
        if (at < 0) {
            return absent;
        }
        bool ok = false;
        const int value = at + 1 < arguments.size() ? arguments[at + 1].toInt(&ok) : 0;
        arguments.remove(at, std::min<qsizetype>(2, arguments.size() - at));
        return ok ? value : -1;
    };
    const int onlyFollow = numberAfter(QStringLiteral("--follow"), 0);
    const int repeat = numberAfter(QStringLiteral("--repeat"), 5);
    if (arguments.isEmpty() || onlyFollow < 0 || repeat < 1 ||
        std::any_of(arguments.begin(), arguments.end(),
                    [](const QString& a) { return a.startsWith(QStringLiteral("--")); })) {
        std::fputs(
                "usage: frame-replay [--json] [--follow N] [--playing] [--check] [--trace] "
                "[--per-candidate] FOLDER...\n"
                "       frame-replay --profile-cost [--repeat N] [--follow N] [--playing] "
                "FOLDER...\n",
                stderr);
        return 2;
    }
    if (profileCost) {
        return printProfileCosts(arguments, onlyFollow, repeat, playing);
    }

    std::vector<ReplayOutcome> outcomes;
    int failedChecks = 0;
    if (!json) {
        printLine(tableHeader());
    }
    for (const QString& path : arguments) {
        const QStringList folders = frameSetFolders(path);
        if (folders.isEmpty()) {
            std::fprintf(stderr, "frame-replay: no frames.json in %s\n", qPrintable(path));
            return 2;
        }
        for (const QString& folder : folders) {
            const zix::Result<FrameSet> set = loadFrameSet(folder);
            if (!set) {
                std::fprintf(stderr, "frame-replay: %s\n", qPrintable(set.error().description));
                return 2;
            }
            const std::set<int> mustPass = check ? expectedPasses(folder) : std::set<int>{};
            for (const FollowRun& run : set.value().runs) {
                if (onlyFollow && run.follow != onlyFollow) {
                    continue;
                }
                if (trace) {
                    std::fprintf(stderr, "%s, deck %d %s:\n", qPrintable(set.value().name),
                                 run.follow,
                                 playing ? "played, the playing deck followed" : "followed");
                }
                const ReplayOutcome outcome =
                        replayRun(set.value(), run, trace, !perCandidate, playing);
                printLine(json ? QString::fromUtf8(QJsonDocument(outcomeJson(outcome))
                                                           .toJson(QJsonDocument::Compact))
                               : tableRow(outcome));
                if (check && (!outcome.wrongIds.empty() || !outcome.error.isEmpty() ||
                              (mustPass.count(run.follow) && !outcome.passed()))) {
                    ++failedChecks;
                    std::fprintf(stderr, "frame-replay: %s deck %d does not hold\n",
                                 qPrintable(outcome.configuration), run.follow);
                }
                outcomes.push_back(outcome);
            }
        }
    }
    if (!json) {
        printLine(QString());
        printLine(summaryLine(outcomes));
    }
    return failedChecks == 0 ? 0 : 1;
}
