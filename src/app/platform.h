#pragma once

#include "app/requests/alert_sound.h"
#include "capture/audio/audio_source.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace zix {

class Dialogs;
class TextRecognizer;
class WindowSource;

// Monotonic uptime in seconds and wall-clock milliseconds since 1970.
double systemUptime();
qint64 systemNowMs();

// QDesktopServices::openUrl.
bool openInDefaultBrowser(const QUrl& address);

// Older than every threshold: any elapsed time measured from it exceeds them all.
inline constexpr double distantPast = -1.0e12;

// The platform services the application object drives, handed over at creation so that
// tests can put doubles in their place. The pointers must outlive the application object.
struct Platform {
    WindowSource* windows = nullptr;
    // One recogniser per worker thread; called from the worker that will use it.
    std::function<std::unique_ptr<TextRecognizer>()> recognizers;
    // Taken over by the audio monitor.
    std::unique_ptr<AudioSource> audio;
    Dialogs* dialogs = nullptr;
    // The user defaults store that keeps calibrations.
    QSettings* settings = nullptr;
    std::function<double()> uptime = systemUptime;
    std::function<qint64()> now = systemNowMs;
    // Where the page's downloads wait for the DJ's choice; empty: in the user's cache.
    QString downloadStaging;
    // The packaged ZIXPreviewOrigin text, if any.
    std::optional<QString> previewOrigin;
    // The alert for newly arrived guest requests.
    std::function<void()> playAlert = [] { playNewRequestAlert(); };
    // Opens an address in the default browser; false when no browser could be opened.
    std::function<bool(const QUrl&)> openInBrowser = openInDefaultBrowser;
};

}  // namespace zix
