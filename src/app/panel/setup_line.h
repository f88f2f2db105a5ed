#pragma once

#include "core/detection.h"
#include "profiles/dj_software.h"

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace zix {

// The follow menu's item title of a mode.
QString followModeTitle(FollowMode mode);

// The decks that must have shown a readable deck before tracking makes sense: every deck
// when the audible signal decides or MASTER is followed, none in particular for the playing
// deck, else only the followed deck.
std::set<int> requiredDecks(int deckCount, bool audibleOn, FollowMode followed);

// Whether the decks confirmed so far let tracking follow as chosen: the required decks, and
// for the playing deck at least one deck.
bool followedDecksConfirmed(int deckCount, bool audibleOn, FollowMode followed,
                            const std::set<int>& testedDecks);

// What the setup line needs to know.
struct SetupFacts {
    int catalogSize = 0;
    bool windowChosen = false;
    DJSoftware software = DJSoftware::rekordbox;
    int regionCount = 0;
    int deckCount = 2;
    std::set<int> testedDecks;
    bool audibleOn = false;
    FollowMode followed = FollowMode::deck1;
    bool enabled = false;
    std::optional<QString> selectedFollowTitle;  // the follow menu's selected item
};

// "de Rekordbox", "d’un autre logiciel": the software after "de", elided where French elides.
QString ofSoftware(DJSoftware software);
QString setupLineText(const SetupFacts& facts);
QString trackingButtonTitle(bool enabled);

}  // namespace zix
