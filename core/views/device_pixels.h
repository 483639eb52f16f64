#pragma once

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace zm {

// How many device pixels one unit of the painter's coordinates covers: the
// paint device's own ratio times any scale set on the painter. The scene
// graph hands a painted item either a picture with the window's ratio or a
// picture of device pixels under a scaled painter; a picture kept between
// paints must be made at this ratio to be drawn back without an upscale.
inline qreal devicePixelsPerUnit(const QPainter& painter) {
    const QTransform scale = painter.combinedTransform();
    const qreal device = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal ratio = device * std::hypot(scale.m11(), scale.m12());
    return ratio > 0 ? ratio : 1.0;
}

} // namespace zm
