/*
 * Drives the event pairing flow of the app through the fixture's fake dialogs. pair queues a
 * file-panel answer and a confirmation answer, then calls pairEvent, which reads the chosen
 * pairing file and asks for confirmation through an alert. A confirmed, valid file replaces
 * app->page's token and source address and raises loadSerial by one. A refused file only sets the
 * status text and shows no alert. The earlier pairing set in SetUp is checked after every path
 * that must leave it in place, and a global Qt message handler gathers log output so the token can
 * be searched for.
 */
#include "app/panel/floating_panel.h"
#include "app_fixture.h"
#include "service/pairing_file.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>
#include <QUrl>

namespace zix {
namespace {

// A 64-character lower-case hexadecimal token; the upper-case case below shows that case matters.
const QString kToken =
        QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
// The earlier pairing's token differs from kToken, so a kept pairing can be told from a replaced
// one.
const QString kEarlierToken = QString(64, QLatin1Char('e'));
// Expected title of the file panel.
const QString kTitle = QStringLiteral("Choisir le fichier ZIX-RAVERER-Zadoze.zixbridge");

// Everything Qt logs while a test runs, to look for the token in it.
QMutex logMutex;
// Shared between the handler and the test; the mutex covers messages logged from any thread.
QStringList logged;
QtMessageHandler previousHandler = nullptr;

// Each message is kept, then passed on to the handler that was installed before, so the usual log
// output continues.
void keepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        const QMutexLocker locker(&logMutex);
        logged << message;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

class PairingFlowTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The fixture's clock reads 2023-11-14T22:13:20Z.
        app->page.token = kEarlierToken;
        // The earlier pairing points at another event, letting expectPreviousPairing detect any
        // change.
        app->page.sourceURL =
                QUrl(QStringLiteral("http://127.0.0.1:9/live-sidekar?compact=1&event=old"));
    }

    // A pairing that passes every check. It expires after the fixture clock, and its appUrl is the
    // exact address expected after pairing. The markup in the event name is expected back verbatim
    // in the alert title.
    static QJsonObject validPairing() {
        return {
                {QStringLiteral("version"), 1},
                {QStringLiteral("appUrl"),
                 QStringLiteral("http://127.0.0.1:9/live-sidekar?compact=1&event=ev-42")},
                {QStringLiteral("eventId"), QStringLiteral("ev-42")},
                {QStringLiteral("eventName"), QStringLiteral("Soirée <b>Rooftop</b>")},
                {QStringLiteral("token"), kToken},
                {QStringLiteral("expiresAt"), QStringLiteral("2023-11-15T22:00:00.000Z")},
        };
    }

    // The file is truncated, so reusing a name in a loop replaces the earlier content. The path is
    // returned even if opening failed.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    QString write(const QString& name, const QJsonObject& object) {
        return write(name, QJsonDocument(object).toJson());
    }

    // Picks `path` in the file panel and gives `confirmation` to the alert, if one is shown.
    void pair(const std::optional<QString>& path, int confirmation = 0) {
        // Both answers are queued before the call. When no alert is shown, the alert answer stays
        // queued, which is why several tests clear alertAnswers afterwards.
        dialogs.openAnswers.push_back(path);
        // Button index 0 is the first button, "Associer"; index 1 is "Annuler".
        dialogs.alertAnswers.push_back(AlertAnswer{confirmation, {}, -1});
        app->pairEvent();
    }

    void expectPreviousPairing() {
        EXPECT_EQ(app->page.token, kEarlierToken);
        EXPECT_EQ(app->page.sourceURL,
                  QUrl(QStringLiteral("http://127.0.0.1:9/live-sidekar?compact=1&event=old")));
    }
};

TEST_F(PairingFlowTest, ConfirmedFileSetsTheTokenAndLoadsTheEventPage) {
    const QString status = app->controls.statusLabel->text();
    const quint64 loads = app->page.loadSerial;
    pair(write(QStringLiteral("ZIX-RAVERER-Zadoze.zixbridge"), validPairing()));

    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_EQ(dialogs.openRequests[0].title, kTitle);
    ASSERT_EQ(dialogs.openRequests[0].nameFilters.size(), 1);
    // Both .zixbridge and .json files are offered.
    EXPECT_TRUE(dialogs.openRequests[0].nameFilters[0].endsWith("(*.zixbridge *.json)"));

    ASSERT_EQ(dialogs.alerts.size(), 1u);
    const AlertRequest& asked = dialogs.alerts[0];
    EXPECT_EQ(asked.message, "Associer Soirée <b>Rooftop</b>");
    EXPECT_EQ(
            asked.informative,
            "Connexion privée à 127.0.0.1. Le Zadoze utilise uniquement cet événement, "
            "jusqu’à expiration de l’accès. Le fichier ne sera pas enregistré par l’application.");
    EXPECT_EQ(asked.buttons, (QStringList{"Associer", "Annuler"}));

    EXPECT_EQ(app->page.token, kToken);
    EXPECT_EQ(app->page.sourceURL,
              QUrl(QStringLiteral("http://127.0.0.1:9/live-sidekar?compact=1&event=ev-42")));
    EXPECT_EQ(app->page.loadSerial, loads + 1);
    // A successful pairing leaves the status label as it was.
    EXPECT_EQ(app->controls.statusLabel->text(), status);
}

