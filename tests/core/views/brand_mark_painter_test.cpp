#include "core/views/brand_mark_painter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace zm {
namespace {

const QColor kLime(0xBB, 0xEF, 0x68);
const QColor kInk(0x14, 0x20, 0x1C);

QImage render(QSizeF area, const std::function<void(QPainter&)>& draw) {
    QImage image(qCeil(area.width()), qCeil(area.height()), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    return image;
}

// How much of a pixel the wave covers, read from the green channel, which
// differs most between lime and ink.
double waveShare(QRgb pixel) {
    return (kLime.green() - qGreen(pixel)) / double(kLime.green() - kInk.green());
}

// Length of one wave in grid units: two mirrored quadratic curves.
double waveLength() {
    const auto point = [](double t) {
        const double u = 1 - t;
        return std::pair{u * u * 13 + 2 * u * t * 22 + t * t * 32, 2 * u * t * -8.0};
    };
    double length = 0;
    auto last = point(0);
    for (int i = 1; i <= 4000; ++i) {
        const auto next = point(i / 4000.0);
        length += std::hypot(next.first - last.first, next.second - last.second);
        last = next;
    }
    return 2 * length;
}

// Painted area of the three strokes with round caps, in pixels.
double expectedWaveArea(double scale) {
    const double width = 4 * scale;
    return 3 * (width * waveLength() * scale + std::numbers::pi * width * width / 4);
}

double waveArea(const QImage& image, QRect within) {
    double sum = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                sum += std::clamp(waveShare(image.pixel(x, y)), 0.0, 1.0);
    return sum;
}

// Pixels the waves reach, at least half covered.
QRect waveBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255 && waveShare(image.pixel(x, y)) > 0.5)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// Uncovered area in the top-left corner: r² (1 − π/4) for a corner radius r.
double missingCorner(const QImage& image, int extent) {
    double missing = 0;
    for (int y = 0; y < extent; ++y)
        for (int x = 0; x < extent; ++x)
            missing += 1.0 - qAlpha(image.pixel(x, y)) / 255.0;
    return missing;
}

struct TileCase {
    QSizeF area;
    double edge;
    double radius;
    double stroke;
};

class BrandMarkTile : public ::testing::TestWithParam<TileCase> {};

TEST_P(BrandMarkTile, TileRadiusAndStrokeFollowTheShorterSide) {
    const auto c = GetParam();
    const QImage image = render(c.area, [&](QPainter& p) { BrandMarkPainter(kLime, kInk).paint(p, c.area); });
    const double s = c.edge / 64;

    const double expectedMissing = c.radius * c.radius * (1 - std::numbers::pi / 4);
    EXPECT_NEAR(missingCorner(image, int(std::ceil(c.radius)) + 1), expectedMissing,
                0.04 * expectedMissing + 0.3);

    // The strokes' area gives their width, 4 grid units (the rasteriser
    // covers a few per cent less than the exact area).
    const double area = waveArea(image, QRect(0, 0, int(c.edge), int(c.edge)));
    EXPECT_NEAR(area, expectedWaveArea(c.stroke / 4), 0.05 * area);

    // Inside the tile and away from the waves: the tile colour; beyond the
    // tile's edge: nothing.
    EXPECT_EQ(image.pixel(int(32 * s), int(5 * s)), kLime.rgb());
    if (c.area.height() > c.edge + 1) {
        EXPECT_EQ(qAlpha(image.pixel(int(c.edge / 2), int(c.edge + 1))), 0);
    }
    if (c.area.width() > c.edge + 1) {
        EXPECT_EQ(qAlpha(image.pixel(int(c.edge + 1), int(c.edge / 2))), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BrandMarkTile,
                         ::testing::Values(TileCase{{30, 30}, 30, 7.5, 1.875}, TileCase{{64, 64}, 64, 16, 4},
                                           TileCase{{88, 140}, 88, 22, 5.5},
                                           TileCase{{300, 256}, 256, 64, 16}));

TEST(BrandWaves, OffsetsMoveTheGlyphAndTheInverseTileSwapsColours) {
    const QSizeF area(200, 120);
    const QImage moved = render(area, [](QPainter& p) {
        p.fillRect(QRectF(0, 0, 200, 120), kLime);
        paintBrandWaves(p, kInk, 1.5, 100, 20);
    });
    // From x = 13 − 2 (cap) to 51 + 2 and from the top crest y = 22 − 4 − 2
    // to the bottom trough y = 42 + 4 + 2, in grid units.
    const QRect bounds = waveBounds(moved);
    EXPECT_NEAR(bounds.left(), 100 + 11 * 1.5, 1);
    EXPECT_NEAR(bounds.right() + 1, 100 + 53 * 1.5, 1);
    EXPECT_NEAR(bounds.top(), 20 + 16 * 1.5, 1);
    EXPECT_NEAR(bounds.bottom() + 1, 20 + 48 * 1.5, 1);
    EXPECT_NEAR(waveArea(moved, moved.rect()), expectedWaveArea(1.5), 0.05 * expectedWaveArea(1.5));

    const QImage inverse = render({54, 54}, [](QPainter& p) {
        BrandMarkPainter(kInk, kLime).paint(p, {54, 54});
    });
    EXPECT_EQ(inverse.pixel(27, 4), kInk.rgb());
    // The middle wave passes through the centre of the grid.
    EXPECT_NEAR(qGreen(inverse.pixel(27, 27)), kLime.green(), 3);
}

} // namespace
} // namespace zm
