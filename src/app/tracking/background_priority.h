#pragma once

namespace zix {

// How far below the thread that starts them the recognition workers run: the DJ application
// beside the panel needs the cores more than a counter reading does.
constexpr int kRecognitionNiceIncrement = 5;

// Puts the calling thread, once, at a lower CPU priority than the rest of the process
// (Linux: batch scheduling and a nice value kRecognitionNiceIncrement above the one it had,
// at most 19). Later calls on the same thread change nothing. Only the calling thread is
// affected: the main thread stays as it is.
void lowerThisThreadPriority();

}  // namespace zix
