#pragma once

#include "capture/windows/window_source.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zix {

// "Application name · title · #number", as the window chooser lists a window.
QString chooserItemTitle(const CandidateWindow& window);

// One item title per window, in the given order.
QStringList chooserItemTitles(const std::vector<CandidateWindow>& windows);

}  // namespace zix
