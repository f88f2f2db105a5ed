/*
 * Builds the software group as a list of named checks, each a no-argument predicate, and hands it
 * with the group's PASS line to runChecks. The profile checks call the profile functions on fixed
 * inputs: window titles, one window identity, calibration keys and a whole-image calibration. The
 * follow-menu checks share one driver that asks availableFollowModes for every software profile
 * with 1 to 4 decks and applies one rule to each menu. That driver stops at the first profile and
 * deck count that breaks the rule.
 */
#include "selfcheck/groups/software_checks.h"

#include "profiles/dj_calibration.h"
#include "profiles/dj_software.h"

#include <algorithm>

namespace zix {

namespace {

// Walks allSoftware() crossed with deck counts 1 to 4. With the eight profiles that eightProfiles
// expects, a rule is asked 32 times. Returns false at the first menu the rule refuses, and true
// only when every menu held.
bool everySoftwareAndDeckCount(bool (*holds)(DJSoftware, const std::vector<FollowMode>&, int)) {
    for (DJSoftware software : allSoftware()) {
        for (int decks = 1; decks <= 4; ++decks) {
            if (!holds(software, availableFollowModes(software, decks), decks)) {
                return false;
            }
        }
    }
    return true;
}

// Each profile must survive a round trip through rawValue and djSoftwareFromRaw. Two profiles
// sharing one raw value cannot both map back to themselves, so this also fails on a duplicate.
bool eightProfiles() {
    const auto& all = allSoftware();
    return all.size() == 8 && std::all_of(all.begin(), all.end(), [](DJSoftware software) {
               return djSoftwareFromRaw(rawValue(software)) == software;
           });
}

// Every negative case changes exactly one of the three values by one step or swaps the name. So
// the identity must match only when the first number, the second number and the name all agree.
bool windowIdentityExplicit() {
    const DJWindowIdentity identity{4242, 1717, QStringLiteral("org.mixxx.mixxx")};
    return identity.matches(4242, 1717, QStringLiteral("org.mixxx.mixxx")) &&
           !identity.matches(4242, 1718, QStringLiteral("org.mixxx.mixxx")) &&
           !identity.matches(4242, 1717, QStringLiteral("process:1717")) &&
           !identity.matches(4243, 1717, QStringLiteral("org.mixxx.mixxx"));
}

// Counts only the entries for which namedDeck gives a value. With decks = 3 there must be exactly
// three such entries, so a missing deck or an extra deck 4 both fail.
bool allDecksSelectable(DJSoftware, const std::vector<FollowMode>& modes, int decks) {
    const auto deckEntries = std::count_if(modes.begin(), modes.end(), [](FollowMode mode) {
        return namedDeck(mode).has_value();
    });
    return deckEntries == decks;
}

// Holds in both directions: master offered outside rekordbox fails, and master missing from
// rekordbox fails too.
bool masterOnlyWhereVerified(DJSoftware software, const std::vector<FollowMode>& modes, int) {
    const bool offersMaster =
            std::find(modes.begin(), modes.end(), FollowMode::master) != modes.end();
    return offersMaster == (software == DJSoftware::rekordbox);
}

// The playing deck comes first (after MASTER for rekordbox), then deck 1.
bool playingThenDeckOne(DJSoftware software, const std::vector<FollowMode>& modes, int) {
    // Master takes index 0 for rekordbox, so playing is expected at index 1, otherwise at 0. The
    // size test guards both reads: rekordbox needs at least three entries, the others at least
    // two.
    const size_t playingAt = software == DJSoftware::rekordbox ? 1 : 0;
    return modes.size() > playingAt + 1 && modes[playingAt] == FollowMode::playing &&
           modes[playingAt + 1] == FollowMode::deck1;
}

// Shared by both key checks, so the deck layout check varies only the deck count.
const QString appOne = QStringLiteral("app.one");

// One region covering the whole image. The checks below expect it to be refused for two decks and
// accepted for one.
DJCalibration wholeImage() {
    return DJCalibration{{{0, 0, 1, 1}}, 2};
}

}  // namespace

// The lambdas wrap fixed arguments for accepts and calibrationKey, so every entry has the same
// no-argument shape as the named functions.
std::vector<NamedCheck> softwareChecks() {
    return {
            {QStringLiteral("eight software profiles"), eightProfiles},
            {QStringLiteral("Serato Lite profile"),
             [] { return accepts(DJSoftware::serato, QStringLiteral("Serato DJ Lite"), {}); }},
            {QStringLiteral("Studio is not a DJ deck profile"),
             [] { return !accepts(DJSoftware::serato, QStringLiteral("Serato Studio"), {}); }},
            {QStringLiteral("controller editor excluded"),
             [] {
                 // The Serato pair shows that a brand word in the title is not enough: "Serato DJ
                 // Lite" must pass, while "Serato Studio" and this Traktor title must be refused.
                 return !accepts(DJSoftware::traktor, QStringLiteral("Traktor Controller Editor"),
                                 {});
             }},
            {QStringLiteral("explicit window identity"), windowIdentityExplicit},
            {QStringLiteral("all configured decks are selectable"),
             [] { return everySoftwareAndDeckCount(allDecksSelectable); }},
            {QStringLiteral("unverified MASTER is never offered"),
             [] { return everySoftwareAndDeckCount(masterOnlyWhereVerified); }},
            {QStringLiteral("the playing deck leads the menu, then deck1"),
             [] { return everySoftwareAndDeckCount(playingThenDeckOne); }},
            {QStringLiteral("generic applications isolated"),
             [] {
                 // Two application names under the other profile with the same deck count must
                 // give different keys.
                 return calibrationKey(DJSoftware::other, appOne, 2) !=
                        calibrationKey(DJSoftware::other, QStringLiteral("app.two"), 2);
             }},
            {QStringLiteral("deck layouts isolated"),
             [] {
                 // Same application with 2 and then 4 decks: the deck count must be part of the
                 // key.
                 return calibrationKey(DJSoftware::other, appOne, 2) !=
                        calibrationKey(DJSoftware::other, appOne, 4);
             }},
            {QStringLiteral("wrong deck count rejected"), [] { return !wholeImage().valid(2); }},
            {QStringLiteral("single deck calibration supported"),
             [] { return wholeImage().valid(1); }},
    };
}

// The group's result is runChecks' result; the summary text is only handed over for it to report.
bool runSoftwareTests(const CheckReporter& reporter) {
    return runChecks(softwareChecks(),
                     QStringLiteral("PASS: eight software profiles, explicit window identity, "
                                    "isolated calibrations and 1–4 deck menus."),
                     reporter);
}

}  // namespace zix
