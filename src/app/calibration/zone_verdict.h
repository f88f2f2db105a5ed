#pragma once

#include "capture/reading/deck_reading.h"
#include "core/catalog_track.h"

#include <QSet>
#include <QString>

#include <vector>

namespace zix {

// The titles and artists of a catalog in their normalised form, to tell which of them a
// zone showed when it showed no whole track.
class CatalogTexts {
public:
    explicit CatalogTexts(const std::vector<CatalogTrack>& catalog);
    bool isTitle(const QString& text) const { return titles_.contains(text); }
    bool isArtist(const QString& text) const { return artists_.contains(text); }

private:
    QSet<QString> titles_;
    QSet<QString> artists_;
};

// What the zone test found in one deck's region.
struct ZoneFindings {
    bool track = false;    // the title and artist of one catalog track
    bool title = false;    // a catalog title on one line (or the track)
    bool artist = false;   // a catalog artist on one line (or the track)
    bool counter = false;  // at least one counter, all of them finite
};

ZoneFindings zoneFindings(const DeckReading& reading, const CatalogTexts& texts);

// The verdict line of one deck: its track and counter when ready, otherwise what is missing
// ("titre", "artiste", "compteur"), or why the parts found do not count.
QString zoneVerdictLine(int deck, bool ready, const DeckObservation& observation,
                        const ZoneFindings& found);

}  // namespace zix
