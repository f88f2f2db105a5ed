/*
 * Checks the calibration preflight and the optional audible signal, using one good deck
 * observation and one fixture signal with a fixed scope and time. The CalibrationAudit checks run
 * for each deck count from 1 to 4 or against a single preset region. The signal checks vary the
 * time, the file name, the bytes or one scope member, and expect deck 2 or nothing.
 * preflightChecks returns the list with the scope-member checks appended last, and
 * runPreflightTests hands it to runChecks.
 */
#include "selfcheck/groups/preflight_checks.h"

#include "profiles/preflight.h"
#include "signal/audible_signal.h"

#include <QByteArray>

#include <functional>
#include <limits>
#include <set>

namespace zix {

namespace {

// This is a matched track with one valid counter value, 10; the preflight checks spoil one part of
// it at a time.
DeckObservation goodObservation() {
    return DeckObservation{CatalogTrack{QStringLiteral("fixture"), QStringLiteral("Title"),
                                        QStringLiteral("Artist")},
                           {10},
                           false};
}

// For example, decksUpTo(3) is {1, 2, 3}, the set readyDecks must return when every region is
// ready.
std::set<int> decksUpTo(int count) {
    std::set<int> decks;
    for (int deck = 1; deck <= count; ++deck) {
        decks.insert(deck);
    }
    return decks;
}

// The loop stops at the first deck count that fails, so a failure at 2 leaves 3 and 4 untried.
bool forEveryDeckCount(const std::function<bool(int)>& holds) {
    for (int decks = 1; decks <= 4; ++decks) {
        if (!holds(decks)) {
            return false;
        }
    }
    return true;
}

bool singlePresetDeckReady(const DeckObservation& observation) {
    // Ready means readyDecks returned at least one deck for the single preset region.
    return !CalibrationAudit::readyDecks({observation}, CalibrationAudit::presets(1)).empty();
}

AudibleScope fixtureScope() {
    // Every member is filled in so that a check can change exactly one of them and expect
    // rejection.
    AudibleScope scope;
    scope.source = QStringLiteral("rekordbox");
    scope.eventId = QStringLiteral("event");
    scope.catalogKey = QStringLiteral("revision");
    scope.windowId = QStringLiteral("123");
    scope.processId = 456;
    scope.applicationId = QStringLiteral("com.fixture");
    scope.processStarted = QStringLiteral("456-start");
    scope.deckCount = 2;
    return scope;
}

AudibleSignal fixtureSignal() {
    AudibleSignal signal;
    signal.version = 1;
    signal.scope = fixtureScope();
    signal.audibleDeck = 2;
    // 10000 is also the now that readAsFile and the scope checks pass, so age plays no part in
    // those checks.
    signal.observedAt = 10000;
    return signal;
}

std::optional<int> readAsFile(const QByteArray& bytes, const char* filename) {
    // The file name goes to read along with the bytes; the two extension checks differ only in the
    // name.
    return AudibleSignal::read(bytes, QString::fromUtf8(filename), fixtureScope(), 10000);
}

// The fixture signal checked against a scope that differs from it in one member.
NamedCheck differentScopeRejected(const char* member,
                                  const std::function<void(AudibleScope&)>& change) {
    // change is captured by value because the argument is a temporary lambda that ends with this
    // call, while the check runs later. The name reads, for example, "different eventId scope
    // rejected".
    return {QStringLiteral("different %1 scope rejected").arg(QString::fromUtf8(member)), [change] {
                AudibleScope expected = fixtureScope();
                change(expected);
                return !fixtureSignal().validatedDeck(expected, 10000);
            }};
}

}  // namespace

std::vector<NamedCheck> preflightChecks() {
    // The times are measured against observedAt 10000. At 16000, 6000 later, the signal still
    // yields deck 2, and at 16001 it does not. At 7999, before observedAt, it is rejected. The
    // file checks reject a wrong extension, a lone "{" and 16385 blank bytes.
    std::vector<NamedCheck> checks = {
            {QStringLiteral("all initial regions valid and separate"),
             [] {
                 return forEveryDeckCount([](int decks) {
                     const std::vector<DeckObservation> observations(static_cast<size_t>(decks),
                                                                     goodObservation());
                     // Each deck gets its own preset region and must be ready, so the ready set
                     // must equal 1 to n exactly.
                     return CalibrationAudit::readyDecks(observations,
                                                         CalibrationAudit::presets(decks)) ==
                            decksUpTo(decks);
                 });
             }},
            {QStringLiteral("several automatic layouts available"),
             [] {
                 return forEveryDeckCount([](int decks) {
                     // Each deck count must offer at least four automatic layouts.
                     return CalibrationAudit::automaticCandidates(decks).size() >= 4;
                 });
             }},
            {QStringLiteral("automatic layouts preserve deck count"),
             [] {
                 return forEveryDeckCount([](int decks) {
                     for (const DeckLayout& layout : CalibrationAudit::automaticCandidates(decks)) {
                         if (layout.size() != static_cast<size_t>(decks)) {
                             return false;
                         }
                     }
                     return true;
                 });
             }},
            {QStringLiteral("missing canonical metadata fails preflight"),
             [] {
                 // No track was read, so the metadata counts as missing even though the counter is
                 // fine.
                 return !singlePresetDeckReady(DeckObservation{std::nullopt, {10}, false});
             }},
            {QStringLiteral("missing counter fails preflight"),
             [] {
                 DeckObservation observation = goodObservation();
                 observation.clocks.clear();
                 return !singlePresetDeckReady(observation);
             }},
            {QStringLiteral("invalid counter fails preflight"),
             [] {
                 DeckObservation observation = goodObservation();
                 // A NaN counter is present but invalid, and it must fail just as a missing one
                 // does.
                 observation.clocks = {std::numeric_limits<double>::quiet_NaN()};
                 return !singlePresetDeckReady(observation);
             }},
            {QStringLiteral("overlapping deck regions require recalibration"),
             [] {
                 DeckObservation observation = goodObservation();
                 // Both observations are good, so only the overlap of their two regions can keep
                 // them from being ready; the result must be empty, not one deck.
                 observation.clocks = {1};
                 return CalibrationAudit::readyDecks({observation, observation},
                                                     {Rect{0, 0, 0.8, 1}, Rect{0.2, 0, 0.8, 1}})
                         .empty();
             }},
            {QStringLiteral("audible signal scope and inclusive TTL"),
             [] { return fixtureSignal().validatedDeck(fixtureScope(), 16000) == 2; }},
            {QStringLiteral("stale audible signal rejected"),
             [] { return !fixtureSignal().validatedDeck(fixtureScope(), 16001); }},
            {QStringLiteral("future audible signal rejected"),
             [] { return !fixtureSignal().validatedDeck(fixtureScope(), 7999); }},
            {QStringLiteral("explicit signal file recognized"),
             [] { return readAsFile(fixtureSignal().encode(), "chosen.zixlive") == 2; }},
            {QStringLiteral("incorrect signal extension rejected"),
             [] { return !readAsFile(fixtureSignal().encode(), "chosen.json"); }},
            {QStringLiteral("partial atomic write rejected"),
             [] { return !readAsFile(QByteArray(1, '{'), "chosen.zixlive"); }},
            {QStringLiteral("oversized signal rejected"),
             [] { return !readAsFile(QByteArray(16385, ' '), "chosen.zixlive"); }},
            {QStringLiteral("different software scope rejected"),
             [] {
                 AudibleScope expected = fixtureScope();
                 // Only the software name differs from the fixture scope, and that alone must
                 // refuse the signal.
                 expected.source = QStringLiteral("serato");
                 return !fixtureSignal().validatedDeck(expected, 10000);
             }},
    };
    // The remaining scope members are varied through differentScopeRejected, one check each, in
    // the order appended here.
    checks.push_back(differentScopeRejected(
            "eventId", [](AudibleScope& scope) { scope.eventId = QStringLiteral("other-event"); }));
    checks.push_back(differentScopeRejected("catalogKey", [](AudibleScope& scope) {
        scope.catalogKey = QStringLiteral("other-revision");
    }));
    checks.push_back(differentScopeRejected(
            "windowId", [](AudibleScope& scope) { scope.windowId = QStringLiteral("124"); }));
    checks.push_back(differentScopeRejected("applicationId", [](AudibleScope& scope) {
        scope.applicationId = QStringLiteral("com.other");
    }));
    checks.push_back(differentScopeRejected("processStarted", [](AudibleScope& scope) {
        scope.processStarted = QStringLiteral("457-start");
    }));
    return checks;
}

bool runPreflightTests(const CheckReporter& reporter) {
    // The list is built anew on each call, and the reporter is passed through unchanged.
    return runChecks(preflightChecks(),
                     QStringLiteral("PASS: calibration preflight and event/window scoped optional "
                                    "audible signal validation."),
                     reporter);
}

}  // namespace zix