TEST_F(PairingFlowTest, HttpsAddressWithPortKeepsItsQueryAndNamesItsHost) {
    QJsonObject pairing = validPairing();
    pairing[QStringLiteral("appUrl")] =
            QStringLiteral("https://sidekar.example:8443/live-sidekar?event=ev-42&compact=1");
    // An empty event name still gives the "Associer " prefix with its trailing space.
    pairing[QStringLiteral("eventName")] = QString();
    pair(write(QStringLiteral("p.json"), pairing));

    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].message, "Associer ");
    // The host is named without its port.
    EXPECT_TRUE(dialogs.alerts[0].informative.startsWith("Connexion privée à sidekar.example. "));
    // The address is kept verbatim, port and query order included.
    EXPECT_EQ(app->page.sourceURL.toString(),
              "https://sidekar.example:8443/live-sidekar?event=ev-42&compact=1");
    EXPECT_EQ(app->page.token, kToken);
}

TEST_F(PairingFlowTest, ConfirmationShowsTheHostAsItIsSpelledAndAPlainShortName) {
    const struct {
        const char* label;
        const char* appUrl;
        const char* shownHost;
    } hosts[] = {
            // Cyrillic letters that read as a well-known brand.
            {"look-alike script", "https://xn--80ak6aa92e.com/live-sidekar", "xn--80ak6aa92e.com"},
            {"plain Latin", "https://xn--caf-dma.fr/live-sidekar", "xn--caf-dma.fr (café.fr)"},
            {"mixed Cyrillic", "https://xn--pple-43d.com/live-sidekar", "xn--pple-43d.com"},
            {"Latin IPA look-alike", "https://xn--pple-p5b.com/live-sidekar", "xn--pple-p5b.com"},
            {"ASCII", "https://sidekar.example/live-sidekar", "sidekar.example"},
    };
    for (const auto& host : hosts) {
        SCOPED_TRACE(host.label);
        QJsonObject pairing = validPairing();
        pairing[QStringLiteral("appUrl")] = QString::fromUtf8(host.appUrl);
        dialogs.alerts.clear();
        // Answering 1 cancels, so every round leaves the pairing untouched and only the alert text
        // is checked.
        pair(write(QStringLiteral("host.zixbridge"), pairing), 1);
        ASSERT_EQ(dialogs.alerts.size(), 1u);
        // Every host is shown in the encoded form as spelled in the address. A readable form
        // follows in brackets only in the plain Latin case.
        EXPECT_TRUE(dialogs.alerts[0].informative.startsWith(
                QStringLiteral("Connexion privée à ") + QString::fromUtf8(host.shownHost) + ". "))
                << dialogs.alerts[0].informative.toStdString();
    }

    // A name that reverses what follows it, and far too long.
    QJsonObject pairing = validPairing();
    pairing[QStringLiteral("eventName")] =
            QStringLiteral("\u202EFête\u202C ") + QString(200, QLatin1Char('x'));
    dialogs.alerts.clear();
    pair(write(QStringLiteral("name.zixbridge"), pairing), 1);
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    // Both direction-control characters are removed, and the name is cut to "Fête " plus 75 x's,
    // 80 characters in all.
    EXPECT_EQ(dialogs.alerts[0].message,
              QStringLiteral("Associer Fête ") + QString(75, QLatin1Char('x')));
}

TEST_F(PairingFlowTest, CancellingThePanelOrTheConfirmationChangesNothing) {
    const QString path = write(QStringLiteral("a.zixbridge"), validPairing());
    const QString status = app->controls.statusLabel->text();
    const quint64 loads = app->page.loadSerial;

    // With the file panel cancelled, no alert is asked; the unused confirmation answer is then
    // cleared.
    pair(std::nullopt);
    EXPECT_TRUE(dialogs.alerts.empty());
    dialogs.alertAnswers.clear();

    // Index 1 is the "Annuler" button; -1 is an answer naming no button. Both must leave the
    // earlier pairing, the load count and the status alone.
    for (int button : {1, -1}) {
        pair(path, button);
        expectPreviousPairing();
        EXPECT_EQ(app->page.loadSerial, loads) << button;
        EXPECT_EQ(app->controls.statusLabel->text(), status) << button;
    }
    EXPECT_EQ(dialogs.alerts.size(), 2u);
}

