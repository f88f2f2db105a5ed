/*
 * Support code for end-to-end tests. It starts a private Xvfb display and reads its number from
 * the server's output, and it drives the deck simulator with one-line JSON commands. It answers
 * every dialog at once and builds catalogs. TrackingRun assembles a BridgeApp over a window
 * source, Tesseract and settings kept in a temporary folder. Construct it, call start(), then let
 * waitUntil or waitForCycles run the event loop while cyclePublished fills the cycle list.
 */
#include "e2e_support.h"

#include "app/panel/journal.h"
#include "capture/portal/portal_window_source.h"
#include "capture/tesseract/tesseract_recognizer.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTest>

namespace zix::e2e {

namespace {

// The tick period. Waits turn tick counts into milliseconds with it, so 40 ticks allow 48 s.
constexpr int tickMs = 1200;

}  // namespace

PrivateDisplay::PrivateDisplay() {
    // Xvfb writes the display number it took on the descriptor given: its standard output.
    xvfb_.setProcessChannelMode(QProcess::SeparateChannels);
    // Xvfb's diagnostics are dropped, so standard output carries only the display number.
    xvfb_.setStandardErrorFile(QProcess::nullDevice());
    xvfb_.start(QStringLiteral("Xvfb"),
                {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                 QStringLiteral("0"), QStringLiteral("2560x1600x24"), QStringLiteral("+extension"),
                 QStringLiteral("Composite"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // If Xvfb exits or sends no full line within 10 s, name_ stays empty, which callers treat as a
    // failed start.
    const QDeadlineTimer deadline(10000);
    QByteArray output;
    while (!deadline.hasExpired() && xvfb_.state() != QProcess::NotRunning) {
        xvfb_.waitForReadyRead(100);
        output += xvfb_.readAllStandardOutput();
        // The number counts only once its newline arrives, since it may come in pieces. For
        // example, "99\n" gives ":99".
        if (output.contains('\n')) {
            name_ = QStringLiteral(":") + QString::fromLatin1(output.trimmed());
            return;
        }
    }
}

// Asks the server to end first and escalates to a kill after 5 s.
PrivateDisplay::~PrivateDisplay() {
    if (xvfb_.state() != QProcess::NotRunning) {
        xvfb_.terminate();
        if (!xvfb_.waitForFinished(5000)) {
            xvfb_.kill();
            xvfb_.waitForFinished(2000);
        }
    }
}

// Skips the polite terminate so the display vanishes abruptly, as in a crash.
void PrivateDisplay::kill() {
    xvfb_.kill();
    xvfb_.waitForFinished(5000);
}

// The size is passed as WIDTHxHEIGHT, so the default gives "1600x900".
DeckSimulator::DeckSimulator(const QString& display, int deckCount, QSize size,
                             const QString& appName)
    : process_(testing::x11SimulatorEnvironment(display),
               {QStringLiteral("--decks"), QString::number(deckCount), QStringLiteral("--app-name"),
                appName, QStringLiteral("--size"),
                QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                QStringLiteral("--empty")},
               15000) {}

DeckSimulator::~DeckSimulator() = default;

bool DeckSimulator::load(int deck, const CatalogTrack& track, double duration) {
    const QJsonObject load{{"cmd", "load"},
                           {"deck", deck},
                           {"title", track.title},
                           {"artist", track.artist},
                           {"duration", duration}};
    // Compact output keeps the whole command on the single line the simulator reads.
    return command(QJsonDocument(load).toJson(QJsonDocument::Compact), "load");
}

bool DeckSimulator::play(int deck) {
    return command(QStringLiteral(R"({"cmd":"play","deck":%1})").arg(deck).toUtf8(), "play");
}

bool DeckSimulator::pause(int deck) {
    return command(QStringLiteral(R"({"cmd":"pause","deck":%1})").arg(deck).toUtf8(), "pause");
}

bool DeckSimulator::seek(int deck, double position) {
    return command(QStringLiteral(R"({"cmd":"seek","deck":%1,"position":%2})")
                           .arg(deck)
                           .arg(position, 0, 'f', 1)
                           .toUtf8(),
                   "seek");
}

bool DeckSimulator::resize(QSize size) {
    return command(QStringLiteral(R"({"cmd":"resize","width":%1,"height":%2})")
                           .arg(size.width())
                           .arg(size.height())
                           .toUtf8(),
                   "resize");
}

void DeckSimulator::close() {
    process_.stop();
}

// Keeps the request for later checks and returns a default answer without showing anything.
AlertAnswer DismissingDialogs::alert(const AlertRequest& request) {
    alerts.push_back(request);
    return AlertAnswer{};
}

// Completes immediately with no path, so no file panel ever waits.
QCoro::Task<std::optional<QString>> DismissingDialogs::openFile(FilePanelRequest) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> DismissingDialogs::saveFile(FilePanelRequest) {
    co_return std::nullopt;
}

// The lambda holds its own copy of the display name, so it stays valid when the delegated
// constructor calls it.
TrackingRun::TrackingRun(const QString& display, DJSoftware software, int deckCount,
                         std::vector<CatalogTrack> catalog, FollowMode followed)
    : TrackingRun([display](QSettings&) { return std::make_unique<X11WindowSource>(display); },
                  software, deckCount, std::move(catalog), followed) {}

TrackingRun::TrackingRun(const WindowSourceMaker& makeWindows, DJSoftware software, int deckCount,
                         std::vector<CatalogTrack> catalog, FollowMode followed) {
    // A fresh temporary folder per run means no settings leak between runs. Members are declared
    // before app_, so the settings, window source and dialogs the Platform points to outlive the
    // app.
    settings_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("settings.ini")),
                                            QSettings::IniFormat);
    windows_ = makeWindows(*settings_);
    Platform platform;
    platform.windows = windows_.get();
    platform.recognizers = [] { return std::make_unique<TesseractRecognizer>(); };
    platform.dialogs = &dialogs_;
    platform.settings = settings_.get();
    app_ = std::make_unique<BridgeApp>(std::move(platform));
    app_->preselect(software, deckCount);
    app_->buildPanel();
    app_->page.catalog = std::move(catalog);
    // The matcher is built from the catalog already moved into the page, so it must follow that
    // assignment.
    app_->page.catalogMatcher = CatalogMatcher(app_->page.catalog);
    // If the followed mode is not offered, the picker keeps its current selection.
    for (size_t i = 0; i < app_->setup.followModes.size(); ++i) {
        if (app_->setup.followModes[i] == followed) {
            app_->controls.modePicker->setCurrentIndex(static_cast<int>(i));
        }
    }
    QObject::connect(
            app_.get(), &BridgeApp::cyclePublished,
            [this](const DetectionResult& result, std::optional<qint64> observedAt) {
                // publishedAt is the wall-clock time when the signal is handled here.
                cycles_.push_back({result, observedAt, QDateTime::currentMSecsSinceEpoch()});
            });
}

// Stopping the timer before destroying the app keeps a queued tick from reaching a deleted object.
TrackingRun::~TrackingRun() {
    ticker_.stop();
    app_.reset();
}

void TrackingRun::start() {
    BridgeApp* app = app_.get();
    // Owned by the app, so the delayed choice is dropped if the app is destroyed first.
    QTimer::singleShot(800, app, [app] { app->autoChooseWindow(); });
    // Only a portal source announces windows later and can fail to restore, so only it is wired to
    // these signals.
    if (auto* portal = dynamic_cast<PortalWindowSource*>(windows_.get())) {
        QObject::connect(portal, &PortalWindowSource::windowsChanged, app,
                         [app] { app->autoChooseWindow(); });
        QObject::connect(portal, &PortalWindowSource::restoreFailed, app,
                         [app](const ErrorValue& error) { app->showProblem(error.description); });
    }
    ticker_.setInterval(tickMs);
    ticker_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker_, &QTimer::timeout, app, [this, app] {
        ++firings_;
        app->tick();
    });
    ticker_.start();
}

// qWaitFor keeps processing events while polling, so the timer and signals still run. For example,
// 10 ticks allow 12 s.
bool TrackingRun::waitUntil(const std::function<bool()>& done, int ticks) {
    return QTest::qWaitFor(done, ticks * tickMs);
}

bool TrackingRun::waitForCycles(size_t count, int ticks) {
    // The target counts from the cycles already recorded, so with 5 recorded and count 3 the wait
    // ends at 8.
    const size_t target = cycles_.size() + count;
    return waitUntil([&] { return cycles_.size() >= target; }, ticks);
}

bool journaledSince(const BridgeApp& app, size_t from, const QString& message) {
    const std::vector<QString>& lines = app.journal.diagnostics;
    // A full journal drops its oldest lines: then every line kept is looked at.
    const size_t start = lines.size() >= static_cast<size_t>(journalCapacity) ? 0 : from;
    // The min keeps a start beyond the journal's length from running past its end.
    return std::any_of(
            lines.begin() + static_cast<std::ptrdiff_t>(std::min(start, lines.size())), lines.end(),
            [&](const QString& line) { return line.contains(QStringLiteral(" · ") + message); });
}

std::vector<CatalogTrack> catalogAround(const std::vector<CatalogTrack>& shown, int fillers) {
    static const char* words[] = {"Nuit",    "Soleil",  "Rivière", "Écho",   "Lumière", "Danse",
                                  "Horizon", "Velours", "Orage",   "Sirène", "Minuit",  "Azur"};
    std::vector<CatalogTrack> catalog;
    // Filler i gets id "f-i", a two-word title and "Artiste i". For example, i = 13 gives "Soleil
    // Soleil".
    for (int i = 0; i < fillers; ++i) {
        catalog.push_back({QStringLiteral("f-%1").arg(i),
                           QStringLiteral("%1 %2").arg(QString::fromUtf8(words[i % 12]),
                                                       QString::fromUtf8(words[(i / 12) % 12])),
                           QStringLiteral("Artiste %1").arg(i)});
        // The given tracks go in right after filler fillers/2. With 4 fillers the order is f-0,
        // f-1, f-2, the given tracks, then f-3.
        if (i == fillers / 2) {
            catalog.insert(catalog.end(), shown.begin(), shown.end());
        }
    }
    // With no fillers the loop never inserts the given tracks, so the catalog is just those
    // tracks.
    if (fillers == 0) {
        catalog = shown;
    }
    return catalog;
}

const std::vector<CatalogTrack>& deckTracks() {
    // Built once on first call and shared by every caller afterwards.
    static const std::vector<CatalogTrack> tracks = {
            {QStringLiteral("trk-101"), QStringLiteral("Alors on danse"),
             QStringLiteral("Stromae")},
            {QStringLiteral("trk-102"), QStringLiteral("L’été indien"),
             QStringLiteral("Joe Dassin")},
            {QStringLiteral("trk-103"), QStringLiteral("La Javanaise"),
             QStringLiteral("Serge Gainsbourg")},
            {QStringLiteral("trk-104"), QStringLiteral("Tous les mêmes"),
             QStringLiteral("Stromae")},
    };
    return tracks;
}

}  // namespace zix::e2e
