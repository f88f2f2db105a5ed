#pragma once

#include <QString>

#include <optional>

namespace zix {

// The read-only information file installed with the program, a JSON object that may
// carry "ZIXPreviewOrigin" (a development origin of the hosted page).

// The text under "ZIXPreviewOrigin" in the file at `path`; nothing when the file is
// missing, unreadable, not a JSON object, or the key is absent or not a text.
std::optional<QString> readPreviewOrigin(const QString& path);

// The information file in `applicationDir` (the build tree), else in
// `applicationDir`/../share/zix-sidekare/ (an installed program); empty when neither exists.
QString packagedInfoPath(const QString& applicationDir);

// The same for the running program. Needs a QCoreApplication.
QString packagedInfoPath();

// The packaged preview origin, read on the first call only.
const std::optional<QString>& packagedPreviewOrigin();

}  // namespace zix
