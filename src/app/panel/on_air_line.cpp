/*
 * Turns a detection result into the three texts of the on-air line and shows them on a fixed black
 * frame. onAirTexts reports a track only for the playing or paused status when a track id is
 * present. It takes the title and artist from the catalog entry with that id, or falls back to the
 * id itself. OnAirLine colours the state text by comparing it with the playing and paused strings,
 * and hides the artist row when it is empty.
 */
#include "app/panel/on_air_line.h"

#include "app/panel/panel_style.h"

#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

namespace zix {

namespace {

const QString noTitle = QStringLiteral("—");

const QString playingState = QStringLiteral("En lecture");
const QString pausedState = QStringLiteral("En pause");

// The colour depends on the displayed state text, so "Aucune lecture" or any other string gets the
// neutral third colour.
QColor stateColour(const QString& state) {
    if (state == playingState) {
        return QColor(48, 209, 88);
    }
    if (state == pausedState) {
        return PanelColors::systemOrange();
    }
    return QColor(174, 174, 178);
}

QLabel* onAirLabel(int pixelSize, QFont::Weight weight, const QColor& colour) {
    QLabel* label = makeLabel(QString(), pixelSize, colour);
    label->setFont(systemFont(pixelSize, weight));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

}  // namespace

OnAirTexts onAirTexts(const DetectionResult& result, const std::vector<CatalogTrack>& catalog) {
    const bool playing = result.status == QLatin1String("playing");
    const bool paused = result.status == QLatin1String("paused");
    // Any other status, such as "reading" or "idle", or a missing track id, shows "Aucune lecture"
    // with the dash title and no artist.
    if ((!playing && !paused) || !result.trackId) {
        return {QStringLiteral("Aucune lecture"), noTitle, QString()};
    }
    const QString state = playing ? playingState : pausedState;
    const auto track = std::find_if(catalog.begin(), catalog.end(), [&](const CatalogTrack& each) {
        return each.id == *result.trackId;
    });
    // An id not found in the catalog is shown as the title itself: playing "t7" gives "En
    // lecture", "t7", "".
    if (track == catalog.end()) {
        return {state, *result.trackId, QString()};
    }
    return {state, track->title, track->artist};
}

QColor OnAirLine::background() {
    return QColor(0, 0, 0);
}

OnAirLine::OnAirLine(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, background());
    setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 5, 8, 6);
    layout->setSpacing(1);
    // The empty state starts the label with the neutral colour until the first showTexts call.
    stateLabel = onAirLabel(12, QFont::Bold, stateColour(QString()));
    titleLabel = onAirLabel(22, QFont::Bold, QColor(255, 255, 255));
    artistLabel = onAirLabel(15, QFont::DemiBold, QColor(235, 235, 240));
    layout->addWidget(stateLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(artistLabel);
    showTexts({QStringLiteral("Aucune lecture"), noTitle, QString()});
}

void OnAirLine::showTexts(const OnAirTexts& texts) {
    stateLabel->setText(texts.state);
    setLabelColour(stateLabel, stateColour(texts.state));
    titleLabel->setText(texts.title);
    artistLabel->setText(texts.artist);
    // Hiding the empty artist label lets the frame shrink to two rows instead of keeping a blank
    // line.
    artistLabel->setVisible(!texts.artist.isEmpty());
}

}  // namespace zix
