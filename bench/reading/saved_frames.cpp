// Reads saved frames of a real DJ application and prints, per frame, what each deck gives
// with the automatic candidate layouts and with the regions found from the window's content:
//   saved_frames MANIFEST.json [--verbose] [--dump-lines DIR]
// The manifest: {"catalog": [{"id", "title", "artist"}...],
//                "frames": [{"image": "path", "decks": ["id of deck 1", ...], "followed": 1,
//                            "timeOfDay": "hh:mm"}...]}
// Image paths are relative to the manifest. A deck is right when the id read is the loaded
// one, wrong when another id is read.
#include "capture/reading/deck_reading.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "core/pixel_box.h"
#include "core/table_lines.h"
#include "profiles/content_layout.h"
#include "profiles/preflight.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

using namespace zix;

// Totals for one way of finding regions, summed over every readable frame. decks grows by the
// number of expected decks of each frame, and right and wrong count only decks where an id was
// read, so decks minus right minus wrong is the decks that read nothing.
struct Tally {
    int decks = 0;
    int right = 0;
    int wrong = 0;
    // Besides the right id, the followed deck must also have at least one counter in its
    // observation to count here.
    int framesRight = 0;  // the followed deck read right
};

// observations keeps one slot per region, in layout order, so index 0 is deck 1. ready holds deck
// numbers as readyDecks gives them; count() looks them up as deck + 1.
struct Reading {
    std::vector<DeckObservation> observations;
    std::set<int> ready;
};

// Reads each region of the layout in turn, then lets readyDecks judge the whole set of
// observations against the same layout.
Reading readLayout(const QImage& image, const DeckLayout& layout, const CatalogMatcher& matcher,
                   TextRecognizer& recognizer) {
    Reading reading;
    for (const Rect& region : layout) {
        const auto read = readDeck(image, region, matcher, false, recognizer);
        // A failed read still takes its slot as an empty observation, so later decks keep their
        // positions.
        reading.observations.push_back(read.ok() ? read.value() : DeckObservation{});
    }
    reading.ready = CalibrationAudit::readyDecks(reading.observations, layout);
    return reading;
}

// The automatic profile's choice: the first candidate on which the followed deck is ready,
// else the one with the most ready decks (followed deck worth 10).
Reading candidateReading(const QImage& image, int deckCount, int followed,
                         const CatalogMatcher& matcher, TextRecognizer& recognizer) {
    Reading best;
    // Starting below zero means the first candidate is always kept, even if no deck is ready on
    // it. If there are no candidates at all, the result is an empty Reading.
    int bestScore = -1;
    for (const DeckLayout& layout : CalibrationAudit::automaticCandidates(deckCount)) {
        Reading reading = readLayout(image, layout, matcher, recognizer);
        // For example, two ready decks including the followed one score 2 + 10 = 12, while three
        // ready decks without it score 3. A tie keeps the earlier candidate, because the test is
        // strictly greater.
        const int score =
                static_cast<int>(reading.ready.size()) + (reading.ready.count(followed) ? 10 : 0);
        if (score > bestScore) {
            bestScore = score;
            best = reading;
        }
        // The score is compared before this stop, so the candidate that ends the search can still
        // replace the best one.
        if (reading.ready.count(followed)) {
            break;
        }
    }
    return best;
}

