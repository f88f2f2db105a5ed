/*
 * Turns a PortalError code into the ErrorValue the DJ sees. describe picks one fixed French
 * sentence per code, and portalError adds an optional detail in brackets and stamps the ScreenCast
 * domain with the code's number. portalCallError folds a D-Bus call error into one of three codes,
 * so the bus's own wording never reaches the text.
 */
#include "capture/portal/portal_errors.h"

namespace zix {

namespace {

QString describe(PortalError code) {
    switch (code) {
        case PortalError::noPortal:
            return QStringLiteral(
                    "Ce bureau n’offre pas le partage de fenêtres (xdg-desktop-portal absent). "
                    "Installez-le ou ouvrez une session X11.");
        case PortalError::refused:
            return QStringLiteral(
                    "Le bureau a refusé le partage de la fenêtre. Cliquez Détecter le logiciel "
                    "et autorisez le partage.");
        case PortalError::cancelled:
            return QStringLiteral(
                    "Partage annulé : aucune fenêtre choisie. Cliquez Détecter le logiciel "
                    "pour choisir celle du logiciel DJ.");
        case PortalError::portalFailed:
            return QStringLiteral(
                    "Le partage de fenêtre du bureau a échoué. Cliquez Détecter le logiciel "
                    "pour réessayer.");
        case PortalError::noStream:
            return QStringLiteral("Le bureau a démarré le partage sans aucune fenêtre.");
        case PortalError::pipewireFailed:
            return QStringLiteral("Le flux PipeWire de la fenêtre partagée n’a pas pu s’ouvrir.");
        case PortalError::noFrame:
            return QStringLiteral("La fenêtre partagée n’a envoyé aucune image.");
        case PortalError::windowNotShared:
            return QStringLiteral("Cette fenêtre n’est plus partagée par le bureau.");
        case PortalError::captureFailed:
            return QStringLiteral("La capture de la fenêtre partagée a échoué.");
    }
    // Reached only for a value outside the listed cases, such as an integer cast to PortalError;
    // the description is then empty.
    return {};
}

}  // namespace

ErrorValue portalError(PortalError code, const QString& detail) {
    QString description = describe(code);
    // An empty detail adds nothing, so the sentence keeps its own full stop as the end. A detail
    // such as "taille 0 x 5" makes the text end in " (taille 0 x 5)".
    if (!detail.isEmpty()) {
        description += QStringLiteral(" (") + detail + u')';
    }
    return {portalErrorDomain, int(code), description};
}

ErrorValue portalCallError(const QDBusError& error) {
    switch (error.type()) {
        // Anything showing that no one answers at the portal's name, object, interface or method,
        // or that the bus itself is gone, counts as no portal at all.
        case QDBusError::ServiceUnknown:
        case QDBusError::UnknownObject:
        case QDBusError::UnknownInterface:
        case QDBusError::UnknownMethod:
        case QDBusError::Disconnected:
            return portalError(PortalError::noPortal);
        case QDBusError::AccessDenied:
            return portalError(PortalError::refused);
        // Every other bus error, a timeout included, is reported as a plain portal failure.
        default:
            return portalError(PortalError::portalFailed);
    }
}

}  // namespace zix
