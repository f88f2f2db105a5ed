#pragma once

namespace zix {

// Sets up the web engine's process environment before the application object exists:
// - Chromium's sandbox is switched off only when running as root, where it refuses to
//   start otherwise;
// - the engine's own texts are in French;
// - the page is drawn in software, without OpenGL.
// A variable or Chromium flag the user already set wins. Later calls are harmless as long
// as no page was made.
void prepareWebEngine();

}  // namespace zix
