#include "features/home/presentation/ring_painter.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zm::home {
namespace {

using vpn::VpnStatus;

TEST(RingGeom, MeasuresAtTheEndsAndInTheMiddle) {
    const RingGeom mid = RingGeom::of(300);
    EXPECT_NEAR(mid.outerRadius, 147.5, 1e-9);
    EXPECT_NEAR(mid.innerRadius, 120.7, 1e-9);
    EXPECT_NEAR(mid.faceRadius, 119.4, 1e-9);
    EXPECT_NEAR(mid.playSide, 40, 1e-9);

    const RingGeom small = RingGeom::of(228);
    EXPECT_NEAR(small.scale, 0.78, 1e-9);
    EXPECT_NEAR(small.playSide, 32, 1e-9);
    EXPECT_NEAR(small.outerRadius, 114 - 1.5 * 0.78 - 1, 1e-9);

    const RingGeom large = RingGeom::of(340);
    EXPECT_NEAR(large.scale, 340.0 / 300, 1e-9);
    EXPECT_NEAR(large.playSide, 44, 1e-9);
    EXPECT_NEAR(RingGeom::of(400).scale, 1.16, 1e-9);
}

QImage render(VpnStatus status, qreal spin = 0.12, qreal size = 300) {
    const RingGeom geom = RingGeom::of(size);
    const int side = static_cast<int>(size);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintRing(painter, geom, RingBlurs::of(geom), status, spin);
    return image;
}

// Where the outer ring crosses the angle (clockwise from the right).
QPoint onOuterRing(qreal angle, qreal size = 300) {
    const RingGeom g = RingGeom::of(size);
    return QPoint(static_cast<int>(std::lround(size / 2 + g.outerRadius * std::cos(angle))),
                  static_cast<int>(std::lround(size / 2 + g.outerRadius * std::sin(angle))));
}

TEST(RingPainting, StateColoursAndArcsOnlyWhileConnecting) {
    const QColor lime(0xFFBBEF68);
    const qreal arcMiddle = 2 * std::numbers::pi * 0.12 - std::numbers::pi / 2 + 0.275 * std::numbers::pi;
    const qreal farFromArcs = arcMiddle + std::numbers::pi;
    struct Case {
        VpnStatus status;
        QRgb ring;
        bool arcs;
    };
    const Case cases[] = {
        {VpnStatus::disconnected, 0xFF8B5A2B, false},  {VpnStatus::connecting, 0xFF3F6B10, true},
        {VpnStatus::connected, 0xFF3F6B10, false},     {VpnStatus::reconnecting, 0xFF3F6B10, true},
        {VpnStatus::disconnecting, 0xFF8B5A2B, false}, {VpnStatus::error, 0xFFC2453A, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        const QImage image = render(c.status);
        EXPECT_EQ(image.pixelColor(onOuterRing(farFromArcs)).rgb(), QColor(c.ring).rgb());
        const QColor atArc = image.pixelColor(onOuterRing(arcMiddle));
        EXPECT_EQ(atArc.rgb() == lime.rgb(), c.arcs);
    }
    // The glow shows only around a connected ring, just outside it.
    const QPoint outside(150, 150 - static_cast<int>(RingGeom::of(300).outerRadius) - 3);
    EXPECT_GT(render(VpnStatus::connected).pixelColor(outside).alpha(), 0);
    EXPECT_EQ(render(VpnStatus::disconnected).pixelColor(outside).green(),
              render(VpnStatus::error).pixelColor(outside).green());

    // The arcs turn with the spin value.
    EXPECT_NE(render(VpnStatus::connecting, 0.6).pixelColor(onOuterRing(arcMiddle)).rgb(), lime.rgb());
}

} // namespace
} // namespace zm::home
