#pragma once

#include "app/tracking/frame_reading.h"
#include "app_fixture.h"
#include "capture/reading/text_recognizer.h"
#include "profiles/preflight.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zix {

// The captured frame of the fake DJ window: 2000 x 1000 pixels (a 1000 x 500 point window
// captured at twice its size). Every pixel encodes its own position, so a crop tells the
// recogniser which region of the frame it was given.
inline constexpr int kFrameWidth = 2000;
inline constexpr int kFrameHeight = 1000;

inline QImage codedFrame() {
    QImage image(kFrameWidth, kFrameHeight, QImage::Format_RGB32);
    for (int y = 0; y < kFrameHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kFrameWidth; ++x) {
            row[x] = qRgb(x & 0xff, y & 0xff, (x >> 8) | ((y >> 8) << 4));
        }
    }
    return image;
}

// The region (normalised, lower-left origin) that a crop of codedFrame() covers.
inline Rect regionOfCrop(const QImage& crop) {
    const QRgb first = crop.pixel(0, 0);
    const int x = qRed(first) | ((qBlue(first) & 0x0f) << 8);
    const int y = qGreen(first) | ((qBlue(first) >> 4) << 8);
    return Rect{double(x) / kFrameWidth, 1.0 - double(y + crop.height()) / kFrameHeight,
                double(crop.width()) / kFrameWidth, double(crop.height()) / kFrameHeight};
}

// Whether a crop region is the integral rectangle of a layout rectangle.
inline bool sameRegion(const Rect& crop, const Rect& region) {
    const double dx = 1.01 / kFrameWidth;
    const double dy = 1.01 / kFrameHeight;
    return std::abs(crop.x - region.x) <= dx && std::abs(crop.width - region.width) <= 2 * dx &&
           std::abs(crop.y - region.y) <= dy && std::abs(crop.height - region.height) <= 2 * dy;
}

// The deck (from 1) of a layout that a crop shows; 0 when none.
inline int deckOf(const Rect& crop, const DeckLayout& layout) {
    for (size_t k = 0; k < layout.size(); ++k) {
        if (sameRegion(crop, layout[k])) {
            return static_cast<int>(k) + 1;
        }
    }
    return 0;
}

inline TextObservation line(const QString& text, Rect box, float confidence = 0.95f) {
    return TextObservation{{TextCandidate{text, confidence}}, box};
}

// What a deck shows: the title and artist of a track and its elapsed counter.
inline std::vector<TextObservation> deckLines(const CatalogTrack& track, double elapsed) {
    const int minutes = static_cast<int>(elapsed) / 60;
    const double seconds = elapsed - minutes * 60;
    const QString counter = QStringLiteral("%1:%2")
                                    .arg(minutes, 2, 10, QLatin1Char('0'))
                                    .arg(seconds, 4, 'f', 1, QLatin1Char('0'));
    return {line(track.title, {0.05, 0.7, 0.6, 0.2}), line(track.artist, {0.05, 0.45, 0.5, 0.2}),
            line(counter, {0.05, 0.1, 0.3, 0.2})};
}

// A line of the 2000 x 1000 frame at pixel (left, top), top-left origin.
inline TextObservation frameLine(const QString& text, double left, double top, double width,
                                 double height) {
    return line(text, Rect{left / kFrameWidth, 1 - (top + height) / kFrameHeight,
                           width / kFrameWidth, height / kFrameHeight});
}

// Whether `inner` lies inside `outer`, give or take half a pixel.
inline bool holds(const Rect& outer, const Rect& inner) {
    const double dx = 0.5 / kFrameWidth;
    const double dy = 0.5 / kFrameHeight;
    return inner.x >= outer.x - dx && inner.y >= outer.y - dy &&
           inner.x + inner.width <= outer.x + outer.width + dx &&
           inner.y + inner.height <= outer.y + outer.height + dy;
}

// What the DJ window shows, for both ways of reading it: the whole frame shows `lines`
// (boxes in frame coordinates); a crop shows the lines lying inside it, in its own
// coordinates, less those `missedInCrops` keeps out (text a crop reads otherwise than the
// whole window: another scale, faint text).
struct WindowScene {
    std::vector<TextObservation> lines;
    std::function<bool(const TextObservation&)> missedInCrops{};

