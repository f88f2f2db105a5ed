#include "app/page/page_policies.h"

#include "app/page/page_catalog.h"
#include "core/display_text.h"
#include "service/bridge_ravererion.h"
#include "service/source_address.h"

#include <QTextBoundaryFinder>

namespace zix {

QString PageTexts::httpError(int statusCode) {
    return QStringLiteral("Page indisponible (") + QString::number(statusCode) +
           QStringLiteral("). Cliquez Recharger le Sidekar ou associez un nouvel événement.");
}

QString PageTexts::connectionFailed(const QString& host, const QString& reason) {
    return QStringLiteral("Connexion impossible à ") + host + QStringLiteral(" (") + reason +
           QStringLiteral("). Vérifiez Internet et l’adresse du service.");
}

QString PageTexts::connectionFailed(const QUrl& sourceURL, const QString& reason) {
    if (!trusted(sourceURL, BridgeRavererion::site())) {
        return connectionFailed(hostText(sourceURL), reason);
    }
    return QStringLiteral("Connexion impossible à ") + hostText(sourceURL) + QStringLiteral(" (") +
           reason +
           QStringLiteral(
                   "). Vérifiez Internet, ou essayez l’aperçu local : lancez sidekar-preview "
                   "(paquet zix-sidekare-tools) puis Réglages → Adresse… → "
                   "http://127.0.0.1:8787.");
}

QString hostText(const QUrl& sourceURL) {
    const QString host = sourceURL.host();
    return host.isEmpty() ? QStringLiteral("ZIX RAVERER") : host;
}

NavigationDecision navigationDecision(const QUrl& target, NavigationFrame frame, bool redirect,
                                      const QUrl& sourceURL) {
    if (target.isValid() && !target.isEmpty() && trusted(target, sourceURL)) {
        return {true, std::nullopt};
    }
    if (frame == NavigationFrame::sub) {
        return {false, std::nullopt};
    }
    if (redirect && frame == NavigationFrame::main) {
        return {false, PageTexts::responseRefused};
    }
    return {false, PageTexts::navigationRefused};
}

namespace {

// File names hold at most 255 bytes on Linux file systems; a longer name makes the save
// panel refuse to save. The extension is kept whenever it is short.
QString fittedFileName(const QString& name) {
    constexpr qsizetype maximumBytes = 255;
    if (utf8Length(name) <= maximumBytes) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    const QString base = name.left(name.size() - extension.size());
    const qsizetype budget = maximumBytes - utf8Length(extension);
    // Whole characters only, so that no accent or emoji is split.
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, base);
    qsizetype kept = 0;
    qsizetype bytes = 0;
    for (qsizetype next = boundaries.toNextBoundary(); next > 0;
         next = boundaries.toNextBoundary()) {
        bytes += utf8Length(base.mid(kept, next - kept));
        if (bytes > budget) {
            break;
        }
        kept = next;
    }
    // Nothing of the name fits before its extension: a bare extension would be a hidden file.
    return (kept > 0 ? base.left(kept) : QStringLiteral("téléchargement")) + extension;
}

}  // namespace

QString downloadFileName(const QString& suggested) {
    QString name = withoutBidiControls(suggested);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    // Neither hidden nor padded: dots and spaces go from the front, spaces from the end (also
    // where the cut left them).
    qsizetype start = 0;
    while (start < name.size() && (name[start] == QLatin1Char('.') || name[start].isSpace())) {
        ++start;
    }
    name = fittedFileName(name.mid(start).trimmed()).trimmed();
    return name.isEmpty() ? QStringLiteral("téléchargement") : name;
}

QStringList libraryFileFilters() {
    return {QStringLiteral("Bibliothèques (*.csv *.tsv *.tab *.txt *.text *.xml *.nml)"),
            QStringLiteral("Texte séparé par des virgules (*.csv)"),
            QStringLiteral("Texte séparé par des tabulations (*.tsv *.tab)"),
            QStringLiteral("Texte brut (*.txt *.text)"),
            QStringLiteral("XML (*.xml)"),
            QStringLiteral("Collection Traktor NML (*.nml)")};
}

QUrl guideURL(const std::optional<QString>& previewOrigin) {
    QUrl guide = BridgeRavererion::site();
    if (previewOrigin) {
        // The development origin serves its own guide beside its demonstration page.
        if (std::optional<QUrl> demo =
                    BridgeRavererion::demoURL(QUrl(*previewOrigin, QUrl::StrictMode))) {
            guide = demo->adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        }
    }
    QString path = guide.path();
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    guide.setPath(path + QStringLiteral("zix-connect-bridge-mac-guide.html"));
    return guide;
}

}  // namespace zix
