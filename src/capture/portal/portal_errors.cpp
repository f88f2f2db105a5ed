#include "capture/portal/portal_errors.h"

namespace zix {

namespace {

QString describe(PortalError code) {
    switch (code) {
        case PortalError::noPortal:
            return QStringLiteral("Le portail de partage d’écran du bureau ne répond pas.");
        case PortalError::refused:
            return QStringLiteral("Le bureau n’a partagé aucune fenêtre.");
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
    return {};
}

}  // namespace

ErrorValue portalError(PortalError code, const QString& detail) {
    QString description = describe(code);
    if (!detail.isEmpty()) {
        description += QStringLiteral(" (") + detail + u')';
    }
    return {portalErrorDomain, int(code), description};
}

}  // namespace zix
