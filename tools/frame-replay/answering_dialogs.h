#pragma once

#include "app/panel/dialogs.h"

#include <optional>

namespace zix::replay {

// No dialog may hold a replay: every one is answered at once.
class AnsweringDialogs final : public Dialogs {
public:
    AlertAnswer alert(const AlertRequest&) override { return {}; }
    QCoro::Task<std::optional<QString>> openFile(FilePanelRequest) override {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFile(FilePanelRequest) override {
        co_return std::nullopt;
    }
};

}  // namespace zix::replay
