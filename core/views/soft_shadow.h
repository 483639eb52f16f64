#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

namespace zm {

// A blurred rounded-rectangle shadow, drawn in software (the software scene
// graph has no shader effects). The picture covers the shape grown by the
// blur on every side; `margin()` says by how much.
QImage softShadowImage(QSizeF shape, qreal radius, QColor colour, qreal blur);
inline qreal softShadowMargin(qreal blur) {
    return blur;
}

} // namespace zm
