/*
 * Tests the diagnostics journal through the app fixture. Each recordDiagnostic or publish call
 * adds a line stamped with the fixture clock, and lines are kept in app->journal. showDiagnostics
 * then renders the newest of them as one alert in the fake dialogs. The fixture's nowMs drives the
 * stamps, so moving it between calls changes the time printed on later lines.
 */
#include "app/panel/journal.h"
#include "app_fixture.h"

#include <QStringList>

namespace zix {
namespace {

using JournalTest = AppFixture;

// journalTime follows each locale's own time format, always with seconds and never with a zone
// name. An American locale gives a 12-hour clock, so 21:07:45 starts with "9:07:45".
TEST(JournalTime, LocaleStandardTimeWithSecondsAndNoZone) {
    const QDateTime evening(QDate(2024, 5, 3), QTime(21, 7, 45), Qt::UTC);
    EXPECT_EQ(journalTime(evening, QLocale(QLocale::French, QLocale::France)), "21:07:45");
    EXPECT_EQ(journalTime(evening, QLocale(QLocale::German, QLocale::Germany)), "21:07:45");
    const QString american = journalTime(evening, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(american.startsWith("9:07:45")) << american.toStdString();
    EXPECT_FALSE(american.contains("UTC")) << american.toStdString();
}

TEST_F(JournalTest, LinesCarryTimeDotAndMessageAndDropImmediateRepeats) {
    // 1 700 000 000 000 ms is 22:13:20 UTC; the tests run with TZ=UTC.
    app->recordDiagnostic("reading · Lecture");
    // An identical message straight after itself is dropped.
    app->recordDiagnostic("reading · Lecture");
    // Moving the fixture clock one second forward makes the next lines read 22:13:21.
    nowMs += 1000;
    app->recordDiagnostic("playing · Titre");
    // The same text is kept again here, because a different line came between, so only immediate
    // repeats are dropped.
    app->recordDiagnostic("reading · Lecture");
    const std::vector<QString> expected = {"22:13:20 · reading · Lecture",
                                           "22:13:21 · playing · Titre",
                                           "22:13:21 · reading · Lecture"};
    EXPECT_EQ(app->journal.diagnostics, expected);
    // lastDiagnostic holds the raw message without its time stamp.
    EXPECT_EQ(app->journal.lastDiagnostic, "reading · Lecture");
}

TEST_F(JournalTest, KeepsTheNewest150Lines) {
    // There are 151 messages for a cap of 150, so exactly the oldest one, message 1, must go.
    for (int i = 1; i <= 151; ++i) {
        app->recordDiagnostic(QStringLiteral("message %1").arg(i));
    }
    ASSERT_EQ(app->journal.diagnostics.size(), 150u);
    EXPECT_TRUE(app->journal.diagnostics.front().endsWith(" · message 2"));
    EXPECT_TRUE(app->journal.diagnostics.back().endsWith(" · message 151"));
}

TEST_F(JournalTest, DialogShowsThe35NewestLinesThenTheClosingSentence) {
    // With 150 lines and 35 shown, the dialog runs from message 150 − 35 + 1 = 116 through message
    // 150.
    for (int i = 1; i <= 150; ++i) {
        app->recordDiagnostic(QStringLiteral("message %1").arg(i));
    }
    app->showDiagnostics();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    const AlertRequest& shown = dialogs.alerts.front();
    EXPECT_EQ(shown.message, "Journal ZIX Sidekare");
    EXPECT_EQ(shown.buttons, QStringList{"Fermer"});
    EXPECT_FALSE(shown.accessory.has_value());

    const QString sentence = QStringLiteral("\n\nLe son n’est jamais enregistré dans ce journal.");
    ASSERT_TRUE(shown.informative.endsWith(sentence));
    // Removing the closing sentence leaves the lines joined by single newlines, with no trailing
    // newline, so the split gives exactly 35 entries.
    const QStringList lines = shown.informative.chopped(sentence.size()).split('\n');
    ASSERT_EQ(lines.size(), 35);
    EXPECT_EQ(lines.front(), "22:13:20 · message 116");
    EXPECT_EQ(lines.back(), "22:13:20 · message 150");
    EXPECT_EQ(app->journal.diagnostics.size(), 150u);  // showing changes nothing
}

TEST_F(JournalTest, DialogNamesStatusesInFrenchBesideTheirWord) {
    // publish writes one line of status word and note. The dialog, not the journal, replaces the
    // word with its French label followed by the word in brackets.
    app->publish({"playing", QString("t1"), 1, "Mixxx · platine 1 en lecture · choix DJ."});
    app->publish({"idle", std::nullopt, std::nullopt, "Détection arrêtée."});
    app->recordDiagnostic(QStringLiteral("Demande Titre : accepted"));
    app->showDiagnostics();
    const QStringList lines = dialogs.alerts.front().informative.split('\n');
    EXPECT_TRUE(
            lines[0].endsWith(" · En lecture (playing) · Mixxx · platine 1 en lecture · "
                              "choix DJ."));
    EXPECT_TRUE(lines[1].endsWith(" · En veille (idle) · Détection arrêtée."));
    // A line from recordDiagnostic carries no status word, so the dialog leaves it as written.
    EXPECT_TRUE(lines[2].endsWith(" · Demande Titre : accepted"));
    // The journal itself keeps the raw words.
    EXPECT_TRUE(
            app->journal.diagnostics[0].endsWith(" · playing · Mixxx · platine 1 en lecture · "
                                                 "choix DJ."));
}

TEST_F(JournalTest, EmptyJournalDialogIsTheSentenceAlone) {
    app->showDiagnostics();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    // With no lines at all, the informative text still begins with the two newlines that normally
    // separate the lines from the sentence.
    EXPECT_EQ(dialogs.alerts.front().informative,
              QStringLiteral("\n\nLe son n’est jamais enregistré dans ce journal."));
}

TEST_F(JournalTest, PublishWritesStatusAndNoteOncePerChange) {
    const DetectionResult reading{"reading", std::nullopt, std::nullopt, "Lecture stable…"};
    app->publish(reading);
    // Publishing the same result again adds no line.
    app->publish(reading);
    app->publish({"playing", QString("t1"), 1, "Titre en lecture"});
    // The reading result comes back after a different one, so it is written again, giving three
    // lines in all.
    app->publish(reading);
    ASSERT_EQ(app->journal.diagnostics.size(), 3u);
    EXPECT_TRUE(app->journal.diagnostics[0].endsWith(" · reading · Lecture stable…"));
    EXPECT_TRUE(app->journal.diagnostics[1].endsWith(" · playing · Titre en lecture"));
    // The status label shows the note of the last result published, not the raw status word.
    EXPECT_EQ(app->controls.statusLabel->text(), "Lecture stable…");
}

}  // namespace
}  // namespace zix
