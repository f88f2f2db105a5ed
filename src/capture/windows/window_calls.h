#pragma once

#include "capture/windows/window_source.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>

#include <type_traits>
#include <utility>

namespace zix {

// Runs work that calls the window source on the source's own thread when it has one, else
// at once on the calling thread (the future is then already finished). Awaiting the future
// from a coroutine resumes on the awaiting thread.
template <typename Work>
QFuture<std::invoke_result_t<Work>> onWindowThread(WindowSource& source, Work work) {
    if (QThreadPool* thread = source.callThread()) {
        return QtConcurrent::run(thread, std::move(work));
    }
    return QtFuture::makeReadyFuture(work());
}

}  // namespace zix
