// Checks the shortcuts of the changed-pixels reading against the recogniser on recorded
// frames of a real DJ application: every frame of each set, in time order and then over again
// (so that counter glyphs are met again), is read region by region through one memory per
// region and read whole; a frame whose counters or track differ between the two is printed.
//   glyph_check [--passes N] FOLDER...   (folders of frame-replay's frames.json)
// The regions are found from the first frame's content, as the automatic profile does.
#include "capture/reading/changed_pixels_reading.h"
#include "capture/reading/deck_reading.h"
#include "capture/tesseract/single_threaded_recognition.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "frame_set.h"
#include "profiles/content_layout.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <map>

using namespace zix;

namespace {

// Recognises the whole image once and keeps only the first candidate of each observation. A failed
// recognition yields an empty list, not an error, so the layout step below then finds no regions
// and the set is skipped.
std::vector<OCRLine> windowLines(const QImage& image, TextRecognizer& recognizer) {
    std::vector<OCRLine> lines;
    const auto whole = recognizer.recognize(image);
    if (whole.ok()) {
        for (const TextObservation& observation : whole.value()) {
            lines.push_back({observation.candidates.front().text,
                             observation.candidates.front().confidence, observation.box});
        }
    }
    return lines;
}

// The trailing return covers values outside the listed enumerators.
const char* nameOf(ReadingPath path) {
    switch (path) {
        case ReadingPath::full:
            return "whole";
        case ReadingPath::countersOnly:
            return "counter bands";
        case ReadingPath::counterBoxes:
            return "counter boxes";
        case ReadingPath::counterGlyphs:
            return "counter glyphs";
        case ReadingPath::unchanged:
            return "unchanged";
    }
    return "?";
}

QString described(const Result<DeckObservation>& read) {
    if (!read.ok()) {
        return read.error().description;
    }
    QStringList clocks;
    for (const double value : read.value().clocks) {
        clocks << QString::number(value, 'f', 2);
    }
    return (read.value().track ? read.value().track->id : QStringLiteral("no track")) +
           QStringLiteral(" [") + clocks.join(QLatin1Char(' ')) + QLatin1Char(']');
}

}  // namespace

int main(int argc, char** argv) {
    ensureSingleThreadedRecognition(argc, argv);
    // Set before the application is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // mid(1) drops the program name, so what remains is options and folders.
    QStringList arguments = application.arguments().mid(1);
    int passes = 3;
    // "--passes N" is removed so that only folders remain; an N below 1 or not a number becomes 1.
    // A trailing "--passes" with no value is left in the list and is taken as a folder.
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--passes"));
        at >= 0 && at + 1 < arguments.size()) {
        passes = std::max(1, arguments[at + 1].toInt());
        arguments.remove(at, 2);
    }
    TesseractRecognizer recognizer;
    int differing = 0;
    std::map<ReadingPath, int> paths;
    for (const QString& folder : arguments) {
        const auto set = replay::loadFrameSet(folder);
        // An unreadable or empty set ends the whole run with exit code 2, and later folders are
        // not read.
        if (!set.ok() || set.value().frames.empty()) {
            std::fprintf(stderr, "glyph_check: cannot read %s\n", qPrintable(folder));
            return 2;
        }
        const CatalogMatcher matcher(set.value().catalog);
        const QDir dir(folder);
        const QImage first(dir.filePath(set.value().frames.front().file));
        // The regions come from the first frame alone and are kept for every later frame and pass.
        const auto layout = ContentLayout::fromWindowLines(windowLines(first, recognizer), matcher,
                                                           set.value().decks, first.width(),
                                                           first.height(), std::nullopt);
        if (!layout) {
            std::printf("%s: no regions found, skipped\n", qPrintable(set.value().name));
            continue;
        }
        // One memory per region, kept across all frames and passes. On the second pass the
        // memories already know the counter glyphs, which is what repeating the frames tests.
        std::vector<RegionMemory> memories(layout->size());
        for (int pass = 0; pass < passes; ++pass) {
            for (const replay::RecordedFrame& frame : set.value().frames) {
                const QImage image =
                        QImage(dir.filePath(frame.file)).convertToFormat(QImage::Format_RGB32);
                for (size_t deck = 0; deck < layout->size(); ++deck) {
                    const Rect& region = (*layout)[deck];
                    // readChangedPixels reports through this pointer which path it took; the count
                    // below records that path.
                    ReadingPath path = ReadingPath::full;
                    const auto read = readChangedPixels(image, region, matcher, false, recognizer,
                                                        memories[deck], &path);
                    const auto whole = readDeck(image, region, matcher, false, recognizer);
                    ++paths[path];
                    // Two failures count as the same whatever their errors. Two successes must
                    // agree on both clocks and track; a failure beside a success always differs.
                    const bool same = read.ok() == whole.ok() &&
                                      (!read.ok() || (read.value().clocks == whole.value().clocks &&
                                                      read.value().track == whole.value().track));
                    if (!same) {
                        ++differing;
                        std::printf(
                                "%s %s deck %zu: %s reading differs from the whole one: "
                                "%s against %s\n",
                                qPrintable(set.value().name), qPrintable(frame.file), deck + 1,
                                nameOf(path), qPrintable(described(read)),
                                qPrintable(described(whole)));
                    }
                }
            }
        }
    }
    // std::map orders the summary by ReadingPath value.
    for (const auto& [path, count] : paths) {
        std::printf("%s: %d readings\n", nameOf(path), count);
    }
    std::printf("%d readings differ from a whole reading of their frame\n", differing);
    // Exit 1 when any reading differed, 2 for an unreadable folder, 0 otherwise.
    return differing == 0 ? 0 : 1;
}