    std::vector<TextObservation> answer(const Rect& region) const {
        if (sameRegion(region, Rect{0, 0, 1, 1})) {
            return lines;
        }
        std::vector<TextObservation> inside;
        for (const TextObservation& shown : lines) {
            if (!holds(region, shown.box) || (missedInCrops && missedInCrops(shown))) {
                continue;
            }
            TextObservation moved = shown;
            moved.box = Rect{(shown.box.x - region.x) / region.width,
                             (shown.box.y - region.y) / region.height,
                             shown.box.width / region.width, shown.box.height / region.height};
            inside.push_back(moved);
        }
        return inside;
    }
};

// A deck drawn at pixel (left, top) of the frame, 130 pixels high: title, artist 20 pixels
// under it and the elapsed counter 35 pixels under the artist, each 25 pixels high.
inline std::vector<TextObservation> deckAt(const CatalogTrack& track, double left, double top,
                                           const QString& counter = QStringLiteral("00:42.0")) {
    return {frameLine(track.title, left, top, 400, 25),
            frameLine(track.artist, left, top + 45, 250, 25),
            frameLine(counter, left, top + 105, 150, 25)};
}

// What the fake recognisers answer, shared by all of them (one per worker thread). The test
// sets `answer`; a held script keeps every recognition waiting until the test lets it go.
struct RecognitionScript {
    std::mutex mutex;
    std::function<std::vector<TextObservation>(const Rect& region)> answer;
    std::optional<ErrorValue> failure;
    bool throws = false;
    bool held = false;
    QSemaphore entered;
    QSemaphore released;
    std::atomic<int> calls{0};
    std::atomic<int> made{0};
    std::map<std::thread::id, int> madePerThread;

    void hold() {
        const std::lock_guard lock(mutex);
        held = true;
    }
    // Lets the held recognitions go and stops holding.
    void letGo(int count) {
        {
            const std::lock_guard lock(mutex);
            held = false;
        }
        released.release(count);
    }
};

class ScriptedRecognizer final : public TextRecognizer {
public:
    explicit ScriptedRecognizer(RecognitionScript& script) : script_(script) {}

    Result<std::vector<TextObservation>> recognize(const QImage& image) override {
        ++script_.calls;
        bool held = false;
        {
            const std::lock_guard lock(script_.mutex);
            held = script_.held;
        }
        if (held) {
            script_.entered.release();
            script_.released.acquire();
        }
        const std::lock_guard lock(script_.mutex);
        if (script_.throws) {
            throw std::runtime_error("recogniser out of memory");
        }
        if (script_.failure) {
            return *script_.failure;
        }
        return script_.answer ? script_.answer(regionOfCrop(image))
                              : std::vector<TextObservation>{};
    }

private:
    RecognitionScript& script_;
};

// A window source over the fake one that lets a test act in the middle of a listing or a
// capture, and grant access on request.
class HookedWindowSource final : public WindowSource {
public:
    explicit HookedWindowSource(FakeWindowSource& inner) : inner_(inner) {}

    std::function<void()> onListing;
    std::function<void()> onCapture;
    bool grantOnRequest = false;

    Result<std::vector<CandidateWindow>> shareableWindows() override {
        if (onListing) {
            std::exchange(onListing, nullptr)();
        }
        return inner_.shareableWindows();
    }
    qint32 ownProcessID() const override { return inner_.ownProcessID(); }
    std::optional<qint64> launchTimeMs(qint32 processID) override {
        return inner_.launchTimeMs(processID);
    }
    bool accessGranted() override { return inner_.accessGranted(); }
    bool picksOnDesktop() const override { return inner_.picksOnDesktop(); }
    QCoro::Task<Result<bool>> pickOnDesktop(DJSoftware software) override {
        co_return co_await inner_.pickOnDesktop(software);
    }
    void requestAccess() override {
        inner_.requestAccess();
        if (grantOnRequest) {
            inner_.granted = true;
        }
    }
    double devicePixelRatio() const override { return inner_.devicePixelRatio(); }
    Result<QImage> capture(quint32 windowID, int pixelWidth, int pixelHeight) override {
        ++captures;
        if (onCapture) {
            std::exchange(onCapture, nullptr)();
        }
        return inner_.capture(windowID, pixelWidth, pixelHeight);
    }
    int captures = 0;

private:
    FakeWindowSource& inner_;
};

