/*
 * Runs the text-recognition self-check on images it draws itself. A painter renders decks from
 * known catalog tracks, and readDeck crops a region and reads it through the supplied recogniser
 * into a DeckObservation. The observations are compared with what was drawn, then fed to
 * DetectionEngine. runVisionTests runs three stages in order, single deck, presentation suffix and
 * four decks, and && stops at the first stage that returns false. Each stage writes one FAIL or
 * one PASS line through the reporter. visionCatalog is the shared fixture: its order ties track k
 * to deck k+1 and fixes which track each stage uses.
 */
#include "selfcheck/groups/vision_checks.h"

#include "capture/reading/deck_reading.h"
#include "core/catalog_matcher.h"
#include "core/detection.h"
#include "profiles/dj_software.h"
#include "profiles/preflight.h"

#include <QLocale>
#include <QStringList>

#include <set>

namespace zix {

namespace {

const QString kSingleDeckPass = QStringLiteral(
        "PASS: local Vision OCR detects canonical title, artist, clock progress and MASTER on "
        "synthetic deck images.");
const QString kSuffixPass = QStringLiteral(
        "PASS: a decorated title with a Lyrics suffix matches the Queen track despite the "
        "uploader credit, and the remix remains distinct.");
const QString kSuffixFail = QStringLiteral(
        "FAIL: the presentation suffix must match the Queen track without conflating remixes");
const QString kFourDeckPass = QStringLiteral(
        "PASS: local Vision recognises four synthetic deck regions, combined/separate metadata "
        "and millisecond elapsed/remaining counters.");

// The whole image as one region, used for every single-deck read.
const Rect kWholeImage{0, 0, 1, 1};

// Deck 1 top left, deck 2 top right, deck 3 bottom left, deck 4 bottom right.
const DeckLayout kFourDeckRegions = {Rect{0, 0.5, 0.5, 0.5}, Rect{0.5, 0.5, 0.5, 0.5},
                                     Rect{0, 0, 0.5, 0.5}, Rect{0.5, 0, 0.5, 0.5}};

// ---- Single deck

bool singleDeck(const CheckReporter& reporter, TextRecognizer& recognizer,
                const DeckPainter& painter) {
    // The catalog given to readDeck holds only the drawn track, so any match can only be that
    // track.
    const CatalogTrack track = visionCatalog().front();
    const std::vector<CatalogTrack> catalog = {track};
    // Three frames 1.2 seconds apart. The engine later receives times 0, 1.2 and 2.4, so the drawn
    // clock advances exactly as fast as the timestamps.
    const QStringList counters = {QStringLiteral("00:30.0"), QStringLiteral("00:31.2"),
                                  QStringLiteral("00:32.4")};

    std::vector<QImage> images;
    for (const QString& counter : counters) {
        // Each frame sets the last DeckDrawing field, and the first reading must report master.
        // The four-deck frames clear that field and expect no master.
        images.push_back(
                painter.deck(DeckDrawing{track.title, track.artist, false, counter, true}));
        // A null image is reported as an environment fault, not as a check failure, and the group
        // stops there.
        if (images.back().isNull()) {
            reporter.fail(drawingSurfaceFault);
            return false;
        }
    }
    std::vector<DeckObservation> observations;
    for (const QImage& image : images) {
        Result<DeckObservation> read = readDeck(image, kWholeImage, catalog, true, recognizer);
        if (!read) {
            reporter.fail(QStringLiteral("FAIL: local Vision fixture"));
            return false;
        }
        observations.push_back(read.value());
    }

    const DeckObservation& first = observations[0];
    // Track and master are judged on frame 0 only, and a single clock each on frames 0 and 1:
    // "00:30.0" must read as 30.0 and "00:31.2" as 31.2. The third frame only feeds the engine.
    if (first.track != track || first.clocks != std::vector<double>{30.0} || !first.master ||
        observations[1].clocks != std::vector<double>{31.2}) {
        reporter.fail(QStringLiteral("FAIL: OCR fixture metadata/time/MASTER confirmation"));
        return false;
    }

    // One engine sees the three observations in turn under FollowMode::master. Only the result
    // after the last update is kept, and it must name the drawn track.
    DetectionEngine engine;
    DetectionResult result;
    for (size_t i = 0; i < observations.size(); ++i) {
        result = engine.update({observations[i]}, FollowMode::master, 1.2 * static_cast<double>(i));
    }
    if (result.trackId != track.id) {
        reporter.fail(QStringLiteral("FAIL: OCR playback confirmation"));
        return false;
    }
    reporter.pass(kSingleDeckPass);
    return true;
}

// ---- Presentation suffix

// A video title as an uploader writes it, and the uploader's channel beneath it.
std::vector<OCRLine> uploadedVideo(const QString& bracketed) {
    // Uses the second catalog track. The title line is the uppercased artist, " - ", the title and
    // the bracketed word, e.g. "QUEEN - Bohemian Rhapsody (Lyrics)". A second line holds the
    // channel name with its own box.
    const CatalogTrack& track = visionCatalog()[1];
    return {OCRLine{track.artist.toUpper() + QStringLiteral(" - ") + track.title +
                            QStringLiteral(" (") + bracketed + QStringLiteral(")"),
                    0.99f,
                    {0.04, 0.6, 0.9, 0.12}},
            OCRLine{QStringLiteral("Classic Rock Vault"), 0.99f, {0.04, 0.4, 0.4, 0.1}}};
}

bool presentationSuffix(const CheckReporter& reporter) {
    const std::vector<CatalogTrack>& catalog = visionCatalog();
    // With "Lyrics" the title must match catalog[1]. With "Remix" it must match nothing at all,
    // not even that track, so the bracketed word decides which recording is meant.
    const bool decoratedMatches =
            matchingTrack(uploadedVideo(QStringLiteral("Lyrics")), catalog) == catalog[1];
    const bool remixDistinct = !matchingTrack(uploadedVideo(QStringLiteral("Remix")), catalog);
    if (!decoratedMatches || !remixDistinct) {
        reporter.fail(kSuffixFail);
        return false;
    }
    reporter.pass(kSuffixPass);
    return true;
}

// ---- Four decks

QString counterText(int frame) {
    // Both values use three decimals, zero-padded to six characters; elapsed rises and remaining
    // falls by 1.2 per frame. Frame 0 gives "00:30.125 / -04:15.875" and frame 2 gives "00:32.525
    // / -04:13.475".
    return QString::asprintf("00:%06.3f / -04:%06.3f", 30.125 + 1.2 * frame, 15.875 - 1.2 * frame);
}

// Deck k draws catalog track k. All four show the same counter text, with the last field cleared.
std::array<DeckDrawing, 4> fourDecks(int frame) {
    const std::vector<CatalogTrack>& catalog = visionCatalog();
    std::array<DeckDrawing, 4> decks;
    for (size_t k = 0; k < decks.size(); ++k) {
        // Decks 2 and 4 show "artist - title" on one line.
        decks[k] = DeckDrawing{catalog[k].title, catalog[k].artist, k % 2 == 1, counterText(frame),
                               false};
    }
    return decks;
}

// Builds the detail for the FAIL line: each deck as its track id, or "nil" when unmatched,
// followed by its clocks in brackets. Shortest formatting writes 30.125 as read, without padding
// zeros.
QString describe(const std::vector<DeckObservation>& observations) {
    QStringList decks;
    for (const DeckObservation& observation : observations) {
        QStringList clocks;
        for (double clock : observation.clocks) {
            clocks << QString::number(clock, 'g', QLocale::FloatingPointShortest);
        }
        decks << (observation.track ? observation.track->id : QStringLiteral("nil")) +
                         QStringLiteral(" [") + clocks.join(QStringLiteral(", ")) +
                         QStringLiteral("]");
    }
    return decks.join(QStringLiteral(", "));
}

// Deck k must read as catalog track k, with exactly two clocks (elapsed and remaining) and no
// master. Then CalibrationAudit must report all four regions as ready.
bool fourDecksReadAsDrawn(const std::vector<DeckObservation>& observations) {
    const std::vector<CatalogTrack>& catalog = visionCatalog();
    for (size_t k = 0; k < observations.size(); ++k) {
        const DeckObservation& observation = observations[k];
        if (observation.track != catalog[k] || observation.clocks.size() != 2 ||
            observation.master) {
            return false;
        }
    }
    return CalibrationAudit::readyDecks(observations, kFourDeckRegions) ==
           std::set<int>{1, 2, 3, 4};
}

bool fourDeckFrames(const CheckReporter& reporter, TextRecognizer& recognizer,
                    const DeckPainter& painter) {
    // One matcher over the whole catalog serves all four crops, whereas the single deck is given a
    // one-track list.
    const CatalogMatcher matcher(visionCatalog());
    const QString fourthId = visionCatalog()[3].id;
    // One engine per software profile, each kept across all three frames so that it sees the clock
    // advance. Each update passes that profile's name.
    std::vector<DetectionEngine> engines(allSoftware().size());

    // Frames are stamped 0, 1.2 and 2.4, matching the 1.2-second step in counterText.
    for (int frame = 0; frame < 3; ++frame) {
        const QImage canvas = painter.fourDecks(fourDecks(frame));
        if (canvas.isNull()) {
            reporter.fail(drawingSurfaceFault);
            return false;
        }
        std::vector<DeckObservation> observations;
        for (const Rect& region : kFourDeckRegions) {
            // Passes false where the single deck passes true, matching the cleared last field of
            // the four-deck drawings.
            Result<DeckObservation> read = readDeck(canvas, region, matcher, false, recognizer);
            if (!read) {
                reporter.fail(QStringLiteral("FAIL: four-deck Vision fixture"));
                return false;
            }
            observations.push_back(read.value());
        }
        if (!fourDecksReadAsDrawn(observations)) {
            reporter.fail(QStringLiteral("FAIL: four-deck Vision crops / preflight / mixed "
                                         "metadata / millisecond clocks: ") +
                          describe(observations));
            return false;
        }
        for (size_t s = 0; s < engines.size(); ++s) {
            const DetectionResult result = engines[s].update(observations, FollowMode::deck4,
                                                             1.2 * frame, name(allSoftware()[s]));
            // Only the third frame's results are judged: every profile's engine must then report
            // deck 4 and the fourth track. Results from earlier frames are not checked.
            if (frame == 2 && (result.deck != 4 || result.trackId != fourthId)) {
                reporter.fail(
                        QStringLiteral("FAIL: fourth deck recognition across software "
                                       "profiles"));
                return false;
            }
        }
    }
    reporter.pass(kFourDeckPass);
    return true;
}

}  // namespace

// Built once, on the first call. Index 0 is the single-deck track, index 1 the suffix track, and
// indices 0 to 3 are decks 1 to 4.
const std::vector<CatalogTrack>& visionCatalog() {
    static const std::vector<CatalogTrack> catalog = {
            {QStringLiteral("daft"), QStringLiteral("One More Time"), QStringLiteral("Daft Punk")},
            {QStringLiteral("queen"), QStringLiteral("Bohemian Rhapsody"), QStringLiteral("Queen")},
            {QStringLiteral("stromae"), QStringLiteral("Alors on danse"),
             QStringLiteral("Stromae")},
            {QStringLiteral("dassin"), QStringLiteral("Les Champs-Élysées"),
             QStringLiteral("Joe Dassin")},
    };
    return catalog;
}

// Short-circuits, so after a failing stage its FAIL line is the last line the group writes.
bool runVisionTests(const CheckReporter& reporter, TextRecognizer& recognizer,
                    const DeckPainter& painter) {
    return singleDeck(reporter, recognizer, painter) && presentationSuffix(reporter) &&
           fourDeckFrames(reporter, recognizer, painter);
}

}  // namespace zix
