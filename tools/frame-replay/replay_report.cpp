/*
 * Turns ReplayOutcome values into the tool's output. It builds a Markdown table header with one
 * row per run, a summary over all runs, and a JSON object per run. regionText and readingText
 * supply the short forms that the rows and the JSON share. expectedPasses reads a folder's
 * expected.json for the --check option.
 */
#include "replay_report.h"

#include "core/pixel_box.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace zix::replay {

namespace {

// Gives one decimal, for example 0.125 → "12.5".
QString percent(double fraction) {
    return QString::number(fraction * 100, 'f', 1);
}

}  // namespace

QString regionText(const Rect& region) {
    // With a 1×1 size the box's edges stay fractions of the window, which percent then scales to
    // percentages.
    const PixelBox box = PixelBox::fromNormalised(region, 1, 1);
    return QStringLiteral("%1–%2×%3–%4")
            .arg(percent(box.left), percent(box.right), percent(box.top), percent(box.bottom));
}

QString readingText(const DeckReading& reading) {
    // Prints the deck number, then the track id or an em dash when no track was read, then how
    // many counters were read.
    return QStringLiteral("%1 %2 ⏱%3")
            .arg(reading.deck)
            .arg(reading.track ? reading.track->id : QStringLiteral("—"))
            .arg(reading.counters.size());
}

QString tableHeader() {
    return QStringLiteral(
            "| Configuration | Deck | Profile | Regions (% of the window) | Deck reads | Playing "
            "| Play → playing | Wrong ids |\n|---|---|---|---|---|---|---|---|");
}

QString tableRow(const ReplayOutcome& outcome) {
    QStringList regions;
    // Regions are numbered from 1 in their order in the list, matching the deck numbers that
    // readDecks gives.
    for (size_t i = 0; i < outcome.regions.size(); ++i) {
        regions << QStringLiteral("%1: %2").arg(i + 1).arg(regionText(outcome.regions[i]));
    }
    QStringList reads;
    for (const DeckReading& reading : outcome.reads) {
        reads << readingText(reading);
    }
    QStringList ready;
    for (int deck : outcome.readyDecks) {
        ready << QString::number(deck);
    }
    // framesToPlaying is dereferenced together with playToPlaying because replayRun always sets
    // the two at the same time.
    const QString latency = outcome.playToPlaying ? QStringLiteral("%1 s (%2 frames)")
                                                            .arg(*outcome.playToPlaying, 0, 'f', 1)
                                                            .arg(*outcome.framesToPlaying)
                                                  : QStringLiteral("—");
    // An error takes precedence over the ready decks in the Profile column.
    const QString profile =
            outcome.error.isEmpty()
                    ? (ready.isEmpty() ? QStringLiteral("no deck ready")
                                       : QStringLiteral("ready ") + ready.join(QLatin1Char(',')))
                    : QStringLiteral("error: ") + outcome.error;
    const QStringList wrong(outcome.wrongIds.begin(), outcome.wrongIds.end());
    // The Deck column adds "(lecture)" when the playing deck was followed. A mark shows whether
    // play → playing was reached. Wrong ids show "0" when there are none.
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
            .arg(outcome.configuration)
            .arg(outcome.followsPlaying ? QStringLiteral("%1 (lecture)").arg(outcome.follow)
                                        : QString::number(outcome.follow))
            .arg(profile, regions.join(QStringLiteral("; ")), reads.join(QStringLiteral("; ")),
                 outcome.playToPlaying ? QStringLiteral("✓") : QStringLiteral("✗"), latency,
                 wrong.isEmpty() ? QStringLiteral("0") : wrong.join(QStringLiteral(", ")));
}

QString summaryLine(const std::vector<ReplayOutcome>& outcomes) {
    std::vector<double> latencies;
    int wrong = 0;
    int passed = 0;
    for (const ReplayOutcome& outcome : outcomes) {
        // Only runs that reached the awaited result have a latency, so R counts those runs.
        if (outcome.playToPlaying) {
            latencies.push_back(*outcome.playToPlaying);
        }
        wrong += static_cast<int>(outcome.wrongIds.size());
        passed += outcome.passed() ? 1 : 0;
    }
    QString median = QStringLiteral("—");
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        // For latencies 0.5, 1.0 and 2.0 the median is 1.0. With four values it is the mean of the
        // middle two.
        const size_t middle = latencies.size() / 2;
        const double value = latencies.size() % 2 ? latencies[middle]
                                                  : (latencies[middle - 1] + latencies[middle]) / 2;
        median = QStringLiteral("%1 s").arg(value, 0, 'f', 1);
    }
    return QStringLiteral(
                   "Right id as playing: %1 / %2 runs; wrong ids: %3; median play → playing: "
                   "%4\n%5 passed, %6 failed")
            .arg(latencies.size())
            .arg(outcomes.size())
            .arg(wrong)
            .arg(median)
            .arg(passed)
            .arg(static_cast<int>(outcomes.size()) - passed);
}

// Holds both the raw region rectangles and their texts. Each deckLines entry carries the
// recognised lines, with trackId only when a track was read. playToPlaying, framesToPlaying and
// error appear only when present.
QJsonObject outcomeJson(const ReplayOutcome& outcome) {
    QJsonArray regions;
    QJsonArray regionTexts;
    for (const Rect& region : outcome.regions) {
        regions.append(QJsonArray{region.x, region.y, region.width, region.height});
        regionTexts.append(regionText(region));
    }
    QJsonArray reads;
    QJsonArray readTexts;
    QJsonArray deckLines;
    for (const DeckReading& reading : outcome.reads) {
        QJsonArray counters;
        for (double value : reading.counters) {
            counters.append(value);
        }
        QJsonObject object{{"deck", reading.deck},
                           {"counters", counters},
                           {"lines", QJsonArray::fromStringList(reading.lines)}};
        if (reading.track) {
            object["trackId"] = reading.track->id;
        }
        deckLines.append(object);
        readTexts.append(readingText(reading));
    }
    QJsonArray ready;
    for (int deck : outcome.readyDecks) {
        ready.append(deck);
    }
    QJsonObject object{{"configuration", outcome.configuration},
                       {"follow", outcome.follow},
                       {"followsPlaying", outcome.followsPlaying},
                       {"expected", outcome.expectedId},
                       {"frames", outcome.frames},
                       {"readyDecks", ready},
                       {"regionRects", regions},
                       {"regions", regionTexts},
                       {"reads", readTexts},
                       {"deckLines", deckLines},
                       {"profileNotes", QJsonArray::fromStringList(outcome.profileNotes)},
                       {"wrongIds", QJsonArray::fromStringList(QStringList(
                                            outcome.wrongIds.begin(), outcome.wrongIds.end()))},
                       {"passed", outcome.passed()}};
    if (outcome.playToPlaying) {
        object["playToPlaying"] = *outcome.playToPlaying;
        object["framesToPlaying"] = *outcome.framesToPlaying;
    }
    if (!outcome.error.isEmpty()) {
        object["error"] = outcome.error;
    }
    return object;
}

// A missing or unreadable file, or JSON without a mustPass array, gives an empty set, so nothing
// is required to pass. An entry that is not an integer becomes deck 0 through toInt.
std::set<int> expectedPasses(const QString& folder) {
    QFile file(QDir(folder).filePath(QStringLiteral("expected.json")));
    std::set<int> decks;
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray mustPass =
                QJsonDocument::fromJson(file.readAll()).object().value("mustPass").toArray();
        for (const QJsonValue deck : mustPass) {
            decks.insert(deck.toInt());
        }
    }
    return decks;
}

}  // namespace zix::replay
