#pragma once

class QWidget;

namespace zix {

// Asks the window manager to show a top-level window on every workspace, where it allows
// it (EWMH desktop 0xFFFFFFFF). Does nothing outside X11. Call before the window is shown.
void joinAllWorkspaces(QWidget* window);

}  // namespace zix
