#include "app/calibration/crop_view.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zix {

namespace {

// A drag must be strictly larger than this to make a frame (points).
constexpr double minimumDragWidth = 50;
constexpr double minimumDragHeight = 25;

// Room around a frame's label (points).
constexpr double labelPadding = 3;
constexpr double labelGap = 3;

const QColor systemBlue(0, 122, 255);
const QColor systemGreen(52, 199, 89);
const QColor systemYellow(255, 204, 0);

// Half-open containment: the lower and left edges belong to a rectangle, the others do not.
bool contains(const Rect& frame, QPointF point) {
    return point.x() >= frame.x && point.x() < frame.x + frame.width && point.y() >= frame.y &&
           point.y() < frame.y + frame.height;
}

}  // namespace

CropView::CropView(QImage capturedImage, int drawnDecks, QWidget* parent)
    : QWidget(parent), image(std::move(capturedImage)), deckCount(drawnDecks) {
    setMinimumHeight(450);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRectF CropView::imageRect() const {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return {};
    }
    const double scale =
            std::min(double(width()) / image.width(), double(height()) / image.height());
    const double w = image.width() * scale;
    const double h = image.height() * scale;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QRectF CropView::viewRect(const Rect& frame) const {
    const QRectF shown = imageRect();
    return {shown.x() + frame.x * shown.width(), shown.y() + frame.y * shown.height(),
            frame.width * shown.width(), frame.height * shown.height()};
}

QPointF CropView::toView(QPointF qtPoint) const {
    return {qtPoint.x(), height() - qtPoint.y()};
}

QRectF CropView::toQt(const QRectF& viewRectangle) const {
    return {viewRectangle.x(), height() - (viewRectangle.y() + viewRectangle.height()),
            viewRectangle.width(), viewRectangle.height()};
}

QRectF CropView::labelRect(const QRectF& frame, QSizeF size) const {
    // Above the frame, from its left edge; below it when the view has no room above.
    const QRectF above(frame.x(), frame.y() + frame.height() + labelGap, size.width(),
                       size.height());
    if (above.y() + above.height() <= height()) {
        return above;
    }
    const QRectF below(frame.x(), frame.y() - labelGap - size.height(), size.width(),
                       size.height());
    if (below.y() >= 0) {
        return below;
    }
    // A frame as tall as the view: a tag in its lower right corner, away from the titles
    // that decks show at the top.
    return {frame.x() + frame.width() - labelGap - size.width(), frame.y() + labelGap, size.width(),
            size.height()};
}

void CropView::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image, fitted in black.
    painter.fillRect(rect(), Qt::black);
    const QRectF shown = imageRect();
    if (!shown.isEmpty()) {
        painter.drawImage(toQt(shown), image);
    }
    // Each frame in its deck's colour, with its label.
    QFont labelFont = font();
    labelFont.setBold(true);
    labelFont.setPixelSize(13);  // view points
    const QFontMetricsF metrics(labelFont);
    for (size_t k = 0; k < rectangles.size(); ++k) {
        const QRectF frame = viewRect(rectangles[k]);
        painter.setPen(QPen(k == 0 ? systemBlue : systemGreen, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toQt(frame));

        // The label, off the frame so that it never hides the title being framed.
        const QString label = QStringLiteral("Platine ") + QString::number(k + 1);
        const QRectF onScreen =
                toQt(labelRect(frame, QSizeF(metrics.horizontalAdvance(label) + 2 * labelPadding,
                                             metrics.height())));
        painter.fillRect(onScreen, Qt::black);
        painter.setFont(labelFont);
        painter.setPen(Qt::white);
        painter.drawText(onScreen, Qt::AlignCenter, label);
    }
    // The rectangle being drawn.
    if (dragging) {
        painter.setPen(QPen(systemYellow, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(toQt(*dragging));
    }
}

void CropView::mousePressEvent(QMouseEvent* event) {
    // Frames are drawn with the primary button only.
    if (event->button() != Qt::LeftButton) {
        return;
    }
    mouseDown(toView(event->position()));
}

void CropView::mouseMoveEvent(QMouseEvent* event) {
    mouseDragged(toView(event->position()));
}

void CropView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    mouseUp();
}

void CropView::mouseDown(QPointF p) {
    const QRectF shown = imageRect();
    // Points on the image's edges count as inside.
    if (shown.isEmpty() || p.x() < shown.left() || p.x() > shown.right() || p.y() < shown.top() ||
        p.y() > shown.bottom()) {
        return;
    }
    const QPointF normalised((p.x() - shown.x()) / shown.width(),
                             (p.y() - shown.y()) / shown.height());
    for (size_t k = 0; k < rectangles.size(); ++k) {
        if (contains(rectangles[k], normalised)) {
            replacing = static_cast<int>(k);
            starting = p;
            return;
        }
    }
    replacing.reset();
    if (static_cast<int>(rectangles.size()) < deckCount) {
        starting = p;
    } else {
        starting.reset();
    }
}

void CropView::mouseDragged(QPointF c) {
    // Only a drag that started on the image.
    if (!starting) {
        return;
    }
    const QRectF spanned(std::min(starting->x(), c.x()), std::min(starting->y(), c.y()),
                         std::abs(c.x() - starting->x()), std::abs(c.y() - starting->y()));
    dragging = spanned.intersected(imageRect());
    update();
}

void CropView::mouseUp() {
    // A drag large enough replaces the frame it started on, or adds one.
    if (dragging && dragging->width() > minimumDragWidth &&
        dragging->height() > minimumDragHeight) {
        const QRectF shown = imageRect();
        const Rect frame{(dragging->x() - shown.x()) / shown.width(),
                         (dragging->y() - shown.y()) / shown.height(),
                         dragging->width() / shown.width(), dragging->height() / shown.height()};
        if (replacing && *replacing >= 0 && *replacing < static_cast<int>(rectangles.size())) {
            rectangles[static_cast<size_t>(*replacing)] = frame;
        } else {
            rectangles.push_back(frame);
        }
        starting.reset();
        dragging.reset();
        replacing.reset();
        update();
        if (updated) {
            updated();
        }
        return;
    }
    starting.reset();
    dragging.reset();
    update();
}

}  // namespace zix
