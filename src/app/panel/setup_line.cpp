/*
 * Builds the panel's French set-up texts: follow menu titles, the one-line set-up status and the
 * tracking button's title. setupLineText checks the SetupFacts stage by stage in a fixed order:
 * empty catalog, no window chosen, regions not yet matching the decks, followed decks unconfirmed,
 * then tracking on or off. It reports the first stage not yet passed. The confirmation stage asks
 * followedDecksConfirmed, which checks the tested decks against what requiredDecks computes from
 * the deck count, the audible signal and the followed mode.
 */
#include "app/panel/setup_line.h"

#include <algorithm>

namespace zix {

QString followModeTitle(FollowMode mode) {
    if (mode == FollowMode::master) {
        return QStringLiteral("MASTER de synchronisation");
    }
    if (mode == FollowMode::playing) {
        return QStringLiteral("Suivre la platine en lecture");
    }
    // Any other mode names its deck by its raw value, e.g. a raw value of 2 gives "Suivre la
    // platine 2".
    return QStringLiteral("Suivre la platine ") + QString::number(rawValue(mode));
}

std::set<int> requiredDecks(int deckCount, bool audibleOn, FollowMode followed) {
    // With the audible signal on or MASTER followed, every deck from 1 to deckCount is required; a
    // deckCount of 0 or less gives an empty set.
    if (audibleOn || followed == FollowMode::master) {
        std::set<int> all;
        for (int deck = 1; deck <= deckCount; ++deck) {
            all.insert(deck);
        }
        return all;
    }
    // A mode for which namedDeck gives a deck requires just that deck; one for which it gives none
    // requires no deck.
    if (const std::optional<int> deck = namedDeck(followed)) {
        return {*deck};
    }
    return {};
}

bool followedDecksConfirmed(int deckCount, bool audibleOn, FollowMode followed,
                            const std::set<int>& testedDecks) {
    const std::set<int> required = requiredDecks(deckCount, audibleOn, followed);
    // An empty tested set never confirms, even when nothing is required, so following the playing
    // deck needs at least one tested deck. std::includes needs both ranges sorted, which std::set
    // ensures. E.g. 2 decks with the audible signal on require {1, 2}: tested {1} fails, {1, 2}
    // passes.
    return !testedDecks.empty() &&
           std::includes(testedDecks.begin(), testedDecks.end(), required.begin(), required.end());
}

QString ofSoftware(DJSoftware software) {
    if (software == DJSoftware::other) {
        return QStringLiteral("d’un autre logiciel");
    }
    return QStringLiteral("de ") + name(software);
}

QString setupLineText(const SetupFacts& facts) {
    if (facts.catalogSize == 0) {
        return QStringLiteral(
                "Catalogue : 0 titre. Chargez le Sidekar puis importez votre bibliothèque dans "
                "cette fenêtre, ou associez votre événement.");
    }
    const QString count = QString::number(facts.catalogSize);
    if (!facts.windowChosen) {
        return count + QStringLiteral(" titres · Recherche automatique ") +
               ofSoftware(facts.software) + QStringLiteral(".");
    }
    // Regions not yet laid out for every deck, e.g. 0 regions for 2 decks, still show the
    // preparation text.
    if (facts.regionCount != facts.deckCount) {
        return count + QStringLiteral(" titres · Préparation du profil automatique…");
    }
    if (!followedDecksConfirmed(facts.deckCount, facts.audibleOn, facts.followed,
                                facts.testedDecks)) {
        return count +
               QStringLiteral(
                       " titres · Détection automatique en cours · affichez un titre chargé.");
    }
    if (facts.enabled) {
        return count + QStringLiteral(" titres · Suivi automatique actif · ") +
               facts.selectedFollowTitle.value_or(QStringLiteral("platine choisie"));
    }
    return count + QStringLiteral(" titres · Profil reconnu · démarrez le suivi.");
}

QString trackingButtonTitle(bool enabled) {
    return enabled ? QStringLiteral("Arrêter le suivi") : QStringLiteral("Démarrer le suivi");
}

}  // namespace zix
