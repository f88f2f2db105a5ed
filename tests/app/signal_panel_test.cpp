/*
 * Tests the audible-deck signal of the app. `signalScope` builds a scope from the chosen window,
 * the page's event and the catalog. `configureSignal` shows an alert with three choices, scripted
 * through the fixture's `dialogs`. `readSignal` accepts a `.zixlive` file only if it is fresh,
 * names an existing deck and matches the current scope, and the audible toggle acts on that
 * result. Signals are written with `AudibleSignal::encode`, stamped against the fixture's `nowMs`
 * clock, so ages are exact, and moving `nowMs` forward makes a written signal older.
 */
#include "app_fixture.h"
#include "signal/audible_signal.h"
#include "signal/signal_file.h"

#include <QFile>
#include <QStringList>

namespace zix {
namespace {

// Expected texts shared across tests. Each is compared exactly.
const QString kNoScope =
        QStringLiteral("Choisissez une fenêtre DJ et associez le catalogue avant le signal audio.");
const QString kChosen = QStringLiteral(
        "Signal choisi. Activez Auto après le test des zones. Aucun adaptateur DJ n’est fourni "
        "dans cette bêta.");
const QString kNoSignal = QStringLiteral(
        "Aucun adaptateur audio actif. Choisissez la platine à suivre : la lecture de ses titres "
        "fonctionne sans adaptateur.");
const QString kModeNote =
        QStringLiteral("Nouvelle platine choisie. Testez ses zones puis relancez le suivi.");

// The values match the alert's button order ("Choisir .zixlive", "Exporter le contexte",
// "Annuler"), so they serve as the scripted answer's button index.
enum Button { chooseButton = 0, exportButton = 1, cancelButton = 2 };

class SignalPanelTest : public AppFixture {
protected:
    // Every test starts with a full scope: window, process start, event and catalog.
    void SetUp() override {
        AppFixture::SetUp();
        giveScope();
    }

    // A chosen window of a started process, and the page's event and catalog.
    void giveScope() {
        // Also called inside loops to restore whatever the previous case cleared.
        chooseWindow();
        app->tracking.selectedProcessStarted = QStringLiteral("1699999000123");
        app->page.eventId = QStringLiteral("ev-42");
        app->page.catalogKey = QStringLiteral("catalog-7");
    }

    // Creates or truncates the file. A failed open is reported as a test failure, but the path is
    // still returned.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    // A signal from the adapter for the current scope, observed `age` ms ago.
    QString writeSignal(const QString& name, qint64 age, std::optional<int> deck = 2) {
        AudibleSignal signal;
        // Dereferences the scope, so this needs a full scope, and the signal then matches the
        // app's current scope exactly.
        signal.scope = *app->signalScope();
        signal.audibleDeck = deck;
        // For example, an age of 7000 stamps the signal seven seconds before the fixture's clock.
        signal.observedAt = nowMs - age;
        return write(name, signal.encode());
    }

    // Queues one alert answer that presses the given button. If nothing is queued, the scripted
    // dialogs dismiss the alert with -1.
    void answer(Button button) { dialogs.alertAnswers.push_back(AlertAnswer{button, {}, -1}); }
};

// The software's raw name, event, catalog, the fixture's window and process values, the
// application id, the process start and the deck count are all copied into the scope.
TEST_F(SignalPanelTest, ScopeCopiesTheChosenWindowEventAndCatalog) {
    app->setup.software = DJSoftware::mixxx;
    app->setup.deckCount = 3;
    const std::optional<AudibleScope> scope = app->signalScope();
    ASSERT_TRUE(scope);
    EXPECT_EQ(*scope, (AudibleScope{"mixxx", "ev-42", "catalog-7", "77", 1234, "org.mixxx.Mixxx",
                                    "1699999000123", 3}));
}

// Removing any one of the four parts leaves no scope. `configureSignal` then only puts `kNoScope`
// in both labels and opens no alert or file panel. The queued answer stays unused and is cleared,
// so it cannot answer the next case.
TEST_F(SignalPanelTest, WithoutAScopeTheButtonOnlySaysWhatIsMissing) {
    const struct {
        const char* what;
        void (*clear)(BridgeApp&);
    } cases[] = {
            {"no window",
             [](BridgeApp& a) {
                 a.tracking.selectedTarget.reset();
                 a.tracking.windowID.reset();
             }},
            {"no event", [](BridgeApp& a) { a.page.eventId.clear(); }},
            {"no catalog", [](BridgeApp& a) { a.page.catalogKey.clear(); }},
            {"no process start", [](BridgeApp& a) { a.tracking.selectedProcessStarted.clear(); }},
    };
    for (const auto& missing : cases) {
        giveScope();
        missing.clear(*app);
        EXPECT_FALSE(app->signalScope()) << missing.what;
        answer(chooseButton);
        app->configureSignal();
        EXPECT_EQ(app->controls.statusLabel->text(), kNoScope) << missing.what;
        EXPECT_EQ(app->controls.problemLabel->text(), kNoScope) << missing.what;
        EXPECT_TRUE(dialogs.alerts.empty()) << missing.what;
        EXPECT_TRUE(dialogs.openRequests.empty()) << missing.what;
        dialogs.alertAnswers.clear();
    }
}

// Export shows the alert once, then a save panel with a suggested template name and a JSON filter.
// The written bytes equal `signalTemplate` for the current scope and contain no token. Read back
// as the signal file, the template is rejected and tracking stays off.
TEST_F(SignalPanelTest, ExportedTemplateIsWrittenAndIsNoSignal) {
    const QString destination = folder.filePath(QStringLiteral("export.json"));
    answer(exportButton);
    dialogs.saveAnswers.push_back(destination);
    app->configureSignal();

    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].message, "Signal de platine audible");
    EXPECT_EQ(dialogs.alerts[0].informative,
              "Un adaptateur local doit fournir un fichier .zixlive actualisé. Exportez le "
              "contexte puis choisissez ce fichier. Sans adaptateur, choisissez manuellement la "
              "platine. MASTER de synchronisation n’indique pas le son diffusé.");
    EXPECT_EQ(dialogs.alerts[0].buttons,
              (QStringList{"Choisir .zixlive", "Exporter le contexte", "Annuler"}));
    ASSERT_EQ(dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(dialogs.saveRequests[0].suggestedName,
              "ZIX-RAVERER-Audio-Scope.zixlive-template.json");
    EXPECT_TRUE(dialogs.saveRequests[0].nameFilters.join(' ').contains("*.json"));
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Modèle exporté pour l’adaptateur local. Aucun identifiant privé ni image n’est "
              "inclus.");

    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, signalTemplate(*app->signalScope()));
    EXPECT_FALSE(bytes.contains("token"));

    // The adapter's template read back as the chosen signal file.
    app->setup.signalURL = write(QStringLiteral("template.zixlive"), bytes);
    EXPECT_FALSE(app->readSignal());
    EXPECT_FALSE(app->tracking.enabled);
}

