#pragma once

class QTimer;

namespace zix {

// The repeated search for the DJ window (tracking/window_search.cpp).
struct WindowSearchState {
    // Fires every few seconds from launch on; a child of the application object.
    QTimer* timer = nullptr;
    // A search is waiting for the window list; the next firing does not start another.
    bool running = false;
    // The window line says the panel waits for the DJ window.
    bool waiting = false;
    // How many candidates the last fruitless search saw, so that the several-windows
    // message is shown once per change rather than at every firing.
    int lastCandidateCount = -1;
};

}  // namespace zix
