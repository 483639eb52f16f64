/*
 * Paints the page background in layers: a sand fill, two glows, the tide lines and the grain. The
 * lines and the grain are free functions, so other pictures can use them with their own baseline,
 * strength and density. BackdropPainter combines them from a level, which places the lines as a
 * fraction of the height, and a glow strength, where zero or less skips the glows.
 */
#include "core/views/tide_backdrop.h"

#include "core/views/palette.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <random>

namespace zm {

namespace {

constexpr int kGrainLimit = 6000;
constexpr qreal kGrainDot = 1.2;
constexpr qreal kGlowReduction = 4;

struct TideLine {
    int index;
    qreal amplitude;
    qreal opacity;
    qreal width;
};
// Lines further down are flatter, fainter and thinner; the index multiplies the 46-unit step from
// the baseline.
constexpr TideLine kLines[] = {{0, 30, 0.62, 1.6}, {1, 24, 0.38, 1.3}, {2, 18, 0.22, 1.1}};

QColor withOpacity(QRgb rgb, qreal opacity) {
    QColor colour = palette::colour(rgb);
    colour.setAlphaF(float(std::clamp<qreal>(opacity, 0, 1)));
    return colour;
}

// A glow centred on the alignment scale ((-1,-1) top left, (1,1) bottom
// right) with its radius a fraction of the shorter side.
void fillGlow(QPainter& painter, QSizeF size, QPointF centre, qreal radius, QRgb rgb, qreal opacity) {
    // Centres may lie outside the area. On 400 × 800 the centre (-1.1, 1.15) becomes (-20, 860),
    // and a radius of 1.25 becomes 500.
    const QPointF at(size.width() / 2 * (1 + centre.x()), size.height() / 2 * (1 + centre.y()));
    QRadialGradient gradient(at, radius * std::min(size.width(), size.height()));
    gradient.setColorAt(0, withOpacity(rgb, opacity));
    gradient.setColorAt(1, withOpacity(rgb, 0));
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
}

// A uniform number in [0, 1) from 53 random bits.
double uniform(std::mt19937_64& random) {
    // The shift leaves 53 bits, which a double holds exactly, so the largest result stays just
    // below 1.
    return double(random() >> 11) * 0x1.0p-53;
}

} // namespace

void paintTideLines(QPainter& painter, QSizeF size, qreal baseline, qreal strength) {
    const qreal width = size.width();
    const qreal wavelength = std::max<qreal>(0.62 * width, 220);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const TideLine& line : kLines) {
        const qreal y = baseline + 46 * line.index;
        // Starts half a wave left of the area and runs past its right side, so no line end shows.
        // At width 400 the wave is 248 long and the arcs go from -124 in steps of 124.
        qreal x = -wavelength / 2;
        QPainterPath path(QPointF(x, y));
        bool up = true;
        while (x < width + wavelength) {
            const qreal control = up ? y - line.amplitude : y + line.amplitude;
            // A quadratic arc reaches half the way to its control point, so an amplitude of 30
            // gives crests 15 from the base line. Alternating sides makes the wave.
            path.quadTo(QPointF(x + wavelength / 4, control), QPointF(x + wavelength / 2, y));
            x += wavelength / 2;
            up = !up;
        }
        painter.setPen(QPen(withOpacity(palette::kTideGreen, line.opacity * strength), line.width,
                            Qt::SolidLine, Qt::FlatCap));
        painter.drawPath(path);
    }
    painter.restore();
}

int grainDotCount(QSizeF size, qreal density) {
    const qreal n = size.width() * size.height() * density;
    // Clamped before the conversion, so a huge area cannot overflow the int. 400 × 800 at 0.0045
    // gives 1440 dots.
    return int(std::clamp<qreal>(std::floor(n), 0, kGrainLimit));
}

void paintGrain(QPainter& painter, QSizeF size, qreal density) {
    // The fixed seed repeats the same sequence, so the grain does not flicker between paints.
    // Taking x before y is part of that sequence.
    std::mt19937_64 random(7);
    const int n = grainDotCount(size, density);
    const QColor light = palette::colour(0x40FFFFFF);
    const QColor dark = palette::colour(0x0F5A4A2A);
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const qreal x = uniform(random) * size.width();
        const qreal y = uniform(random) * size.height();
        painter.fillRect(QRectF(x, y, kGrainDot, kGrainDot), i % 2 == 0 ? light : dark);
    }
    painter.restore();
}

void BackdropPainter::paint(QPainter& painter, QSizeF size) const {
    painter.fillRect(QRectF(QPointF(0, 0), size), palette::colour(palette::kSand));
    // An empty size would also mean dividing by zero in the scale below.
    if (m_glow > 0 && !size.isEmpty()) {
        // The glows change by less than a level of colour over a few pixels:
        // made at a quarter of the size and drawn back filtered, for a
        // sixteenth of the gradient's work.
        const QSize small(int(std::ceil(size.width() / kGlowReduction)),
                          int(std::ceil(size.height() / kGlowReduction)));
        QImage glows(small, QImage::Format_ARGB32_Premultiplied);
        glows.fill(Qt::transparent);
        {
            QPainter glow(&glows);
            // Uses the rounded-up size instead of a plain quarter, so the full area fills the
            // small image exactly: a width of 401 gives 101 pixels and a scale of 101/401. The
            // glows are then given in full-size units.
            glow.scale(qreal(small.width()) / size.width(), qreal(small.height()) / size.height());
            fillGlow(glow, size, QPointF(-1.1, 1.15), 1.25, palette::kLime, 0.42 * m_glow);
            fillGlow(glow, size, QPointF(1.25, 0.05), 1.05, palette::kPeach, 0.55 * m_glow);
        }
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), size), glows);
        painter.restore();
    }
    paintTideLines(painter, size, size.height() * m_level);
    paintGrain(painter, size);
}

} // namespace zm
