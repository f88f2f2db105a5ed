#include "app/display_loss.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace zix {

namespace {

std::atomic<bool> normalEnd = false;
std::atomic<bool> explained = false;

void explainUnlessNormal() {
    // Xlib may call exit() again from within the first one; say it once.
    if (normalEnd || explained.exchange(true)) {
        return;
    }
    std::fprintf(stderr, "%s\n", displayLostText().toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

QString displayLostText() {
    return QStringLiteral(
            "ZIX Sidekare s’arrête : la connexion à l’affichage (serveur X) est perdue. Les "
            "réglages enregistrés sont conservés ; relancez ZIX Sidekare une fois l’affichage "
            "revenu.");
}

void explainExitOnDisplayLoss() {
    std::atexit(explainUnlessNormal);
}

void endsNormally() {
    normalEnd = true;
}

}  // namespace zix
