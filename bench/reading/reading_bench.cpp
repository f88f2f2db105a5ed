// Measures deck reading with the Tesseract recogniser and prints the figures:
//   reading_bench [--iterations N] [counters]
// - one 1000 x 280 deck crop on one thread (median, target <= 60 ms);
// - the four deck regions of a 2400 x 1350 window read in parallel by four workers
//   (median wall time, target <= 250 ms);
// - the memory each worker's engine takes (resident set growth, target <= 30 MB);
// - a playing deck's moving counters, read in their own boxes against their bands
//   ("counters" alone measures only this).
#include "capture/reading/changed_pixels_reading.h"
#include "capture/reading/deck_reading.h"
#include "capture/tesseract/single_threaded_recognition.h"
#include "capture/tesseract/tesseract_recognizer.h"
#include "dj_layout.h"
#include "selfcheck/deck_drawing.h"

#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace zix;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

// Requires at least one sample. For an even count the median is the upper of the two middle
// values, with four samples the third smallest.
Spread spreadOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.front(), samples.back()};
}

QByteArray loadAverage() {
    QFile load(QStringLiteral("/proc/loadavg"));
    // "?" keeps the printed line well formed when /proc/loadavg cannot be read.
    return load.open(QIODevice::ReadOnly) ? load.readAll() : QByteArray("?\n");
}

// VmRSS is given in kB, so "VmRSS: 122880 kB" gives 120.0 MB; -1 means the file or the line was
// missing.
double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
        }
    }
    return -1;
}

// Titles and artists with accents and typographic apostrophes, so matching has to get past the
// same characters as real decks.
const std::vector<CatalogTrack> kCatalog = {
        {"lucky", "Get Lucky", "Daft Punk"},
        {"danse", "Alors on danse", "Stromae"},
        {"indien", "L’été indien", "Joe Dassin"},
        {"encore", "Pour que tu m’aimes encore", "Céline Dion"},
};

// Keeps one recognising thread alive, with its engine, until released.
class ParkedWorker {
public:
    // The constructor returns only once the new thread has built its engine and read one image.
    // The thread then stays blocked, holding the engine, until the destructor releases it.
    explicit ParkedWorker(const QImage& image)
        : thread_([this, image] {
              TesseractRecognizer recognizer;
              (void)recognizer.recognize(image);
              // ready_ is set under the lock, so the constructor's wait cannot miss the
              // notification.
              std::unique_lock lock(mutex_);
              ready_ = true;
              changed_.notify_all();
              // The same condition variable serves both directions; each wait has its own
              // predicate, so a wake meant for the other side is ignored.
              changed_.wait(lock, [this] { return released_; });
          }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    // released_ is set under the lock and the notification sent after unlocking; join then waits
    // for the engine to be destroyed on its own thread.
    ~ParkedWorker() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool released_ = false;
    // Declared last on purpose: members are built in declaration order, so the mutex, condition
    // variable and flags exist before the thread starts and touches them.
    std::thread thread_;
};

// Each worker stays alive until the function returns, so every reading of resident memory includes
// all the engines built so far. The growth after each new worker is that worker's share, and the
// total growth divided by four is the average printed.
void measureMemory(const QImage& deck) {
    const double before = residentMegabytes();
    std::vector<std::unique_ptr<ParkedWorker>> workers;
    std::vector<double> growth;
    double previous = before;
    for (int worker = 0; worker < 4; ++worker) {
        workers.push_back(std::make_unique<ParkedWorker>(deck));
        const double now = residentMegabytes();
        growth.push_back(now - previous);
        previous = now;
    }
    std::printf("memory: resident %.1f MB before any engine\n", before);
    for (size_t worker = 0; worker < growth.size(); ++worker) {
        std::printf("memory: worker %zu adds %.1f MB (engine, its buffers and thread)\n",
                    worker + 1, growth[worker]);
    }
    std::printf("memory: %.1f MB per worker on average over 4 (target <= 30 MB)\n",
                (previous - before) / 4.0);
}

double threadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Every deck of the catalog in turn, drawn as the text-recognition checks draw them.
void measureSingleCrop(int iterations) {
    std::vector<QImage> decks;
    for (const CatalogTrack& track : kCatalog) {
        decks.push_back(
                drawDeckImage({track.title, track.artist, false, "00:30.125 / -04:15.875", true}));
    }
    TesseractRecognizer recognizer;
    const auto start = Clock::now();
    (void)recognizer.recognize(decks.front());
    std::printf("single crop: first reading with engine start %.1f ms\n", millisecondsSince(start));

    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < iterations; ++i) {
        for (size_t deck = 0; deck < decks.size(); ++deck) {
            const auto begin = Clock::now();
            const double cpuBegin = threadCpuMilliseconds();
            // Rect{0, 0, 1, 1} is the whole image, so each drawn deck image is itself the region
            // read.
            const auto observation =
                    readDeck(decks[deck], Rect{0, 0, 1, 1}, kCatalog, true, recognizer);
            cpu.push_back(threadCpuMilliseconds() - cpuBegin);
            wall.push_back(millisecondsSince(begin));
            // A wrong track or a missing master flag is printed but still timed, so the figures
            // include it.
            if (!observation.ok() || observation.value().track != kCatalog[deck] ||
                !observation.value().master) {
                std::printf("single crop: WRONG reading of deck %zu\n", deck + 1);
            }
        }
    }
    const Spread w = spreadOf(wall);
    const Spread c = spreadOf(cpu);
    std::printf(
            "single crop 1000x280 (4 drawn decks x %d): readDeck median %.1f ms wall "
            "(min %.1f, max %.1f; target <= 60), %.1f ms thread CPU (min %.1f)\n",
            iterations, w.median, w.low, w.high, c.median, c.low);
}

