#include "app/bridge_app.h"

#include "profiles/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>

namespace zix {

// Before anything writes the settings file: a damaged one is copied aside, since the next
// write would keep only what could be read, and the DJ is told where the copy is.
void BridgeApp::checkSettingsFile() {
    if (!platform.settings) {
        return;
    }
    const SettingsFileCheck check = keepDamagedSettingsFile(
            *platform.settings, QDateTime::fromMSecsSinceEpoch(platform.now()));
    if (!check.damaged) {
        return;
    }
    const QString file = QDir::toNativeSeparators(platform.settings->fileName());
    const QString text =
            check.keptCopy ? QStringLiteral(
                                     "Le fichier de réglages %1 est endommagé : une copie est "
                                     "gardée dans %2. Les zones qui n’ont pas pu être lues sont "
                                     "à tracer à nouveau.")
                                     .arg(file, QDir::toNativeSeparators(*check.keptCopy))
                           : QStringLiteral(
                                     "Le fichier de réglages %1 est endommagé et n’a pas pu être "
                                     "copié. Les zones qui n’ont pas pu être lues sont à tracer à "
                                     "nouveau.")
                                     .arg(file);
    if (controls.statusLabel) {
        controls.statusLabel->setText(text);
    }
    recordDiagnostic(text);
}

}  // namespace zix
