#include "capture/x11/x11_window_source.h"

#include "capture/x11/client_windows.h"
#include "capture/x11/process_info.h"
#include "capture/x11/shared_pixels.h"
#include "capture/x11/window_pixels.h"
#include "capture/x11/x11_errors.h"
#include "capture/x11/xcb_connection.h"

#include <QHash>

#include <unistd.h>
#include <thread>

namespace zix {

namespace {

// How long a window's offscreen copy may still show what covered it before the
// redirection started.
constexpr std::chrono::milliseconds redirectSettling{150};

}  // namespace

X11WindowSource::X11WindowSource(QString displayName, PixelTransport transport)
    : displayName_(std::move(displayName)), transport_(transport) {
    callThread_.setMaxThreadCount(1);
    // The thread lives as long as the source: no restart cost per capture.
    callThread_.setExpiryTimeout(-1);
    // Connect and redirect now, so the first capture rarely has to wait for the settling.
    const std::lock_guard lock(mutex_);
    (void)connection();
}

X11WindowSource::~X11WindowSource() {
    callThread_.waitForDone();
}

Result<std::shared_ptr<XcbConnection>> X11WindowSource::connection() {
    if (connection_ && connection_->healthy()) {
        connection_->drainEvents();
        return connection_;
    }
    connection_.reset();
    Result<std::shared_ptr<XcbConnection>> opened = XcbConnection::open(displayName_);
    if (opened) {
        connection_ = opened.value();
    }
    return opened;
}

CandidateWindow X11WindowSource::candidateFrom(const ClientWindow& client) {
    CandidateWindow window;
    window.windowID = client.window;
    window.frame = QRectF(client.frame);
    window.windowLayer = client.layer;
    window.title = client.title;
    if (client.processID) {
        OwningApplication owner;
        owner.processID = *client.processID;
        if (const std::optional<DesktopEntry> entry = desktopEntries_.find(client.className)) {
            owner.applicationName = entry->name;
            owner.bundleIdentifier = entry->id;
        } else if (!client.className.isEmpty()) {
            owner.applicationName = client.className;
            owner.bundleIdentifier = client.className;
        } else {
            owner.applicationName = processName(owner.processID);
        }
        window.owningApplication = std::move(owner);
    }
    return window;
}

Result<std::vector<CandidateWindow>> X11WindowSource::shareableWindows() {
    const std::lock_guard lock(mutex_);
    const Result<std::shared_ptr<XcbConnection>> connected = connection();
    if (!connected) {
        return connected.error();
    }
    const Result<std::vector<ClientWindow>> clients = listClientWindows(*connected.value());
    if (!clients) {
        return clients.error();
    }
    std::vector<CandidateWindow> windows;
    windows.reserve(clients.value().size());
    for (const ClientWindow& client : clients.value()) {
        windows.push_back(candidateFrom(client));
    }
    return windows;
}

qint32 X11WindowSource::ownProcessID() const {
    return qint32(getpid());
}

std::optional<qint64> X11WindowSource::launchTimeMs(qint32 processID) {
    return processStartMs(processID);
}

bool X11WindowSource::accessGranted() {
    return true;
}

void X11WindowSource::requestAccess() {}

Result<QImage> X11WindowSource::capture(quint32 windowID, int pixelWidth, int pixelHeight) {
    if (pixelWidth <= 0 || pixelHeight <= 0) {
        return x11Error(X11Error::captureFailed,
                        QStringLiteral("taille %1 x %2").arg(pixelWidth).arg(pixelHeight));
    }
    std::shared_ptr<XcbConnection> current;
    {
        const std::lock_guard lock(mutex_);
        const Result<std::shared_ptr<XcbConnection>> connected = connection();
        if (!connected) {
            return connected.error();
        }
        current = connected.value();
    }
    const auto settled = current->redirectedAt() + redirectSettling;
    if (std::chrono::steady_clock::now() < settled) {
        std::this_thread::sleep_until(settled);
    }
    const std::lock_guard captureLock(captureMutex_);
    bool shared = false;
    Result<QImage> pixels = windowPixels(*current, windowID, [&](size_t bytes) {
        std::shared_ptr<SharedPixels> segment = sharedPixels(current, bytes);
        shared = segment != nullptr;
        return segment;
    });
    lastCaptureShared_ = shared && pixels.ok();
    if (!pixels) {
        return pixels.error();
    }
    QImage image = std::move(pixels).value();
    if (image.width() != pixelWidth || image.height() != pixelHeight) {
        image = image.scaled(pixelWidth, pixelHeight, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

// A segment of at least `bytes` attached to the connection that no image holds, made on
// demand; nothing when every one of the few kept is still held (the socket serves then).
std::shared_ptr<SharedPixels> X11WindowSource::sharedPixels(
        const std::shared_ptr<XcbConnection>& connection, size_t bytes) {
    constexpr size_t mostSegments = 3;
    if (transport_ != PixelTransport::sharedMemory) {
        return nullptr;
    }
    // Segments of a lost connection or too small for this window go once no image holds
    // them; the images that do keep theirs alive.
    std::erase_if(shared_, [&](const std::shared_ptr<SharedPixels>& segment) {
        return !segment->attachedTo(*connection) || segment->size() < bytes;
    });
    for (const std::shared_ptr<SharedPixels>& segment : shared_) {
        if (segment.use_count() == 1) {
            return segment;
        }
    }
    if (shared_.size() >= mostSegments) {
        return nullptr;
    }
    std::shared_ptr<SharedPixels> made = SharedPixels::attach(connection, bytes);
    if (made) {
        shared_.push_back(made);
    }
    return made;
}

}  // namespace zix
