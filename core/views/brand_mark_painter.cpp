/*
 * Draws the logo from grid units scaled to the target: paint fills the rounded tile first, then
 * has paintBrandWaves stroke the waves over it. Both save and restore the painter, so callers get
 * their pen, brush and hints back.
 */
#include "core/views/brand_mark_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zm {

namespace {
constexpr qreal kGrid = 64;
constexpr qreal kCornerUnits = 16;
constexpr qreal kStrokeUnits = 4;
constexpr qreal kWaveRows[] = {22, 32, 42};
} // namespace

void paintBrandWaves(QPainter& painter, const QColor& colour, qreal scale, qreal offsetX, qreal offsetY) {
    const auto at = [&](qreal x, qreal y) { return QPointF(x * scale + offsetX, y * scale + offsetY); };
    QPen pen(colour, kStrokeUnits * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const qreal y : kWaveRows) {
        // A crest, then a trough, since y grows downwards. For the row at 22 the control points
        // lie at 14 and 30, and the curve reaches half as far: 18 and 26.
        QPainterPath path(at(13, y));
        path.quadTo(at(22, y - 8), at(32, y));
        path.quadTo(at(42, y + 8), at(51, y));
        painter.drawPath(path);
    }
    painter.restore();
}

void BrandMarkPainter::paint(QPainter& painter, QSizeF area) const {
    // An area of 128 by 200 gives a scale of 2: a tile 128 wide with corners of 32.
    const qreal s = std::min(area.width(), area.height()) / kGrid;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tile);
    painter.drawRoundedRect(QRectF(0, 0, kGrid * s, kGrid * s), kCornerUnits * s, kCornerUnits * s);
    painter.restore();
    paintBrandWaves(painter, m_wave, s);
}

} // namespace zm
