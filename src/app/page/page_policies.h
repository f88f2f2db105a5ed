#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zix {

// Texts of the refusals, shown as page failures.
namespace PageTexts {
inline const QString navigationRefused =
        QStringLiteral("Navigation externe bloquée. Associez l’événement depuis votre navigateur.");
inline const QString responseRefused = QStringLiteral(
        "Redirection externe bloquée. Associez l’événement depuis votre navigateur.");
QString httpError(int statusCode);
// `reason`: what went wrong, in French (networkFailureText).
QString connectionFailed(const QString& host, const QString& reason);
// The same for the page at `sourceURL`. The hosted service out of reach (offline, or a
// package whose service address is not live yet) also says how to try the panel with the
// local preview of the tools package instead.
QString connectionFailed(const QUrl& sourceURL, const QString& reason);
inline const QString loadInterrupted = QStringLiteral("Chargement du Sidekar interrompu.");
inline const QString processEnded =
        QStringLiteral("Le Sidekar s’est interrompu (processus de la page arrêté).");
inline const QString catalogMissing = QStringLiteral(
        "Page chargée, catalogue non reçu. Vérifiez l’association ou cliquez Recharger le "
        "Sidekar.");
inline const QString connectionTooLong =
        QStringLiteral("Connexion trop longue. Vérifiez Internet ou cliquez Recharger le Sidekar.");
}  // namespace PageTexts

// The host of the page address as the texts show it.
QString hostText(const QUrl& sourceURL);

// Where a navigation the page attempts is headed.
enum class NavigationFrame { main, sub, newWindow };

struct NavigationDecision {
    bool allow = false;
    std::optional<QString> failure;  // for pageError
};

// Only the origin of the page in use may be shown. A refused move of the main frame or a
// new window is reported; a refused sub-frame is cancelled silently. `redirect` tells a
// server redirect (a response on another origin) from a navigation the page started.
NavigationDecision navigationDecision(const QUrl& target, NavigationFrame frame, bool redirect,
                                      const QUrl& sourceURL);

// The file name a download is saved under: the last component of the suggested name,
// without bidirectional controls, leading dots or surrounding spaces, cut to 255 bytes;
// "téléchargement" when nothing is left.
QString downloadFileName(const QString& suggested);

// The library file panel's filters: the five allowed types.
QStringList libraryFileFilters();

// The guide page on the hosted site.
// The guide on the packaged development origin when there is one, else on the public site.
QUrl guideURL(const std::optional<QString>& previewOrigin = std::nullopt);

}  // namespace zix
