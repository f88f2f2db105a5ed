/*
 * Judges whether a deck's screen region shows what tracking needs, and words the result in French.
 * CatalogTexts holds the normalised catalog titles and artists. zoneFindings sets four flags from
 * a DeckReading, and checks word runs of its kept lines against those sets when no whole track was
 * matched. zoneVerdictLine turns the flags, the ready state and the observation into one line per
 * deck.
 */
#include "app/calibration/zone_verdict.h"

#include "core/line_filter.h"
#include "core/music_text.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// Calls `take` with every run of whole words of a normalised text.
template <typename Take>
void eachWordRun(const QString& text, Take&& take) {
    // Example: "a b c" gives the runs "a", "a b", "a b c", "b", "b c" and "c", so n words make
    // n(n+1)/2 lookups.
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype first = 0; first < words.size(); ++first) {
        QString run;
        for (qsizetype last = first; last < words.size(); ++last) {
            run += (last == first ? QString() : QStringLiteral(" ")) + words[last];
            take(run);
        }
    }
}

// "titre", "titre et compteur", "titre, artiste et compteur".
QString listed(const QStringList& parts) {
    // No part gives an empty text and one part gives itself; titre, artiste, compteur gives
    // "titre, artiste et compteur".
    if (parts.size() <= 1) {
        return parts.join(QString());
    }
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ") +
           parts.last();
}

}  // namespace

CatalogTexts::CatalogTexts(const std::vector<CatalogTrack>& catalog) {
    titles_.reserve(static_cast<qsizetype>(catalog.size()));
    artists_.reserve(static_cast<qsizetype>(catalog.size()));
    for (const CatalogTrack& track : catalog) {
        titles_.insert(musicText(track.title));
        artists_.insert(musicText(track.artist));
    }
    titles_.remove(QString());
    artists_.remove(QString());
}

ZoneFindings zoneFindings(const DeckReading& reading, const CatalogTexts& texts) {
    ZoneFindings found;
    const DeckObservation& observation = reading.observation;
    // A matched track already stands for both its title and its artist.
    found.track = observation.track.has_value();
    found.title = found.track;
    found.artist = found.track;
    // No clock at all counts as no counter, and so does any NaN or infinite clock.
    found.counter = !observation.clocks.empty() &&
                    std::all_of(observation.clocks.begin(), observation.clocks.end(),
                                [](double value) { return std::isfinite(value); });
    for (const OCRLine& line : reading.lines) {
        if (!takesPart(line)) {
            continue;
        }
        eachWordRun(musicText(line.text), [&](const QString& run) {
            found.title = found.title || texts.isTitle(run);
            found.artist = found.artist || texts.isArtist(run);
        });
    }
    return found;
}

QString zoneVerdictLine(int deck, bool ready, const DeckObservation& observation,
                        const ZoneFindings& found) {
    const QString start =
            QStringLiteral("Platine ") + QString::number(deck) + QStringLiteral(" : ");
    if (ready && observation.track) {
        return start + QStringLiteral("✓ ") + observation.track->title +
               QStringLiteral(" · compteur repéré");
    }
    QStringList missing;
    if (!found.title) {
        missing << QStringLiteral("titre");
    }
    if (!found.artist) {
        missing << QStringLiteral("artiste");
    }
    if (!found.counter) {
        missing << QStringLiteral("compteur");
    }
    const QString adjust = start + QStringLiteral("à ajuster · ");
    if (!missing.isEmpty()) {
        return adjust + listed(missing) +
               (missing.size() == 1 ? QStringLiteral(" absent") : QStringLiteral(" absents"));
    }
    // All three parts were found yet no track matched, so the title and artist were read without
    // pairing into one catalog entry.
    if (!found.track) {
        return adjust + QStringLiteral(
                                "titre et artiste lus, mais pas d’un seul et même morceau "
                                "de la bibliothèque");
    }
    return adjust + QStringLiteral("cadre trop superposé à un autre");
}

}  // namespace zix
