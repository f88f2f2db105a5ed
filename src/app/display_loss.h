#pragma once

#include <QString>

namespace zix {

// The line printed when the display goes away under the running panel.
QString displayLostText();

// When the connection to the X server breaks, Qt's xcb platform (and Xlib, for the web
// engine's GL) end the program with exit(1) from wherever they notice it; nothing of ours
// runs on that path but exit handlers. This registers one that prints displayLostText() on
// the standard error, unless endsNormally() was called first. Settings need nothing more:
// every write is flushed when it is made.
void explainExitOnDisplayLoss();
void endsNormally();

}  // namespace zix
