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

// The ring item painted as the scene graph paints it at a device pixel
// ratio: into a picture of device pixels under a painter scaled by the
// ratio, or into a picture that carries the ratio. The device pixels, and
// where the ring's centre lies among them.
struct DevicePicture {
    QImage pixels;
    QPointF centre;
};

DevicePicture paintItemAt(qreal ratio, bool scaledPainter, VpnStatus status) {
    RingItem item;
    item.setRingSize(300);
    item.setStatus(toShown(status));
    const qreal whole = 300 + 2 * item.overflow();
    item.setSize(QSizeF(whole, whole));
    const int side = static_cast<int>(std::ceil(whole * ratio));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!scaledPainter)
        image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&image);
        if (scaledPainter)
            painter.scale(ratio, ratio);
        item.paint(&painter);
    }
    image.setDevicePixelRatio(1);
    const qreal centre = (item.overflow() + 150) * ratio;
    return {image, QPointF(centre, centre)};
}

// The opacity at a point between pixel centres, interpolated.
qreal alphaAt(const QImage& image, QPointF at) {
    const qreal x = at.x() - 0.5;
    const qreal y = at.y() - 0.5;
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const qreal fx = x - x0;
    const qreal fy = y - y0;
    const auto a = [&](int px, int py) { return qreal(qAlpha(image.pixel(px, py))); };
    return (a(x0, y0) * (1 - fx) + a(x0 + 1, y0) * fx) * (1 - fy) +
           (a(x0, y0 + 1) * (1 - fx) + a(x0 + 1, y0 + 1) * fx) * fy;
}

// Where, in device pixels from the centre, each of 720 rays crosses the
// outer edge of the outer ring: the point half way between the ring's
// opacity and the shadow's or glow's just outside it.
std::vector<qreal> outerEdge(const DevicePicture& picture, qreal ratio) {
    const RingGeom g = RingGeom::of(300);
    const qreal edge = g.outerRadius + g.outerStroke / 2;
    std::vector<qreal> crossings;
    for (int i = 0; i < 720; ++i) {
        const qreal angle = 2 * std::numbers::pi * i / 720;
        const QPointF ray(std::cos(angle), std::sin(angle));
        const qreal from = (edge - 1.2) * ratio;
        const qreal to = (edge + 1.5) * ratio;
        const qreal half = (alphaAt(picture.pixels, picture.centre + from * ray) +
                            alphaAt(picture.pixels, picture.centre + to * ray)) /
                           2;
        qreal previous = from;
        qreal crossing = to;
        for (qreal r = from; r <= to; r += 0.02) {
            if (alphaAt(picture.pixels, picture.centre + r * ray) < half) {
                crossing = (previous + r) / 2;
                break;
            }
            previous = r;
        }
        crossings.push_back(crossing);
    }
    return crossings;
}

// The circle that fits the crossings best (its radius and how far its
// centre lies off the ring's), and how far, in device pixels, the edge
// strays from it: the root mean square of what the circle leaves.
struct EdgeFit {
    qreal radius = 0;
    qreal offCentre = 0;
    qreal roughness = 0;
};

EdgeFit fitCircle(const std::vector<qreal>& crossings) {
    const qreal n = qreal(crossings.size());
    qreal mean = 0;
    qreal cosine = 0;
    qreal sine = 0;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        const qreal angle = 2 * std::numbers::pi * qreal(i) / n;
        mean += crossings[i] / n;
        cosine += 2 * crossings[i] * std::cos(angle) / n;
        sine += 2 * crossings[i] * std::sin(angle) / n;
    }
    qreal squares = 0;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        const qreal angle = 2 * std::numbers::pi * qreal(i) / n;
        const qreal left = crossings[i] - mean - cosine * std::cos(angle) - sine * std::sin(angle);
        squares += left * left;
    }
    return {mean, std::hypot(cosine, sine), std::sqrt(squares / n)};
}

// At ratios 1.5 and 2 the ring's outer edge is as smooth, in device pixels,
// as at 1 and lies where the 1x edge lies scaled: a face kept at 1x and
// stretched would step by whole 1x pixels.
TEST(RingPainting, TheOuterEdgeIsAsSmoothAtEveryDevicePixelRatioAsAtOne) {
    for (const VpnStatus status : {VpnStatus::disconnected, VpnStatus::connected}) {
        const EdgeFit base = fitCircle(outerEdge(paintItemAt(1, true, status), 1));
        ASSERT_LT(base.roughness, 0.15);
        for (const bool scaledPainter : {true, false}) {
            for (const qreal ratio : {1.5, 2.0}) {
                SCOPED_TRACE(testing::Message() << static_cast<int>(status) << " ratio " << ratio
                                                << (scaledPainter ? " scaled painter" : " picture ratio"));
                const EdgeFit edge = fitCircle(outerEdge(paintItemAt(ratio, scaledPainter, status), ratio));
                EXPECT_LE(edge.roughness, base.roughness + 0.05) << "1x: " << base.roughness;
                EXPECT_NEAR(edge.radius, base.radius * ratio, 0.35 * ratio);
                EXPECT_LT(edge.offCentre, 0.5);
            }
        }
    }
}

} // namespace
} // namespace zm::home