// An application object over the hooked window source and the scripted recognisers, with
// one Mixxx window (1000 x 500 points, #77, pid 1234) on screen and a two-track catalog.
class TrackingFixture : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Table tests start over with TearDown() and SetUp(): the doubles start over too.
        windows = FakeWindowSource();
        dialogs = ScriptedDialogs();
        hooked.onListing = nullptr;
        hooked.onCapture = nullptr;
        hooked.grantOnRequest = false;
        hooked.captures = 0;
        {
            const std::lock_guard lock(script.mutex);
            script.answer = nullptr;
            script.failure.reset();
            script.throws = false;
            script.held = false;
            script.calls = 0;
            script.made = 0;
            script.madePerThread.clear();
        }
        script.entered.tryAcquire(script.entered.available());
        script.released.tryAcquire(script.released.available());
        Platform platform;
        platform.windows = &hooked;
        platform.dialogs = &dialogs;
        platform.settings = settings.get();
        platform.uptime = [this] { return uptime; };
        platform.now = [this] { return nowMs; };
        platform.recognizers = [this]() -> std::unique_ptr<TextRecognizer> {
            ++script.made;
            const std::lock_guard lock(script.mutex);
            ++script.madePerThread[std::this_thread::get_id()];
            return std::make_unique<ScriptedRecognizer>(script);
        };
        app = std::make_unique<BridgeApp>(std::move(platform));
        // The scripted recogniser answers differently for the same pixels; with the
        // tracking loop's reading memory, identical frames would rightly repeat the first
        // answer. That memory is tested with real recognition (changed_pixels_test).
        app->tracking.readingMemory = nullptr;
        app->buildPanel();
        app->preselect(DJSoftware::mixxx, 2);

        windows.windows = {mixxxWindow()};
        windows.images[77] = codedFrame();
        windows.launchTimes[1234] = 1'600'000'000'000;
    }

    void TearDown() override {
        // Nothing may stay held, and the application object goes before the doubles it uses.
        script.letGo(64);
        app.reset();
    }

    static CandidateWindow mixxxWindow(quint32 id = 77, QSizeF size = {1000, 500}) {
        CandidateWindow window;
        window.windowID = id;
        window.frame = QRectF(QPointF(0, 0), size);
        window.title = QStringLiteral("Mixxx 2.3");
        window.owningApplication =
                OwningApplication{1234, QStringLiteral("Mixxx"), QStringLiteral("org.mixxx.Mixxx")};
        return window;
    }

    // Tracking on, with the window pinned, the given layout installed and its decks tested.
    void trackingOn(const DeckLayout& layout, std::set<int> tested = {1, 2}) {
        app->activateWindow(mixxxWindow());
        app->page.catalog = catalog;
        app->page.catalogMatcher = CatalogMatcher(catalog);
        app->tracking.regions = layout;
        app->tracking.calibratedAspect = 2.0;
        app->tracking.testedDecks = std::move(tested);
        app->tracking.lastAutomaticProfileAt = uptime;
        app->tracking.enabled = true;
    }

    // Every deck of the layout shows its track of `shown` (deck 1 first) at its counter.
    void show(const DeckLayout& layout, std::vector<std::pair<CatalogTrack, double>> shown) {
        const std::lock_guard lock(script.mutex);
        script.answer = [layout, shown](const Rect& region) {
            const int deck = deckOf(region, layout);
            if (deck == 0 || deck > static_cast<int>(shown.size())) {
                return std::vector<TextObservation>{};
            }
            const auto& [track, elapsed] = shown[static_cast<size_t>(deck - 1)];
            return deckLines(track, elapsed);
        };
    }

    // The frame shows `scene`, read whole or through any crop.
    void showWindow(WindowScene scene) {
        const std::lock_guard lock(script.mutex);
        script.answer = [scene = std::move(scene)](const Rect& region) {
            return scene.answer(region);
        };
    }

    void runTick() { QCoro::waitFor(app->tick()); }

    // The status and note of the last published result.
    QString lastPublished() const { return app->journal.lastDiagnostic; }

    // From here on every publish adds a journal line, even a repeat of the last one.
    size_t mark() {
        app->journal.lastDiagnostic = QStringLiteral("(mark)");
        return app->journal.diagnostics.size();
    }
    // "status · note" of what was journaled since the mark.
    std::vector<QString> publishedSince(size_t marked) const {
        std::vector<QString> messages;
        for (size_t i = marked; i < app->journal.diagnostics.size(); ++i) {
            const QString& entry = app->journal.diagnostics[i];
            messages.push_back(entry.mid(entry.indexOf(QStringLiteral(" · ")) + 3));
        }
        return messages;
    }

    const std::vector<CatalogTrack> catalog = {
            {QStringLiteral("t1"), QStringLiteral("Alors on danse"), QStringLiteral("Stromae")},
            {QStringLiteral("t2"), QStringLiteral("L’été indien"), QStringLiteral("Joe Dassin")}};

    HookedWindowSource hooked{windows};
    RecognitionScript script;
};

}  // namespace zix