// Prints one row per deck: ok, WRONG or -, then a star if the deck is ready, the id read and its
// counter count. It adds to the tally as it goes. The loop follows the expected decks, so a
// reading with fewer observations, or none, counts the missing decks as not read.
void count(const char* label, const Reading& reading, const QStringList& expected, int followed,
           Tally& tally) {
    std::printf("  %-10s", label);
    for (int deck = 0; deck < expected.size(); ++deck) {
        const DeckObservation observation = deck < static_cast<int>(reading.observations.size())
                                                    ? reading.observations[deck]
                                                    : DeckObservation{};
        const QString id = observation.track ? observation.track->id : QString();
        // An empty id is neither right nor wrong. Any non-empty id that differs from the expected
        // one counts as wrong.
        const bool right = !id.isEmpty() && id == expected[deck];
        const bool wrong = !id.isEmpty() && id != expected[deck];
        ++tally.decks;
        tally.right += right ? 1 : 0;
        tally.wrong += wrong ? 1 : 0;
        // followed is 1-based and deck is 0-based, hence deck + 1.
        if (deck + 1 == followed && right && !observation.clocks.empty()) {
            ++tally.framesRight;
        }
        std::printf(" | %d:%s%s %s (%zu counters)", deck + 1,
                    right   ? "ok"
                    : wrong ? "WRONG"
                            : "-",
                    reading.ready.count(deck + 1) ? "*" : "", qPrintable(id),
                    observation.clocks.size());
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // Only the manifest path is required. The flags are found anywhere among the arguments.
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: saved_frames MANIFEST.json [--verbose]\n");
        return 2;
    }
    QFile file(arguments[1]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(arguments[1]));
        return 2;
    }
    // A file that does not parse gives an empty object. Then there is no catalog and no frame, and
    // only the two summaries are printed, with zero frames.
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    // Image paths are resolved against the manifest's own folder, not the working directory.
    const QDir base = QFileInfo(arguments[1]).absoluteDir();
    std::vector<CatalogTrack> catalog;
    for (const QJsonValue& entry : manifest.value("catalog").toArray()) {
        const QJsonObject track = entry.toObject();
        catalog.push_back({track.value("id").toString(), track.value("title").toString(),
                           track.value("artist").toString()});
    }
    // One matcher over the whole catalog serves both the candidate layouts and the content
    // regions.
    const CatalogMatcher matcher(catalog);
    TesseractRecognizer recognizer;
    const bool verbose = arguments.contains("--verbose");

    Tally candidates;
    Tally content;
    int frames = 0;
    for (const QJsonValue& entry : manifest.value("frames").toArray()) {
        const QJsonObject frame = entry.toObject();
        const QString path = base.filePath(frame.value("image").toString());
        const QImage image(path);
        // An unreadable image is skipped before frames is incremented, so it is not in either
        // tally or in the frame count.
        if (image.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            continue;
        }
        QStringList expected;
        for (const QJsonValue& id : frame.value("decks").toArray()) {
            expected << id.toString();
        }
        const int deckCount = static_cast<int>(expected.size());
        // A missing or non-numeric followed value gives deck 1. The number is 1-based.
        const int followed = frame.value("followed").toInt(1);
        // A missing or malformed time gives an invalid QTime, which is passed on as no time at
        // all.
        const QTime timeOfDay =
                QTime::fromString(frame.value("timeOfDay").toString(), QStringLiteral("hh:mm"));
        ++frames;
        std::printf("%s (%dx%d, %d decks)\n", qPrintable(frame.value("image").toString()),
                    image.width(), image.height(), deckCount);

        count("candidates", candidateReading(image, deckCount, followed, matcher, recognizer),
              expected, followed, candidates);

        // Only the whole-window recognition is timed, not the candidate reading above or the
        // region search below.
        QElapsedTimer timer;
        timer.start();
        const auto whole = recognizer.recognize(image);
        const qint64 wholeMs = timer.elapsed();
        std::vector<OCRLine> lines;
        if (whole.ok()) {
            for (const TextObservation& observation : whole.value()) {
                // Each line keeps only the first candidate text and its confidence.
                lines.push_back({observation.candidates.front().text,
                                 observation.candidates.front().confidence, observation.box});
            }
        }
        // The dump is written only when a folder follows --dump-lines. Each frame writes a file
        // named after its image's base name, so two images with the same base name write the same
        // file. A file that cannot be opened is skipped without a message.
        if (const qsizetype at = arguments.indexOf("--dump-lines");
            at >= 0 && at + 1 < arguments.size()) {
            QJsonArray dumped;
            for (const OCRLine& line : lines) {
                dumped.append(QJsonObject{{"text", line.text},
                                          {"confidence", line.confidence},
                                          {"box", QJsonArray{line.box.x, line.box.y, line.box.width,
                                                             line.box.height}}});
            }
            const QDir folder(arguments[at + 1]);
            QFile out(folder.filePath(QFileInfo(path).completeBaseName() + ".lines.json"));
            if (out.open(QIODevice::WriteOnly)) {
                out.write(QJsonDocument(QJsonObject{{"width", image.width()},
                                                    {"height", image.height()},
                                                    {"lines", dumped}})
                                  .toJson(QJsonDocument::Indented));
            }
        }
        if (verbose) {
            // The returned flags line up with lines by index. A flagged line is printed with a T.
            const std::vector<bool> table = tableLines(lines, image.width(), image.height());
            for (size_t i = 0; i < lines.size(); ++i) {
                const PixelBox box =
                        PixelBox::fromNormalised(lines[i].box, image.width(), image.height());
                std::printf("    %s %.2f [%.0f,%.0f %.0fx%.0f] %s\n", table[i] ? "T" : " ",
                            lines[i].confidence, box.left, box.top, box.width(), box.height(),
                            qPrintable(lines[i].text));
            }
        }
        const auto layout = ContentLayout::fromWindowLines(
                lines, matcher, deckCount, image.width(), image.height(),
                timeOfDay.isValid() ? std::optional<QTime>(timeOfDay) : std::nullopt);
        // With no layout, the reading stays empty, so every deck of this frame counts as not read
        // in the content tally.
        Reading reading;
        if (layout) {
            reading = readLayout(image, *layout, matcher, recognizer);
            if (verbose) {
                for (const Rect& region : *layout) {
                    std::printf("    region [%.3f %.3f %.3f %.3f]\n", region.x, region.y,
                                region.width, region.height);
                }
            }
        }
        std::printf("  whole window read in %lld ms, %s\n", static_cast<long long>(wholeMs),
                    layout ? "regions found" : "no regions");
        count("content", reading, expected, followed, content);
    }
    // Both summaries divide by the same frame count, which covers only the images that could be
    // read.
    const auto summary = [&](const char* label, const Tally& tally) {
        std::printf(
                "%-10s followed deck right in %d of %d frames; decks right %d of %d, "
                "wrong ids %d\n",
                label, tally.framesRight, frames, tally.right, tally.decks, tally.wrong);
    };
    summary("candidates", candidates);
    summary("content", content);
    return 0;
}