TEST_F(PairingFlowTest, RefusedFilesOnlyShowTheStatusText) {
    // Each refused case differs from the valid pairing in exactly one key.
    const auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject pairing = validPairing();
        pairing[QString::fromUtf8(key)] = value;
        return QJsonDocument(pairing).toJson();
    };
    QJsonObject withoutEventId = validPairing();
    withoutEventId.remove(QStringLiteral("eventId"));
    // Valid JSON padded to exactly the limit.
    QByteArray oversized = QJsonDocument(validPairing()).toJson(QJsonDocument::Compact);
    // The file is padded with spaces to exactly pairingFileLimit bytes. It is refused although
    // still valid JSON, so a file at the limit is already too large.
    oversized.append(QByteArray(pairingFileLimit - oversized.size(), ' '));

    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
            {"expired a second ago", with("expiresAt", QStringLiteral("2023-11-14T22:13:19Z"))},
            {"expiring now", with("expiresAt", QStringLiteral("2023-11-14T22:13:20Z"))},
            {"20000 bytes", oversized},
            {"not JSON", QByteArray("ZIX pairing")},
            {"upper-case token", with("token", kToken.toUpper())},
            {"demonstration path with a slash",
             with("appUrl", QStringLiteral("https://sidekar.example/live-sidekar/"))},
            {"version 2", with("version", 2)},
            {"no eventId", QJsonDocument(withoutEventId).toJson()},
    };
    const quint64 loads = app->page.loadSerial;
    for (const auto& refused : cases) {
        app->controls.statusLabel->setText(QStringLiteral("avant"));
        pair(write(QStringLiteral("refused.zixbridge"), refused.bytes));
        EXPECT_EQ(app->controls.statusLabel->text(),
                  "Fichier invalide ou expiré. Préparez l’association depuis votre espace DJ.")
                << refused.what;
        expectPreviousPairing();
        EXPECT_EQ(app->page.loadSerial, loads) << refused.what;
        EXPECT_TRUE(dialogs.alerts.empty()) << refused.what;
        // Refused files show no alert, so the queued confirmation answer has to be cleared before
        // the next round.
        dialogs.alertAnswers.clear();
    }

    // A file that vanished between the panel and the read.
    pair(folder.filePath(QStringLiteral("gone.zixbridge")));
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Fichier invalide ou expiré. Préparez l’association depuis votre espace DJ.");
    expectPreviousPairing();
}

TEST_F(PairingFlowTest, TokenIsNeverShownJournaledLoggedOrStored) {
    // The handler covers one accepted pairing and one refused expired file, so both paths are
    // searched for the token.
    previousHandler = qInstallMessageHandler(keepMessage);
    pair(write(QStringLiteral("ok.zixbridge"), validPairing()));
    QJsonObject expired = validPairing();
    expired[QStringLiteral("expiresAt")] = QStringLiteral("2020-01-01T00:00:00Z");
    pair(write(QStringLiteral("expired.zixbridge"), expired));
    qInstallMessageHandler(previousHandler);
    ASSERT_EQ(app->page.token, kToken);

    QStringList visible;
    // Everything the panel shows is gathered: label texts and tooltips, button texts and tooltips,
    // every alert, every journal line, the last diagnostic, the window title and every logged
    // message.
    for (const QLabel* label : app->controls.panel->findChildren<QLabel*>()) {
        visible << label->text() << label->toolTip();
    }
    for (const QAbstractButton* button : app->controls.panel->findChildren<QAbstractButton*>()) {
        visible << button->text() << button->toolTip();
    }
    for (const AlertRequest& alert : dialogs.alerts) {
        visible << alert.message << alert.informative;
    }
    for (const QString& line : app->journal.diagnostics) {
        visible << line;
    }
    visible << app->journal.lastDiagnostic << app->controls.panel->windowTitle();
    {
        const QMutexLocker locker(&logMutex);
        visible << logged;
    }
    for (const QString& text : visible) {
        EXPECT_FALSE(text.contains(kToken)) << text.toStdString();
    }

    // Syncing first writes any pending settings to disk. If no settings file exists, the
    // stored-token check is skipped.
    settings->sync();
    QFile stored(settings->fileName());
    if (stored.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(stored.readAll().contains(kToken.toUtf8()));
    }
}

}  // namespace
}  // namespace zix
