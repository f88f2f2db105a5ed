/*
 * Turns an X11Error code into an ErrorValue in the X11 domain. The message is a fixed French
 * sentence for each code, with an optional detail appended.
 */
#include "capture/x11/x11_errors.h"

namespace zix {

namespace {

QString describe(X11Error code) {
    switch (code) {
        case X11Error::noDisplay:
            return QStringLiteral(
                    "Aucun affichage X11 disponible : impossible de lister ou de "
                    "capturer les fenêtres.");
        case X11Error::connectionLost:
            return QStringLiteral("La connexion à l’affichage X11 a été perdue.");
        case X11Error::listingFailed:
            return QStringLiteral("La liste des fenêtres X11 n’a pas pu être lue.");
        case X11Error::compositeMissing:
            return QStringLiteral(
                    "L’extension Composite du serveur X11 est absente : une fenêtre "
                    "seule ne peut pas être capturée.");
        case X11Error::windowNotShown:
            return QStringLiteral(
                    "La fenêtre n’est pas affichée (réduite ou sur un autre bureau).");
        case X11Error::windowClosed:
            return QStringLiteral("La fenêtre a été fermée.");
        case X11Error::captureFailed:
            return QStringLiteral("La capture de la fenêtre a échoué.");
    }
    // Reached only for a value outside the enumerators, such as an int cast to X11Error; the
    // message is then empty.
    return {};
}

}  // namespace

ErrorValue x11Error(X11Error code, const QString& detail) {
    QString description = describe(code);
    // For example, noDisplay with detail "DISPLAY n’est pas défini" yields the noDisplay sentence
    // followed by " (DISPLAY n’est pas défini)". An empty detail adds nothing.
    if (!detail.isEmpty()) {
        description += QStringLiteral(" (") + detail + u')';
    }
    // The numeric code is the enumerator's explicit value, from 1 to 7.
    return {x11ErrorDomain, int(code), description};
}

}  // namespace zix
