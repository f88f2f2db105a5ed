#include "app/page/web_engine_environment.h"

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace zix {

namespace {

void setUnlessSet(const char* name, const char* value) {
    if (!qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
}

void appendFlag(QByteArray& flags, const char* flag) {
    if (!flags.isEmpty()) {
        flags.append(' ');
    }
    flags.append(flag);
}

}  // namespace

void prepareWebEngine() {
    if (geteuid() == 0) {
        setUnlessSet("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // The panel's one page is small and mostly still: software drawing costs little CPU
    // there, while OpenGL on a machine without a GPU driver (Xvfb, virtual machines) loads
    // Mesa's llvmpipe and LLVM into the panel, about 90 MB resident just to draw it.
    setUnlessSet("QT_XCB_GL_INTEGRATION", "none");
    setUnlessSet("QT_QUICK_BACKEND", "software");

    // Read once, when the engine starts.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The engine's own texts ("Choisir un fichier", error pages) whatever the machine's locale.
    if (!flags.contains("--lang=")) {
        appendFlag(flags, "--lang=fr");
    }
    // Any GPU or GL flag is the user's own choice of drawing.
    if (!flags.contains("gpu") && !flags.contains("--use-gl")) {
        appendFlag(flags, "--disable-gpu");
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace zix
