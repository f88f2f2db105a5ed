/*
 * Default bodies for WindowSource's optional hooks: both hints are ignored and no desktop chooser
 * exists.
 */
#include "capture/windows/window_source.h"

namespace zix {

void WindowSource::wantSoftware(DJSoftware) {}

void WindowSource::expectWindowTitle(const QString&) {}

bool WindowSource::picksOnDesktop() const {
    return false;
}

QCoro::Task<Result<bool>> WindowSource::pickOnDesktop(DJSoftware) {
    co_return false;
}

}  // namespace zix
