#pragma once

#include "core/catalog_track.h"
#include "core/detection.h"

#include <QColor>
#include <QFrame>
#include <QString>

#include <vector>

class QLabel;

namespace zix {

// What the on-air line says: the state ("En lecture", "En pause", "Aucune lecture"), the
// playing track's title and its artist (empty when unknown).
struct OnAirTexts {
    QString state;
    QString title;
    QString artist;

    friend bool operator==(const OnAirTexts&, const OnAirTexts&) = default;
};

// The texts for a published result; the track is looked up in the catalog by its id.
OnAirTexts onAirTexts(const DetectionResult& result, const std::vector<CatalogTrack>& catalog);

// The top of the panel: what is on air, readable from a metre away (title 22 px bold,
// white on black), whatever section is open below it.
class OnAirLine : public QFrame {
    Q_OBJECT

public:
    explicit OnAirLine(QWidget* parent = nullptr);

    void showTexts(const OnAirTexts& texts);

    // Its own dark background, whatever the panel's.
    static QColor background();

    QLabel* stateLabel = nullptr;
    QLabel* titleLabel = nullptr;
    QLabel* artistLabel = nullptr;
};

}  // namespace zix