// A path inside folders that do not exist cannot be written, so the status asks for a writable
// folder. A cancelled save panel (nullopt) leaves the status as it was. Both attempts opened a
// save panel.
TEST_F(SignalPanelTest, ExportThatCannotBeWrittenOrIsCancelled) {
    answer(exportButton);
    dialogs.saveAnswers.push_back(folder.filePath(QStringLiteral("missing/folder/t.json")));
    app->configureSignal();
    EXPECT_EQ(app->controls.statusLabel->text(),
              "Export du modèle impossible. Choisissez un dossier où vous pouvez écrire.");

    app->controls.statusLabel->setText(QStringLiteral("avant"));
    answer(exportButton);
    dialogs.saveAnswers.push_back(std::nullopt);
    app->configureSignal();
    EXPECT_EQ(app->controls.statusLabel->text(), "avant");
    EXPECT_EQ(dialogs.saveRequests.size(), 2u);
}

// The upper-case ".ZIXLIVE" is accepted, so the extension check ignores case. Choosing a file
// stops tracking and bumps `generation` once. Both labels show `kChosen`, while the journal
// records the mode-change note with the "idle" state.
TEST_F(SignalPanelTest, ChoosingAZixliveFileStopsTrackingAndSaysSo) {
    app->tracking.enabled = true;
    const quint64 generation = app->tracking.generation;
    const QString chosen = writeSignal(QStringLiteral("Adapter.ZIXLIVE"), 0);
    answer(chooseButton);
    dialogs.openAnswers.push_back(chosen);
    app->configureSignal();

    ASSERT_EQ(dialogs.openRequests.size(), 1u);
    EXPECT_TRUE(dialogs.openRequests[0].nameFilters.join(' ').contains("*.zixlive"));
    EXPECT_EQ(app->setup.signalURL, chosen);
    EXPECT_FALSE(app->tracking.enabled);
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(app->controls.statusLabel->text(), kChosen);
    EXPECT_EQ(app->controls.problemLabel->text(), kChosen);
    ASSERT_FALSE(app->journal.diagnostics.empty());
    EXPECT_TRUE(app->journal.diagnostics.back().endsWith("idle · " + kModeNote));
    // Chosen, not switched on: the follow menu still decides.
    EXPECT_FALSE(app->controls.audibleToggle->isChecked());
    EXPECT_TRUE(app->controls.modePicker->isEnabled());
}

