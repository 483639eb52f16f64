#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

namespace zm {

// A blurred rounded-rectangle shadow, drawn in software (the software scene
// graph has no shader effects). The picture covers the shape grown by the
// blur on every side; `margin()` says by how much.
// A wide blur's picture is made on a coarser grid (its device pixel ratio is
// below 1): draw it with drawSoftShadow.
QImage softShadowImage(QSizeF shape, qreal radius, QColor colour, qreal blur);
// The same at a pixel a unit, however wide the blur.
QImage fullSoftShadowImage(QSizeF shape, qreal radius, QColor colour, qreal blur);
// Draws such a picture with its top left at `at`, stretched to its
// device-independent size and filtered.
void drawSoftShadow(QPainter& painter, QPointF at, const QImage& shadow);
inline qreal softShadowMargin(qreal blur) {
    return blur;
}

} // namespace zm
