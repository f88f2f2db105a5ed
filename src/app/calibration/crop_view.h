#pragma once

#include "core/rect.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace zix {

// The calibration editor's drawing surface: the captured frame, fitted and centred, over
// which the DJ drags one frame per deck, in deck order.
//
// Every geometry below (view points, `imageRect`, `dragging`) uses a lower-left origin with
// y growing upwards, like the normalised rectangles; Qt's top-left coordinates are met only
// where events come in and where painting goes out (toView / toQt).
class CropView : public QWidget {
    Q_OBJECT

public:
    CropView(QImage image, int deckCount, QWidget* parent = nullptr);

    QImage image;
    int deckCount = 1;
    std::vector<Rect> rectangles;  // normalised, lower-left origin, deck order
    std::optional<QPointF> starting;
    std::optional<QRectF> dragging;  // view points, clipped to imageRect
    std::optional<int> replacing;
    std::function<void()> updated;  // after every frame added or replaced

    // Where the image is shown: fitted to the view, centred.
    QRectF imageRect() const;

    // The view rectangle of a normalised frame.
    QRectF viewRect(const Rect& frame) const;

    // Where the label of a frame (view rectangle) goes: above it, else below it, else in
    // its lower right corner; never over the upper part where a deck shows its title.
    QRectF labelRect(const QRectF& frame, QSizeF labelSize) const;

    // A Qt widget point as a lower-left-origin view point, and back.
    QPointF toView(QPointF qtPoint) const;
    QRectF toQt(const QRectF& viewRectangle) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void mouseDown(QPointF p);
    void mouseDragged(QPointF c);
    void mouseUp();
};

}  // namespace zix