// None of these changes the earlier file, the tracking, `generation` or the status. The cases are
// a valid signal with a ".json" name, a template name, a name with no extension, a cancelled
// panel, and "Annuler".
TEST_F(SignalPanelTest, OtherExtensionsCancelAndAnnulerDoNothing) {
    app->setup.signalURL = QStringLiteral("/tmp/earlier.zixlive");
    app->tracking.enabled = true;
    app->controls.statusLabel->setText(QStringLiteral("avant"));
    const quint64 generation = app->tracking.generation;

    const struct {
        const char* what;
        Button button;
        std::optional<QString> picked;
    } cases[] = {
            {"json file", chooseButton, writeSignal(QStringLiteral("signal.json"), 0)},
            {"template name", chooseButton, folder.filePath("x.zixlive-template.json")},
            {"no extension", chooseButton, folder.filePath("zixlive")},
            {"panel cancelled", chooseButton, std::nullopt},
            {"Annuler", cancelButton, folder.filePath("a.zixlive")},
    };
    for (const auto& attempt : cases) {
        answer(attempt.button);
        dialogs.openAnswers.push_back(attempt.picked);
        app->configureSignal();
        EXPECT_EQ(app->setup.signalURL, QStringLiteral("/tmp/earlier.zixlive")) << attempt.what;
        EXPECT_TRUE(app->tracking.enabled) << attempt.what;
        EXPECT_EQ(app->tracking.generation, generation) << attempt.what;
        EXPECT_EQ(app->controls.statusLabel->text(), "avant") << attempt.what;
        // Clears any open answer a case left unused, as the "Annuler" case does, so it is not
        // taken by the next case.
        dialogs.openAnswers.clear();
    }
    // "Annuler" opens no panel at all.
    EXPECT_EQ(dialogs.openRequests.size(), 4u);
    EXPECT_TRUE(dialogs.saveRequests.empty());
}

// With the default two decks, each case makes the toggle refuse. The cases are: no file, a signal
// seven seconds old, no audible deck, deck 3, and a file that does not exist. The toggle unchecks
// itself and the menu stays usable. Tracking and `generation` are left alone because nothing
// changed.
TEST_F(SignalPanelTest, AutoWithoutAFreshSignalTurnsItselfOff) {
    const struct {
        const char* what;
        std::optional<QString> file;
    } cases[] = {
            {"no file chosen", std::nullopt},
            {"seven seconds old", writeSignal(QStringLiteral("old.zixlive"), 7000)},
            {"no audible deck", writeSignal(QStringLiteral("none.zixlive"), 0, std::nullopt)},
            {"deck above the count", writeSignal(QStringLiteral("deck3.zixlive"), 0, 3)},
            {"missing file", folder.filePath(QStringLiteral("gone.zixlive"))},
    };
    for (const auto& attempt : cases) {
        app->setup.signalURL = attempt.file;
        app->tracking.enabled = true;
        const quint64 generation = app->tracking.generation;
        app->controls.audibleToggle->click();
        EXPECT_FALSE(app->controls.audibleToggle->isChecked()) << attempt.what;
        EXPECT_TRUE(app->controls.modePicker->isEnabled()) << attempt.what;
        EXPECT_EQ(app->controls.statusLabel->text(), kNoSignal) << attempt.what;
        EXPECT_EQ(app->controls.problemLabel->text(), kNoSignal) << attempt.what;
        // Refused, not a change of the follow mode.
        EXPECT_TRUE(app->tracking.enabled) << attempt.what;
        EXPECT_EQ(app->tracking.generation, generation) << attempt.what;
    }
}

// A signal 1.5 s old for deck 2 is accepted. Switching on disables the follow menu, stops
// tracking, drops the audible confirmation and bumps `generation`. After `nowMs` moves on 10 s,
// the signal is 11.5 s old and unreadable, yet switching off still works and bumps `generation` a
// second time.
TEST_F(SignalPanelTest, AutoWithAFreshSignalFollowsItAndDisablesTheMenu) {
    app->setup.signalURL = writeSignal(QStringLiteral("live.zixlive"), 1500, 2);
    const std::optional<AudibleSignal> read = app->readSignal();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->audibleDeck, 2);

    app->tracking.enabled = true;
    app->tracking.audibleConfirmed = true;
    const quint64 generation = app->tracking.generation;
    app->controls.audibleToggle->click();
    EXPECT_TRUE(app->controls.audibleToggle->isChecked());
    EXPECT_FALSE(app->controls.modePicker->isEnabled());
    EXPECT_FALSE(app->tracking.enabled);
    EXPECT_FALSE(app->tracking.audibleConfirmed);
    EXPECT_EQ(app->tracking.generation, generation + 1);
    EXPECT_EQ(app->controls.statusLabel->text(), kModeNote);

    // The signal ages past its limit: switching off needs no signal.
    nowMs += 10000;
    EXPECT_FALSE(app->readSignal());
    app->controls.audibleToggle->click();
    EXPECT_FALSE(app->controls.audibleToggle->isChecked());
    EXPECT_TRUE(app->controls.modePicker->isEnabled());
    EXPECT_EQ(app->tracking.generation, generation + 2);
}

// The signal was written for the first window's scope. Moving the selection and the window id to
// 78 changes the scope, so the same file no longer reads, and the toggle refuses to stay on.
TEST_F(SignalPanelTest, SignalForAnotherWindowIsNotBelieved) {
    app->setup.signalURL = writeSignal(QStringLiteral("live.zixlive"), 0, 1);
    ASSERT_TRUE(app->readSignal());
    app->tracking.selectedTarget = DJWindowIdentity{78, 1234, QStringLiteral("org.mixxx.Mixxx")};
    app->tracking.windowID = 78;
    EXPECT_FALSE(app->readSignal());
    app->controls.audibleToggle->click();
    EXPECT_FALSE(app->controls.audibleToggle->isChecked());
}

}  // namespace
}  // namespace zix
