#pragma once

#include "e2e_support.h"
#include "preview_process.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zix::e2e {

// A text field of a report; "" when it is missing or null.
std::string reportText(const nlohmann::json& report, const char* key);

// A dialog double that picks, in the window chooser, the first item starting with a given
// text (the last item when none is given), and dismisses every other alert.
class PickingDialogs final : public Dialogs {
public:
    QString pickPrefix;
    std::vector<AlertRequest> alerts;
    AlertAnswer alert(const AlertRequest& request) override;
    QCoro::Task<std::optional<QString>> openFile(FilePanelRequest request) override;
    QCoro::Task<std::optional<QString>> saveFile(FilePanelRequest request) override;
};

// The whole panel as the program launches it (panel, hosted page, automatic window choice,
// tick and window search timers) over the real X11 window source of a display, the real
// Tesseract recogniser and the local preview's demonstration page, whose performance
// reports tell what the page received.
class PanelRun {
public:
    PanelRun(const QString& display, DJSoftware software, int deckCount);
    ~PanelRun();

    // True once the page has posted its catalog and the panel accepted it.
    bool launched() const { return launched_; }
    BridgeApp& app() { return *app_; }
    PickingDialogs& dialogs() { return dialogs_; }
    // A catalog track that the simulator may show.
    const CatalogTrack& track(size_t index) const { return app_->page.catalog.at(index); }

    // The newest performance report of the demonstration event, if any.
    std::optional<nlohmann::json> newestReport() const;
    // Runs the event loop until the newest report shows `trackId` playing, observed at or
    // after `since` (ms since 1970), within `seconds` (a safety bound, not a speed check).
    bool waitForPlayingReport(const QString& trackId, qint64 since, int seconds);

private:
    preview::testing::PreviewProcess preview_;
    PickingDialogs dialogs_;
    QTemporaryDir folder_;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<WindowSource> windows_;
    std::unique_ptr<BridgeApp> app_;
    bool launched_ = false;
};

}  // namespace zix::e2e
