#pragma once

#include "capture/windows/window_source.h"
#include "profiles/dj_software.h"
#include "service/error_value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zix {

inline const QString djWindowErrorDomain = QStringLiteral("DJWindow");

// Layer 0, wider than 250 points and higher than 150 (both strictly), with an owner.
bool qualifies(const CandidateWindow& window);

// The bundle identifier, or "process:" and the pid when it is empty.
QString applicationID(const OwningApplication& application);

// The identity that pins this window; nothing for a window without an owner.
std::optional<DJWindowIdentity> windowIdentity(const CandidateWindow& window);

// Keeps the qualifying windows of other processes whose application is accepted, then
// sorts them stably by application name (code-point order) and window number.
std::vector<CandidateWindow> candidateWindows(
        const std::vector<CandidateWindow>& listed, qint32 ownProcessID,
        const std::function<bool(const OwningApplication&)>& accepted);

// The candidate windows of a software, ordered; a listing failure is passed on.
Result<std::vector<CandidateWindow>> matchingWindows(WindowSource& source, DJSoftware software);

// The launch time of a process as decimal whole milliseconds since 1970, "" when unknown.
QString processStartedText(WindowSource& source, qint32 processID);

// Finds the pinned window again. `processStarted` is the launch time text taken when the
// window was chosen ("" skips the relaunch check). DJWindow 2: the application was
// relaunched; DJWindow 1: the window is not among the qualifying on-screen windows.
Result<CandidateWindow> selectedWindow(WindowSource& source, const DJWindowIdentity& target,
                                       const QString& processStarted);

}  // namespace zix