void measureFourRegions(int iterations) {
    const std::array<testing_fixtures::DjDeck, 4> decks = {{
            {"Get Lucky", "Daft Punk", "1:23.45", "-3:21.09"},
            {"Alors on danse", "Stromae", "00:30.125", "-04:15.875"},
            {"L’été indien", "Joe Dassin", "2:05.7", "-0:58.3"},
            {"Pour que tu m’aimes encore", "Céline Dion", "0:07.25", "-3:26.75"},
    }};
    const auto window = testing_fixtures::drawFourDeckWindow(decks, 22);
    const CatalogMatcher matcher(kCatalog);
    TesseractRecognizer recognizer;
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    // A timeout of -1 keeps the four pool threads from expiring, so whatever the first pass sets
    // up on them is reused by the timed passes.
    pool.setExpiryTimeout(-1);
    const std::vector<Rect> regions(window.regions.begin(), window.regions.end());
    auto readAll = [&] {
        // blockingMapped keeps region order and returns one flag per region, true only for a
        // matched track with exactly two counters.
        return QtConcurrent::blockingMapped<std::vector<bool>>(&pool, regions, [&](const Rect& r) {
            const auto observation = readDeck(window.image, r, matcher, false, recognizer);
            return observation.ok() && observation.value().track &&
                   observation.value().clocks.size() == 2;
        });
    };
    auto start = Clock::now();
    auto found = readAll();
    std::printf("four regions: first pass with engine start %.1f ms\n", millisecondsSince(start));

    std::vector<double> parallel;
    int wrong = 0;
    for (int i = 0; i < iterations; ++i) {
        start = Clock::now();
        found = readAll();
        parallel.push_back(millisecondsSince(start));
        // Wrong readings are summed over all timed passes, up to four per pass.
        wrong += static_cast<int>(std::count(found.begin(), found.end(), false));
    }
    std::vector<double> sequential;
    // At least three sequential rounds, otherwise a quarter of the iterations: 30 iterations give
    // 7.
    for (int i = 0; i < std::max(3, iterations / 4); ++i) {
        start = Clock::now();
        for (const Rect& region : regions) {
            (void)readDeck(window.image, region, matcher, false, recognizer);
        }
        sequential.push_back(millisecondsSince(start));
    }
    // The size printed comes from the first region's fractions of the 2400 x 1350 window; a region
    // 0.5 wide and 0.5 high is 1200 x 675 pixels.
    const QRect crop(0, 0, static_cast<int>(regions[0].width * 2400),
                     static_cast<int>(regions[0].height * 1350));
    const Spread p = spreadOf(parallel);
    std::printf(
            "four regions of 2400x1350 (each %dx%d): parallel wall median %.1f ms (min %.1f, "
            "max %.1f; target <= 250), %d wrong readings\n",
            crop.width(), crop.height(), p.median, p.low, p.high, wrong);
    std::printf("four regions of 2400x1350: one after another median %.1f ms\n",
                spreadOf(sequential).median);
}

