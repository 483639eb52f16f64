#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace zm {

// Draws the logo glyph: three waves on a 64-unit grid, stroked 4 units wide
// with round caps. Scale maps grid units to pixels; the offsets move the
// glyph inside larger pictures.
void paintBrandWaves(QPainter& painter, const QColor& colour, qreal scale, qreal offsetX = 0,
                     qreal offsetY = 0);

// The logo tile: a rounded square in the tile colour, anchored at the top-left
// corner and as large as the shorter side of the area, holding the waves.
class BrandMarkPainter {
public:
    BrandMarkPainter(QColor tile, QColor wave)
        : m_tile(tile)
        , m_wave(wave) {}

    void paint(QPainter& painter, QSizeF area) const;
    // Only a change of either colour changes the picture.
    bool shouldRepaint(const BrandMarkPainter& previous) const {
        return previous.m_tile != m_tile || previous.m_wave != m_wave;
    }

    QColor tile() const { return m_tile; }
    QColor wave() const { return m_wave; }

private:
    QColor m_tile;
    QColor m_wave;
};

} // namespace zm
