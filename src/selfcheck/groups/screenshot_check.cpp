/*
 * Loads a deck screenshot from a path and runs readDeck on the first deck's title band against a
 * catalog holding only the reference track. It passes when the track and both counters are seen.
 * Each failure reports one FAIL line and returns false at once.
 */
#include "selfcheck/groups/screenshot_check.h"

#include "capture/reading/deck_reading.h"
#include "selfcheck/groups/reference_screenshot.h"

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

bool showsCounter(const std::vector<double>& clocks, double expected) {
    // A counter counts as shown within 0.2 seconds: 89.6 is met by any value between 89.4 and
    // 89.8, exclusive.
    return std::any_of(clocks.begin(), clocks.end(),
                       [expected](double value) { return std::abs(value - expected) < 0.2; });
}

}  // namespace

bool runScreenshotCheck(const QString& path, const CheckReporter& reporter,
                        TextRecognizer& recognizer) {
    // The first image of the file, its format told by its content.
    QImageReader reader(path);
    // The format comes from the bytes, so a file with a wrong extension still loads.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        reporter.fail(QStringLiteral("FAIL: screenshot could not be read"));
        return false;
    }

    const CatalogTrack track = referenceScreenshot::track();
    Result<DeckObservation> read = readDeck(image, referenceScreenshot::deckRegion,
                                            std::vector<CatalogTrack>{track}, false, recognizer);
    if (!read) {
        reporter.fail(QStringLiteral("FAIL: screenshot recognition"));
        return false;
    }
    const DeckObservation& observation = read.value();
    // Both counters must be present: the elapsed 89.6 and the remaining -200.4, each on its own.
    if (observation.track != track ||
        !showsCounter(observation.clocks, referenceScreenshot::elapsedSeconds) ||
        !showsCounter(observation.clocks, referenceScreenshot::remainingSeconds)) {
        reporter.fail(
                QStringLiteral("FAIL: Rekordbox screenshot title/artist/counters not "
                               "confirmed"));
        return false;
    }
    reporter.pass(
            QStringLiteral("PASS: Vision reads the supplied Rekordbox screenshot title, "
                           "artist and both counters locally."));
    return true;
}

}  // namespace zix