// A playing deck's counters, tick after tick, read from what changed: each counter in its own
// box (from its glyphs once they are known) against the counter's full-width band (the boxes
// forgotten before each frame), on the same frames, every reading checked against a whole
// reading of its frame by the recogniser.
void measureMovingCounters(int iterations) {
    const CatalogMatcher matcher(kCatalog);
    // Elapsed starts at 30 s and remaining at 255 s, moving 1.2 s per tick so their sum stays 285
    // s. Tick 1 draws "00:31.2 / -04:13.8"; the zero padding keeps each counter five characters
    // wide, for example "05.0".
    const auto frameAt = [](int tick) {
        const double elapsed = 30 + 1.2 * tick;
        const double remaining = 255 - 1.2 * tick;
        const auto clock = [](double seconds) {
            return QStringLiteral("%1:%2")
                    .arg(int(seconds) / 60, 2, 10, QLatin1Char('0'))
                    .arg(std::fmod(seconds, 60), 4, 'f', 1, QLatin1Char('0'));
        };
        return drawDeckImage({kCatalog[1].title, kCatalog[1].artist, false,
                              clock(elapsed) + QStringLiteral(" / -") + clock(remaining), true});
    };
    TesseractRecognizer recognizer;
    const Rect whole{0, 0, 1, 1};
    std::vector<double> cpu[2];
    int wrong[2] = {0, 0};
    int otherPath[2] = {0, 0};
    // Index 0 is read in the counters' own boxes, index 1 in the full-width bands; the same index
    // picks cpu, wrong and otherPath.
    RegionMemory memories[2];
    // Frame 0 primes both memories, so tick 1 is already read from what changed.
    for (RegionMemory& memory : memories) {
        (void)readChangedPixels(frameAt(0), whole, matcher, true, recognizer, memory);
    }
    for (int tick = 1; tick <= iterations; ++tick) {
        const QImage frame = frameAt(tick);
        // The reference for both memories is one whole reading of the same frame by the same
        // recogniser.
        const auto truth = readDeck(frame, whole, matcher, true, recognizer);
        for (const int inBands : {0, 1}) {
            RegionMemory& memory = memories[inBands];
            if (inBands) {
                // Forgetting the boxes before each frame makes this memory fall back to the
                // full-width bands.
                memory.counterBoxes.clear();
            }
            ReadingPath path = ReadingPath::full;
            const double begin = threadCpuMilliseconds();
            const auto read =
                    readChangedPixels(frame, whole, matcher, true, recognizer, memory, &path);
            cpu[inBands].push_back(threadCpuMilliseconds() - begin);
            // A reading counts as another path when the bands memory did not read counters only,
            // or when the boxes memory used neither boxes nor glyphs.
            otherPath[inBands] += inBands ? path != ReadingPath::countersOnly
                                          : path != ReadingPath::counterBoxes &&
                                                    path != ReadingPath::counterGlyphs;
            // The checks stop at the first failure, so value() is reached only when both readings
            // succeeded.
            wrong[inBands] += !read.ok() || !truth.ok() ||
                              read.value().clocks != truth.value().clocks ||
                              read.value().track != truth.value().track;
        }
    }
    const Spread boxes = spreadOf(cpu[0]);
    const Spread bands = spreadOf(cpu[1]);
    std::printf(
            "moving counters of a 1000x280 deck (%d ticks): own boxes (glyphs or lines) median "
            "%.1f ms "
            "thread CPU (min %.1f, max %.1f), %d wrong, %d by another path; full-width bands "
            "%.1f ms (min %.1f, max %.1f), %d wrong, %d by another path\n",
            iterations, boxes.median, boxes.low, boxes.high, wrong[0], otherPath[0], bands.median,
            bands.low, bands.high, wrong[1], otherPath[1]);
}

}  // namespace

int main(int argc, char** argv) {
    ensureSingleThreadedRecognition(argc, argv);
    // A platform already set in the environment is kept; otherwise offscreen, so no display is
    // needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    int iterations = 30;
    const QStringList arguments = application.arguments();
    const auto option = arguments.indexOf(QStringLiteral("--iterations"));
    if (option >= 0 && option + 1 < arguments.size()) {
        // A value below 1 or not a number becomes 1 iteration.
        iterations = std::max(1, arguments[option + 1].toInt());
    }
    std::printf("OMP_THREAD_LIMIT=%s, %d iterations, load average %s",
                qgetenv("OMP_THREAD_LIMIT").constData(), iterations, loadAverage().constData());

    // "counters" anywhere among the arguments runs only the moving-counter figures.
    if (arguments.contains(QStringLiteral("counters"))) {
        measureMovingCounters(iterations);
        return 0;
    }
    // Memory is measured first, while no other engine exists in the process, so the baseline
    // printed as "before any engine" holds none.
    measureMemory(drawDeckImage(
            {kCatalog[0].title, kCatalog[0].artist, false, "00:30.125 / -04:15.875", true}));
    measureSingleCrop(iterations);
    measureFourRegions(iterations);
    measureMovingCounters(iterations);
    return 0;
}
