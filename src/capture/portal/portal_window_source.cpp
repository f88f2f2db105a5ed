/*
 * Shares one window through the ScreenCast portal and serves its frames to the call thread. Each
 * share gets a serial. startShare makes the share pending, sessionStarted opens its PipeWire
 * stream, and firstFrame promotes it to current_. Cancellation, failure, a newer request, the
 * first-frame timeout or an early end drop a pending share instead, and each of these outcomes
 * goes out through settle as shareSettled. The source's thread owns current_ and pending_ and
 * copies the current window into published_ under a mutex; published_ is all that listing and
 * capture read. Streams are deleted only on the source's thread, through retireStream.
 */
#include "capture/portal/portal_window_source.h"

#include "capture/portal/pipewire_stream.h"
#include "capture/portal/portal_errors.h"
#include "capture/portal/raw_frame.h"
#include "capture/portal/restore_tokens.h"
#include "capture/portal/screencast_session.h"
#include "capture/portal/shared_window_identity.h"
#include "capture/portal/stream_pixel_ratio.h"

#include <QPointer>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorosignal.h>

#include <unistd.h>

namespace zix {

namespace {

// A session may be let go from inside one of its own signals: delete it from the event loop.
struct LaterDeleter {
    // deleteLater waits for control to return to the object's event loop, so a session whose own
    // signal handler drops its last owner is not destroyed in the middle of that signal.
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

// The shared window as the call thread reads it. The stream stays alive while a call on
// the call thread still holds it, even after the share it came from was replaced; only its
// own mutex and flags are read, never its PipeWire objects.
struct PortalWindowSource::SharedWindow {
    // Stays 0 until sessionStarted fills it in from the portal's stream; capture matches the
    // requested windowID against it.
    quint32 nodeID = 0;
    SharedWindowIdentity identity;
    QSize streamPoints;  // the stream's size as the portal gave it, in the desktop's points
    std::shared_ptr<PipeWireStream> stream;
};

struct PortalWindowSource::Share {
    quint64 serial = 0;
    DJSoftware software = DJSoftware::other;
    std::unique_ptr<ScreenCastSession, LaterDeleter> session;
    std::shared_ptr<SharedWindow> window = std::make_shared<SharedWindow>();
    // Set when a live share's stream or session ends. publish then hides the window, but the Share
    // stays in current_ until a newer share replaces it.
    bool ended = false;
};

PortalWindowSource::PortalWindowSource(QSettings& settings, QDBusConnection bus, QObject* parent)
    : QObject(parent), settings_(settings), bus_(std::move(bus)) {
    // A single worker, so calls sent to callThread run one at a time.
    callThread_.setMaxThreadCount(1);
    // The thread lives as long as the source: no restart cost per capture.
    callThread_.setExpiryTimeout(-1);
}

PortalWindowSource::~PortalWindowSource() {
    // Waits first for calls still running on the call thread, since one of them may hold the last
    // reference to a stream; only then are the parked streams deleted here.
    callThread_.waitForDone();
    destroyRetiredStreams();
}

void PortalWindowSource::retireStream(PipeWireStream* stream) {
    // On the source's thread the stream is deleted at once. On any other thread it is parked, and
    // a queued call deletes it later on the source's thread.
    if (QThread::currentThread() == thread()) {
        delete stream;
        return;
    }
    {
        const std::lock_guard lock(retiredMutex_);
        retired_.push_back(stream);
    }
    // The call is queued on this object, so it runs on the source's thread. One run may drain
    // several parked streams, and later runs then find the list empty.
    QMetaObject::invokeMethod(
            this, [this] { destroyRetiredStreams(); }, Qt::QueuedConnection);
}

void PortalWindowSource::destroyRetiredStreams() {
    std::vector<PipeWireStream*> streams;
    {
        const std::lock_guard lock(retiredMutex_);
        streams.swap(retired_);
    }
    for (PipeWireStream* stream : streams) {
        delete stream;
    }
}

// Only the current share can be live, and only while a stream exists and neither the share nor its
// stream has ended; a pending share never counts.
PortalWindowSource::Share* PortalWindowSource::live() const {
    if (!current_ || current_->ended || !current_->window->stream ||
        current_->window->stream->ended()) {
        return nullptr;
    }
    return current_.get();
}

void PortalWindowSource::publish() {
    std::shared_ptr<const SharedWindow> window;
    // An ended share publishes nothing, so the call thread stops listing it even before a newer
    // share replaces current_.
    if (current_ && !current_->ended) {
        window = current_->window;
    }
    const std::lock_guard lock(publishedMutex_);
    published_ = std::move(window);
}

std::shared_ptr<const PortalWindowSource::SharedWindow> PortalWindowSource::published() const {
    std::shared_ptr<const SharedWindow> window;
    {
        const std::lock_guard lock(publishedMutex_);
        window = published_;
    }
    // The stream can end on its own thread after publish ran, so its own ended flag is checked
    // again on every read.
    if (!window || !window->stream || window->stream->ended()) {
        return nullptr;
    }
    return window;
}

double PortalWindowSource::devicePixelRatio() const {
    const std::shared_ptr<const SharedWindow> window = published();
    const std::shared_ptr<const RawFrame> frame = window ? window->stream->newestFrame() : nullptr;
    // With nothing shared, or before the first frame, the ratio stays 1.
    return frame ? streamPixelRatio(frame->streamSize, window->streamPoints) : 1;
}

Result<std::vector<CandidateWindow>> PortalWindowSource::shareableWindows() {
    std::vector<CandidateWindow> windows;
    const std::shared_ptr<const SharedWindow> shared = published();
    if (!shared) {
        return windows;
    }
    const std::shared_ptr<const RawFrame> frame = shared->stream->newestFrame();
    if (!frame) {
        return windows;
    }
    CandidateWindow window;
    window.windowID = shared->nodeID;
    // In points, as on the other platforms: the capture size multiplies them back.
    const double ratio = streamPixelRatio(frame->streamSize, shared->streamPoints);
    // The frame's pixel size divided by the ratio gives points: a 2000 x 1000 frame at ratio 2 is
    // listed as 1000 x 500.
    window.frame = QRectF(QPointF(0, 0), QSizeF(frame->size) / ratio);
    if (!shared->identity.title.isEmpty()) {
        window.title = shared->identity.title;
    }
    const OwningApplication owner =
            sharedWindowOwner(shared->identity, [this](const QString& name) {
                const std::lock_guard lock(desktopEntriesMutex_);
                return desktopEntries_.find(name);
            });
    window.owningApplication = owner;
    windows.push_back(window);
    return windows;
}

qint32 PortalWindowSource::ownProcessID() const {
    return qint32(getpid());
}

std::optional<qint64> PortalWindowSource::launchTimeMs(qint32) {
    return std::nullopt;
}

bool PortalWindowSource::accessGranted() {
    return true;
}

void PortalWindowSource::requestAccess() {}

Result<QImage> PortalWindowSource::capture(quint32 windowID, int pixelWidth, int pixelHeight) {
    const std::shared_ptr<const SharedWindow> shared = published();
    // Only the one published window can be captured; any other id, or nothing shared, is refused.
    if (!shared || shared->nodeID != windowID) {
        return portalError(PortalError::windowNotShared);
    }
    if (pixelWidth <= 0 || pixelHeight <= 0) {
        return portalError(PortalError::captureFailed,
                           QStringLiteral("taille %1 x %2").arg(pixelWidth).arg(pixelHeight));
    }
    const std::shared_ptr<const RawFrame> frame = shared->stream->newestFrame();
    if (!frame) {
        return portalError(PortalError::noFrame);
    }
    QImage image = frameImage(*frame);
    if (image.isNull()) {
        return portalError(PortalError::captureFailed);
    }
    // The frame is stretched to the requested size without keeping its aspect, so a 1000 x 500
    // frame asked for at 800 x 600 comes back as 800 x 600.
    if (image.width() != pixelWidth || image.height() != pixelHeight) {
        image = image.scaled(pixelWidth, pixelHeight, Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

void PortalWindowSource::wantSoftware(DJSoftware software) {
    // Sessions and settings belong to the source's thread: a call from the call thread asks
    // there and returns; the window is listed once its first frame came either way.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
                this, [this, software] { startWanted(software); }, Qt::QueuedConnection);
        return;
    }
    startWanted(software);
}

void PortalWindowSource::startWanted(DJSoftware software) {
    // Nothing starts while any share is pending, while this software's share is already live, or
    // once this software's restore has been tried.
    if (pending_ || (live() && current_->software == software) ||
        restoreTried_.contains(rawValue(software))) {
        return;
    }
    const std::optional<QString> token = storedRestoreToken(settings_, software);
    // Without a stored token, the software is not marked as tried, so a later call can still
    // restore once a pick has stored a token.
    if (!token) {
        return;
    }
    restoreTried_.insert(rawValue(software));
    // The title kept by expectWindowTitle is handed over together with the token before the
    // session starts.
    if (const std::optional<QString> title = storedWindowTitle(settings_, software)) {
        retitleRememberedWindow(bus_, *token, *title);
    }
    // The serial is remembered so that settle can tell a failed restore apart and emit
    // restoreFailed.
    restoreSerials_.insert(startShare(software, token));
}

void PortalWindowSource::expectWindowTitle(const QString& title) {
    // Re-posted to the source's thread, where the settings and current_ belong.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
                this, [this, title] { expectWindowTitle(title); }, Qt::QueuedConnection);
        return;
    }
    // Written into the desktop's record at the next restore: the portal itself records the
    // title of the start again when the share ends.
    if (const Share* share = live()) {
        // Writes only when the title changed and a share is live; with no live share the title is
        // dropped.
        if (storedWindowTitle(settings_, share->software) != title) {
            storeWindowTitle(settings_, share->software, title);
        }
    }
}

bool PortalWindowSource::picksOnDesktop() const {
    return true;
}

QCoro::Task<Result<bool>> PortalWindowSource::pickOnDesktop(DJSoftware software) {
    // After each resumption, self tells whether the source still exists; if it does not, the pick
    // returns false.
    const QPointer<PortalWindowSource> self(this);
    const quint64 serial = startShare(software, std::nullopt);
    while (true) {
        const auto [settled, outcome, error] =
                co_await qCoro(this, &PortalWindowSource::shareSettled);
        if (!self) {
            co_return false;
        }
        // shareSettled fires for every share, restores included; settlements for other serials are
        // skipped until this one's arrives.
        if (settled != serial) {
            continue;
        }
        if (outcome == failed) {
            co_return error;
        }
        // A share replaced by a newer request settles as cancelled, so the pick returns false with
        // no error.
        co_return outcome == shared;
    }
}

quint64 PortalWindowSource::startShare(DJSoftware software,
                                       const std::optional<QString>& restoreToken) {
    if (pending_) {
        // A newer request replaces the one in flight, which settles as cancelled.
        const quint64 replaced = pending_->serial;
        pending_.reset();
        settle(replaced, cancelled);
    }
    auto share = std::make_unique<Share>();
    // Serials start at 1 and grow by one per share, so 0 never names a share.
    share->serial = ++serial_;
    share->software = software;
    share->session.reset(new ScreenCastSession(bus_));
    const quint64 serial = share->serial;
    ScreenCastSession* session = share->session.get();
    // Every handler captures the serial and checks it against pending_ or current_, so signals
    // from a session that was already replaced change nothing.
    connect(session, &ScreenCastSession::started, this,
            [this, serial](const SharedStream& stream) { sessionStarted(serial, stream); });
    // The DJ closing the chooser is told, unlike a request replaced by a newer one.
    connect(session, &ScreenCastSession::cancelled, this, [this, serial] {
        if (pending_ && pending_->serial == serial) {
            pending_.reset();
            settle(serial, failed, portalError(PortalError::cancelled));
        }
    });
    connect(session, &ScreenCastSession::failed, this, [this, serial](const ErrorValue& error) {
        if (pending_ && pending_->serial == serial) {
            pending_.reset();
            settle(serial, failed, error);
        }
    });
    connect(session, &ScreenCastSession::closed, this, [this, serial] { shareEnded(serial); });
    // pending_ is set before start, so a handler run from within start already finds its share.
    pending_ = std::move(share);
    session->start(restoreToken);
    return serial;
}

void PortalWindowSource::sessionStarted(quint64 serial, const SharedStream& stream) {
    if (!pending_ || pending_->serial != serial) {
        return;
    }
    Share& share = *pending_;
    // Every start hands out a new token and the old one no longer restores.
    storeRestoreToken(settings_, share.software, stream.restoreToken);
    share.window->identity =
            rememberedWindow(bus_, stream.restoreToken).value_or(SharedWindowIdentity{});
    // The title is stored even when the desktop remembered nothing, in which case the identity,
    // and so the title, is empty.
    storeWindowTitle(settings_, share.software, share.window->identity.title);
    share.window->nodeID = stream.nodeID;
    share.window->streamPoints = stream.size;
    const QPointer<PortalWindowSource> self(this);
    PipeWireStream::Events events;
    // Both callbacks run on the stream's thread. They only queue the work onto the source's thread
    // with the serial, where a late frame or end from an older share fails the serial check.
    events.firstFrame = [self, serial] {
        QMetaObject::invokeMethod(
                self, [self, serial] { self->firstFrame(serial); }, Qt::QueuedConnection);
    };
    events.ended = [self, serial] {
        QMetaObject::invokeMethod(
                self, [self, serial] { self->shareEnded(serial); }, Qt::QueuedConnection);
    };
    Result<std::unique_ptr<PipeWireStream>> opened =
            PipeWireStream::open(stream.remote.fileDescriptor(), stream.nodeID, std::move(events));
    // A stream that cannot open fails the share at once, and its session goes with pending_.
    if (!opened) {
        pending_.reset();
        settle(serial, failed, opened.error());
        return;
    }
    // Destroyed on this thread, whichever thread lets go of it last.
    share.window->stream = std::shared_ptr<PipeWireStream>(
            std::move(opened).value().release(),
            [this](PipeWireStream* stream) { retireStream(stream); });
    // The timer keeps only the serial. If the first frame came, or the share ended or was replaced
    // within 10000 ms, pending_ no longer matches and the timer does nothing.
    QTimer::singleShot(firstFrameTimeoutMs, this, [this, serial] {
        if (pending_ && pending_->serial == serial) {
            pending_.reset();
            settle(serial, failed, portalError(PortalError::noFrame));
        }
    });
}

void PortalWindowSource::firstFrame(quint64 serial) {
    if (!pending_ || pending_->serial != serial) {
        return;
    }
    // The new share replaces the old one, whose session closes with it.
    current_ = std::move(pending_);
    // Published before shareSettled and windowsChanged go out, so a listing prompted by either
    // already sees the new window.
    publish();
    settle(serial, shared);
    emit windowsChanged();
}

void PortalWindowSource::shareEnded(quint64 serial) {
    // The end of a live share only marks it and updates the listing. The share was settled at its
    // first frame, so no second settlement goes out.
    if (current_ && current_->serial == serial && !current_->ended) {
        current_->ended = true;
        publish();
        emit windowsChanged();
    } else if (pending_ && pending_->serial == serial) {
        pending_.reset();
        settle(serial, failed, portalError(PortalError::refused));
    }
}

void PortalWindowSource::settle(quint64 serial, Outcome outcome, const ErrorValue& error) {
    // The serial leaves restoreSerials_ at its one settlement, so the set holds only restores
    // still in flight.
    const bool restore = restoreSerials_.remove(serial);
    emit shareSettled(serial, int(outcome), error);
    // Only a failed restore is announced here; a restore replaced by a newer request settles as
    // cancelled and stays silent.
    if (restore && outcome == failed) {
        emit restoreFailed(error);
    }
}

}  // namespace zix
