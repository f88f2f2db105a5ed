#pragma once

namespace zix {

class BridgeApp;

// A click or key press anywhere in the panel (the page included) counts as the DJ acting:
// a failure shown long enough leaves the problems line. Watches until the panel goes.
void watchPanelActivity(BridgeApp& app);

}  // namespace zix
