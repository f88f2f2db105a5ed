/*
 * Runs the whole panel against a live preview server for end-to-end tests. PanelRun keeps its
 * settings in a temporary folder, uses the X11 window source, a Tesseract recogniser per request
 * and PickingDialogs, and points the hosted page at the preview's demonstration page. Reports are
 * read back over HTTP from the preview's performance endpoint and polled while the Qt event loop
 * runs. The constructor waits for the page's catalog before the run counts as launched.
 */
#include "panel_run.h"

#include "capture/tesseract/tesseract_recognizer.h"
#include "capture/x11/x11_window_source.h"

#include <QTest>

namespace zix::e2e {

std::string reportText(const nlohmann::json& report, const char* key) {
    // Gives an empty string both for a missing key and for any non-string value, such as a number,
    // object or null.
    const auto found = report.find(key);
    return found != report.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Every request is recorded in alerts, including ones that are answered with a default
// AlertAnswer.
AlertAnswer PickingDialogs::alert(const AlertRequest& request) {
    alerts.push_back(request);
    if (request.accessory && !request.accessory->items.isEmpty()) {
        const QStringList& items = request.accessory->items;
        if (pickPrefix.isEmpty()) {
            // With no prefix the last item's index is returned: for three items, 3 - 1 = 2.
            return AlertAnswer{0, {}, static_cast<int>(items.size()) - 1};
        }
        for (int index = 0; index < items.size(); ++index) {
            if (items[index].startsWith(pickPrefix)) {
                return AlertAnswer{0, {}, index};
            }
        }
    }
    // Reached when there is no accessory list, or when no item matches the prefix.
    return AlertAnswer{};
}

QCoro::Task<std::optional<QString>> PickingDialogs::openFile(FilePanelRequest) {
    // File panels always come back cancelled, so no flow under test reads or writes a chosen file.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PickingDialogs::saveFile(FilePanelRequest) {
    co_return std::nullopt;
}

PanelRun::PanelRun(const QString& display, DJSoftware software, int deckCount) {
    // Without a running preview nothing is built and launched_ stays false.
    if (!preview_.running()) {
        return;
    }
    settings_ = std::make_unique<QSettings>(folder_.filePath(QStringLiteral("settings.ini")),
                                            QSettings::IniFormat);
    windows_ = std::make_unique<X11WindowSource>(display);
    Platform platform;
    platform.windows = windows_.get();
    platform.recognizers = [] { return std::make_unique<TesseractRecognizer>(); };
    platform.dialogs = &dialogs_;
    platform.settings = settings_.get();
    platform.previewOrigin = QString::fromStdString(preview_.origin());
    // The platform holds raw pointers to windows_, dialogs_ and settings_, so those members must
    // outlive app_.
    app_ = std::make_unique<BridgeApp>(std::move(platform));
    app_->preselect(software, deckCount);
    app_->page.sourceURL = QUrl(QString::fromStdString(preview_.origin()) +
                                QStringLiteral("/live-sidekar?compact=1&demo=1"));
    app_->launch();
    // Waits up to 60 s for the page to post its catalog while the event loop runs.
    launched_ = QTest::qWaitFor([this] { return !app_->page.catalog.empty(); }, 60000);
}

PanelRun::~PanelRun() {
    // Destroys the application before the window source, settings and dialogs that its platform
    // points into.
    app_.reset();
}

std::optional<nlohmann::json> PanelRun::newestReport() const {
    httplib::Client client = preview_.client();
    const auto answer = client.Get("/api/live-sidekar-performance?event=demo");
    if (!answer || answer->status != 200) {
        return std::nullopt;
    }
    // Parsing runs without exceptions; invalid JSON yields a discarded value, which fails
    // is_object() and gives nullopt.
    const nlohmann::json body = nlohmann::json::parse(answer->body, nullptr, false);
    if (!body.is_object() || !body.contains("reports") || body["reports"].empty()) {
        return std::nullopt;
    }
    return body["reports"].back();
}

bool PanelRun::waitForPlayingReport(const QString& trackId, qint64 since, int seconds) {
    return QTest::qWaitFor(
            [&] {
                // Each poll makes a fresh HTTP request to the preview.
                const std::optional<nlohmann::json> report = newestReport();
                // observedAt must be a number, and at least `since`, so a report left from an
                // earlier play cannot satisfy the wait.
                return report && reportText(*report, "status") == "playing" &&
                       reportText(*report, "trackId") == trackId.toStdString() &&
                       report->contains("observedAt") && (*report)["observedAt"].is_number() &&
                       (*report)["observedAt"].get<qint64>() >= since;
            },
            seconds * 1000);
}

}  // namespace zix::e2e
