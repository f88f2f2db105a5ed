#include "capture/windows/window_source.h"

namespace zix {

void WindowSource::wantSoftware(DJSoftware) {}

bool WindowSource::picksOnDesktop() const {
    return false;
}

QCoro::Task<Result<bool>> WindowSource::pickOnDesktop(DJSoftware) {
    co_return false;
}

}  // namespace zix
