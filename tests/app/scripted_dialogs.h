#pragma once

#include "app/panel/dialogs.h"

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zix {

// Answers every dialog from a script and keeps what was asked. Without a scripted answer
// an alert is dismissed (button -1) and a file panel is cancelled.
class ScriptedDialogs final : public Dialogs {
public:
    std::deque<AlertAnswer> alertAnswers;
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;

    std::vector<AlertRequest> alerts;
    std::vector<FilePanelRequest> openRequests;
    std::vector<FilePanelRequest> saveRequests;
    QWidget* parentWindow = nullptr;
    // How long a save panel stays open before its answer, as a DJ takes time to choose.
    std::chrono::milliseconds saveDelay{0};
    int savePanelsOpen = 0;
    int mostSavePanelsAtOnce = 0;
    // Runs while the next alert is open, as the DJ's actions during a modal alert would.
    std::function<void()> duringAlert;

    void setParentWindow(QWidget* window) override { parentWindow = window; }

    AlertAnswer alert(const AlertRequest& request) override {
        alerts.push_back(request);
        if (duringAlert) {
            std::exchange(duringAlert, nullptr)();
        }
        return next(alertAnswers, AlertAnswer{});
    }

    QCoro::Task<std::optional<QString>> openFile(FilePanelRequest request) override {
        openRequests.push_back(request);
        co_return next(openAnswers, std::optional<QString>{});
    }

    QCoro::Task<std::optional<QString>> saveFile(FilePanelRequest request) override {
        saveRequests.push_back(request);
        mostSavePanelsAtOnce = std::max(mostSavePanelsAtOnce, ++savePanelsOpen);
        if (saveDelay.count() > 0) {
            co_await QCoro::sleepFor(saveDelay);
        }
        --savePanelsOpen;
        co_return next(saveAnswers, std::optional<QString>{});
    }

private:
    template <typename T>
    static T next(std::deque<T>& script, T fallback) {
        if (script.empty()) {
            return fallback;
        }
        T answer = std::move(script.front());
        script.pop_front();
        return answer;
    }
};

}  // namespace zix
