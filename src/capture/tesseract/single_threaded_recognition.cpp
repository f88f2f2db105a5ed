#include "capture/tesseract/single_threaded_recognition.h"

#include <unistd.h>
#include <cstdlib>

namespace zix {

void ensureSingleThreadedRecognition(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || std::getenv("OMP_THREAD_LIMIT") != nullptr) {
        return;
    }
    if (setenv("OMP_THREAD_LIMIT", "1", 1) != 0) {
        return;
    }
    execv("/proc/self/exe", argv);
    // Only a failed exec comes back here: run on, merely slower.
}

}  // namespace zix
