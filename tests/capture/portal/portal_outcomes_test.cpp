// What the DJ reads for each way the desktop's window sharing can end without a window.
#include "capture/portal/portal_errors.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zix {
namespace {

const QString missing = QStringLiteral(
        "Ce bureau n’offre pas le partage de fenêtres (xdg-desktop-portal absent). Installez-le "
        "ou ouvrez une session X11.");
const QString refused = QStringLiteral(
        "Le bureau a refusé le partage de la fenêtre. Cliquez Détecter le logiciel et "
        "autorisez le partage.");
const QString failed = QStringLiteral(
        "Le partage de fenêtre du bureau a échoué. Cliquez Détecter le logiciel pour "
        "réessayer.");

TEST(PortalOutcomes, EachOutcomeHasItsFrenchText) {
    const std::pair<PortalError, QString> rows[] = {
            {PortalError::cancelled,
             QStringLiteral("Partage annulé : aucune fenêtre choisie. Cliquez Détecter le "
                            "logiciel pour choisir celle du logiciel DJ.")},
            {PortalError::refused, refused},
            {PortalError::noPortal, missing},
            {PortalError::portalFailed, failed},
            {PortalError::windowNotShared,
             QStringLiteral("Cette fenêtre n’est plus partagée par le bureau.")},
    };
    for (const auto& [code, text] : rows) {
        const ErrorValue error = portalError(code);
        EXPECT_EQ(error.domain, portalErrorDomain);
        EXPECT_EQ(error.code, int(code));
        EXPECT_EQ(error.description, text);
    }
}

// The bus's own words are English and never reach the DJ.
TEST(PortalOutcomes, AFailedCallIsToldWithoutTheBussOwnMessage) {
    const struct {
        QDBusError::ErrorType type;
        const char* message;
        QString text;
    } rows[] = {
            {QDBusError::ServiceUnknown,
             "The name org.freedesktop.portal.Desktop was not provided by any .service files",
             missing},
            {QDBusError::UnknownInterface, "No such interface “org.freedesktop.portal.ScreenCast”",
             missing},
            {QDBusError::UnknownMethod, "No such method “CreateSession”", missing},
            {QDBusError::AccessDenied, "Access denied", refused},
            {QDBusError::Failed, "Invalid session", failed},
            {QDBusError::NoReply, "Did not receive a reply", failed},
            {QDBusError::InvalidArgs, "Invalid restore token", failed},
    };
    for (const auto& row : rows) {
        const QString message = QString::fromUtf8(row.message);
        const QDBusError error(row.type, message);
        const ErrorValue told = portalCallError(error);
        EXPECT_EQ(told.description, row.text) << row.message;
        EXPECT_FALSE(told.description.contains(message)) << row.message;
    }
}

}  // namespace
}  // namespace zix
