/*
 * Tests the address dialog and the demo and guide links of an app built with a local preview
 * origin. Each test drives configureAddress through scripted alert answers. It then checks the
 * page's source address, its token and the panel's labels; the 64-character token set up front
 * shows whether a change dropped it.
 */
#include "app_fixture.h"

#include <QUrl>

namespace zix {
namespace {

class AddressTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Replaces the app made by AppFixture::SetUp with one that has a preview origin, so its
        // panel must be built again.
        app = makeApp(QStringLiteral("http://127.0.0.1:8787"));
        app->buildPanel();
        app->page.token = QString(64, QLatin1Char('a'));
    }

    // Queues one scripted reply for the next alert: the index of the pressed button and the text
    // left in the field. Button 0 is "Ouvrir la démo" and 1 is "Annuler", in the button order
    // checked below.
    void answer(int button, const QString& text) {
        dialogs.alertAnswers.push_back(AlertAnswer{button, text, -1});
    }
};

// A development build's Démo and Guide buttons go to its packaged origin.
TEST_F(AddressTest, DemoAndGuideUseThePackagedOrigin) {
    app->page.sourceURL = QUrl("https://sidekar.example.org/live-sidekar?event=e");
    app->loadDemo();
    // The earlier address's host, path and query give way to the demo page on the preview origin,
    // and the token is dropped with it.
    EXPECT_EQ(app->page.sourceURL, QUrl("http://127.0.0.1:8787/live-sidekar?compact=1&demo=1"));
    EXPECT_FALSE(app->page.token.has_value());

    std::vector<QUrl> opened;
    bool browserOpens = true;
    app->platform.openInBrowser = [&](const QUrl& address) {
        opened.push_back(address);
        return browserOpens;
    };
    app->openGuide();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("http://127.0.0.1:8787/zix-connect-bridge-mac-guide.html"));
    // Without a browser the panel says where to go.
    browserOpens = false;
    app->openGuide();
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Aucun navigateur n’a pu être ouvert. Ouvrez vous-même : "
              "http://127.0.0.1:8787/zix-connect-bridge-mac-guide.html");
}

TEST_F(AddressTest, AsksWithThePrefilledOrigin) {
    EXPECT_EQ(app->page.sourceURL, QUrl("http://127.0.0.1:8787/live-sidekar?compact=1&demo=1"));
    // Cancelling only lets the dialog be inspected; this test looks at what was asked.
    answer(1, {});
    app->configureAddress();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    const AlertRequest& asked = dialogs.alerts.front();
    EXPECT_EQ(asked.message, "Adresse de ZIX RAVERER");
    EXPECT_EQ(asked.informative,
              "Le site public fonctionne sans serveur local. Une prévisualisation locale peut être "
              "choisie pour le développement. Ce choix ouvre une démo et retire l’accès à "
              "l’événement précédent.");
    EXPECT_EQ(asked.buttons, (QStringList{"Ouvrir la démo", "Annuler"}));
    ASSERT_TRUE(asked.accessory.has_value());
    EXPECT_EQ(asked.accessory->kind, AlertAccessory::Kind::textField);
    EXPECT_EQ(asked.accessory->text, "http://127.0.0.1:8787");
    EXPECT_EQ(asked.accessory->size, QSize(390, 26));
}

TEST_F(AddressTest, TrimmedEntryOpensTheDemoAndDropsTheToken) {
    // Surrounding spaces and the newline are trimmed. Scheme, host and port are kept, while path,
    // query and fragment give way to the demo page.
    answer(0, "  https://preview.example.org:8443/old/path?token=x#frag \n");
    app->configureAddress();
    EXPECT_EQ(app->page.sourceURL,
              QUrl("https://preview.example.org:8443/live-sidekar?compact=1&demo=1"));
    EXPECT_FALSE(app->page.token.has_value());
}

TEST_F(AddressTest, RefusedEntryOnlySaysSo) {
    const QUrl before = app->page.sourceURL;
    // Plain HTTP to a non-local host, a user name with a password, another scheme, free text and
    // an empty entry are each refused. The address, the token and the connection label stay as
    // they were.
    for (const char* typed :
         {"http://example.org", "https://user:pw@example.org", "ftp://x", "not an address", ""}) {
        answer(0, QString::fromUtf8(typed));
        app->configureAddress();
        EXPECT_EQ(app->controls.statusLabel->text(),
                  "Adresse invalide : utilisez HTTPS, ou une adresse locale de développement.")
                << typed;
        EXPECT_EQ(app->controls.connectionLabel->text(), "Connexion à ZIX RAVERER…") << typed;
        EXPECT_EQ(app->page.sourceURL, before) << typed;
        EXPECT_EQ(app->page.token, QString(64, QLatin1Char('a'))) << typed;
    }
}

TEST_F(AddressTest, CancelChangesNothing) {
    const QUrl before = app->page.sourceURL;
    // Button 1 is "Annuler", and -1 is handled the same way; neither applies the typed address.
    for (int button : {1, -1}) {
        answer(button, "https://other.example.org");
        app->configureAddress();
        EXPECT_EQ(app->page.sourceURL, before);
        EXPECT_EQ(app->page.token, QString(64, QLatin1Char('a')));
        EXPECT_EQ(app->controls.connectionLabel->text(), "Connexion à ZIX RAVERER…");
    }
}

}  // namespace
}  // namespace zix
