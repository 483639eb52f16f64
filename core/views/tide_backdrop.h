#pragma once

#include <QColor>
#include <QSizeF>

class QPainter;

namespace zm {

// Three tide lines across the area, their bases from `baseline` down by 46
// each; their wavelength is 62 % of the width, at least 220.
void paintTideLines(QPainter& painter, QSizeF size, qreal baseline, qreal strength = 1);

// The grain: area × density dots (at most 6000), the same dots on every paint.
void paintGrain(QPainter& painter, QSizeF size, qreal density = 0.0045);
int grainDotCount(QSizeF size, qreal density = 0.0045);

// The page background: sand, two soft glows (lime from the lower left, peach
// from the right), tide lines from `level` × height, grain.
class BackdropPainter {
public:
    BackdropPainter(qreal level, qreal glow)
        : m_level(level)
        , m_glow(glow) {}

    void paint(QPainter& painter, QSizeF size) const;
    bool shouldRepaint(const BackdropPainter& previous) const {
        return previous.m_level != m_level || previous.m_glow != m_glow;
    }

private:
    qreal m_level;
    qreal m_glow;
};

} // namespace zm
