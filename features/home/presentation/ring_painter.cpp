/*
 * Draws the connect ring as a still face of shadow, glow, outlines and waves, with turning arcs
 * over it while a tunnel is pending. RingGeom derives the measures from the ring's size, and the
 * paint functions work in those units. RingItem's setters ask for a repaint, and pictureJob packs
 * the current values into a job that draws without the item. RingFaces, shared by those jobs under
 * a lock, keeps the blurs and the last face so that a turning ring need only redraw its arcs.
 */
#include "features/home/presentation/ring_painter.h"

#include "features/home/presentation/ring_bob.h"

#include "core/views/device_pixels.h"
#include "core/views/palette.h"
#include "core/views/soft_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zm::home {

using vpn::VpnStatus;

namespace {
const QColor kRingMoss(palette::kMoss);
const QColor kRingSignalRed(palette::kSignalRed);
const QColor kRingBronze(palette::kBronze);
const QColor kRingPaper(palette::kPaper);
const QColor kRingLime(palette::kLime);

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

// One full sine period across the width, in 28 straight segments.
void wave(QPainter& painter, qreal x, qreal y, qreal width, qreal amplitude, qreal stroke, QColor colour) {
    // y grows downwards, so the first half of the period dips below the baseline and the second
    // rises above it.
    QPainterPath path(QPointF(x - width / 2, y));
    for (int i = 1; i <= 28; ++i)
        path.lineTo(x - width / 2 + width * i / 28, y + amplitude * std::sin(2 * std::numbers::pi * i / 28));
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

void circle(QPainter& painter, QPointF centre, qreal radius, QColor colour, qreal stroke) {
    painter.setPen(QPen(colour, stroke));
    // Without this the face's gradient brush, still set on the painter, would fill the disc.
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius, radius);
}

// Qt's angles run counter-clockwise in 1/16 degrees; ours clockwise in radians.
void arc(QPainter& painter, QPointF centre, qreal radius, qreal start, qreal sweep, qreal stroke) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    constexpr qreal toSixteenths = 180 * 16 / std::numbers::pi;
    painter.setPen(QPen(kRingLime, stroke, Qt::SolidLine, Qt::RoundCap));
    // A start of -π/2 becomes 1440, twelve o'clock, and a sweep of 0.55π becomes -1584, 99 degrees
    // clockwise.
    painter.drawArc(box, static_cast<int>(std::lround(-start * toSixteenths)),
                    static_cast<int>(std::lround(-sweep * toSixteenths)));
}
} // namespace

RingGeom RingGeom::of(qreal size) {
    RingGeom g;
    const qreal r = size / 2;
    // Strokes and gaps grow with the ring only within these limits: size 300 gives 1, 200 gives
    // 0.78 and 400 gives 1.16.
    const qreal s = std::clamp(size / 300, 0.78, 1.16);
    g.size = size;
    g.scale = s;
    g.outerStroke = 3 * s;
    g.band = 24 * s;
    g.innerStroke = 2.6 * s;
    // Half the outer stroke and one more unit stay inside the ring's square. At size 300 the
    // outer, inner and face radii come to 147.5, 120.7 and 119.4, so the face ends at the inner
    // outline's inner edge.
    g.outerRadius = r - 1.5 * s - 1;
    g.innerRadius = g.outerRadius - 1.5 * s - 24 * s - 1.3 * s;
    g.faceRadius = g.innerRadius - 1.3 * s;
    g.tideLine = r + 0.8 * g.faceRadius;
    g.mascotHeight = 1.5 * g.faceRadius;
    // The last 1.5 % of the mascot's height hangs below the tide line.
    g.mascotTop = g.tideLine - 0.985 * g.mascotHeight;
    g.playSide = std::clamp(40 * s, 32.0, 44.0);
    g.playTop = r - g.faceRadius + 3 * s;
    // The shadow hangs 7 s low, so it reaches furthest below; the glow is
    // the outer ring's halo.
    const qreal shadowReach = 7 * s + g.outerRadius + softShadowMargin(12 * s) - r;
    const qreal glowReach = g.outerRadius + 1.2 * g.outerStroke + softShadowMargin(6 * s) - r;
    // Both reaches are measured past the ring's square; the 0.0 keeps one that ends inside it from
    // giving a negative margin.
    g.overflow = std::ceil(std::max({shadowReach, glowReach, 0.0}));
    return g;
}

QColor ringColour(VpnStatus status) {
    switch (status) {
    case VpnStatus::connected:
    case VpnStatus::connecting:
    case VpnStatus::reconnecting:
        return kRingMoss;
    case VpnStatus::error:
        return kRingSignalRed;
    default:
        return kRingBronze;
    }
}

bool ringArcs(VpnStatus status) {
    return status == VpnStatus::connecting || status == VpnStatus::reconnecting;
}

QString ringPill(VpnStatus status) {
    return status == VpnStatus::connected ? QStringLiteral("轻触断开") : QStringLiteral("轻触连接");
}

shown::VpnStatus toShown(VpnStatus status) {
    switch (status) {
    case VpnStatus::disconnected:
        return shown::VpnStatus::Disconnected;
    case VpnStatus::connecting:
        return shown::VpnStatus::Connecting;
    case VpnStatus::connected:
        return shown::VpnStatus::Connected;
    case VpnStatus::reconnecting:
        return shown::VpnStatus::Reconnecting;
    case VpnStatus::disconnecting:
        return shown::VpnStatus::Disconnecting;
    case VpnStatus::error:
        return shown::VpnStatus::Error;
    }
    return shown::VpnStatus::Disconnected;
}

VpnStatus fromShown(shown::VpnStatus status) {
    // Casts by number, so both enums must give each status the same value; toShown goes by name
    // instead.
    return static_cast<VpnStatus>(status);
}

RingBlurs RingBlurs::of(const RingGeom& g, bool withGlow) {
    RingBlurs blurs;
    const qreal shadowBlur = 12 * g.scale;
    const QSizeF disc(2 * g.outerRadius, 2 * g.outerRadius);
    blurs.shadow = softShadowImage(disc, g.outerRadius, withAlpha(kRingBronze, 0.10), shadowBlur);
    blurs.shadowMargin = softShadowMargin(shadowBlur);
    if (withGlow)
        blurs.addGlow(g);
    return blurs;
}

void RingBlurs::addGlow(const RingGeom& g) {
    if (!glow.isNull())
        return;
    const qreal glowBlur = 6 * g.scale;
    const qreal halo = g.outerRadius + 1.2 * g.outerStroke;
    glow = softShadowImage(QSizeF(2 * halo, 2 * halo), halo, withAlpha(kRingMoss, 0.22), glowBlur);
    // The glow's disc is wider than the outer ring, by 3.6 at size 300; adding that to the margin
    // lets paintRingFace place it from outerRadius just as it does the shadow.
    glowMargin = softShadowMargin(glowBlur) + halo - g.outerRadius;
}

void paintRing(QPainter& painter, const RingGeom& g, const RingBlurs& blurs, VpnStatus status, qreal spin) {
    paintRingFace(painter, g, blurs, status);
    if (ringArcs(status))
        paintRingArcs(painter, g, spin);
}

// The blurs must come from the same geometry, and for connected must already hold the glow, which
// is not made here.
void paintRingFace(QPainter& painter, const RingGeom& g, const RingBlurs& blurs, VpnStatus status) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The blurred pictures are made in units; above a ratio of 1 they are
    // stretched, which a blur takes smoothly only when filtered.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF c(g.size / 2, g.size / 2);
    const QColor colour = ringColour(status);

    // Shadow, 7 s below the centre.
    drawSoftShadow(painter,
                   QPointF(c.x() - g.outerRadius - blurs.shadowMargin,
                           c.y() + 7 * g.scale - g.outerRadius - blurs.shadowMargin),
                   blurs.shadow);
    if (status == VpnStatus::connected)
        drawSoftShadow(
            painter,
            QPointF(c.x() - g.outerRadius - blurs.glowMargin, c.y() - g.outerRadius - blurs.glowMargin),
            blurs.glow);

    QRadialGradient face(c, g.faceRadius);
    face.setColorAt(0, QColor(0xFFFFFEF8));
    face.setColorAt(0.55, QColor(0xFFFBF8EE));
    face.setColorAt(1, QColor(0xFFF1ECDD));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(c, g.faceRadius, g.faceRadius);

    // The band goes under the two outlines, which are drawn after it and cover its edges.
    circle(painter, c, (g.outerRadius + g.innerRadius) / 2, kRingPaper, g.band);
    circle(painter, c, g.outerRadius, colour, g.outerStroke);
    circle(painter, c, g.innerRadius, colour, g.innerStroke);

    // fromRgba keeps the alpha byte, which QColor's constructor from a QRgb ignores: 0x99 is 60 %
    // opaque and 0x55 a third.
    wave(painter, c.x(), g.tideLine, 1.15 * g.faceRadius, 3.2 * g.scale, 2.2 * g.scale,
         QColor::fromRgba(0x998DBF3F));
    wave(painter, c.x(), g.tideLine + 5 * g.scale, 0.92 * g.faceRadius, 2.2 * g.scale, 1.6 * g.scale,
         QColor::fromRgba(0x558DBF3F));
    painter.restore();
}

void paintRingArcs(QPainter& painter, const RingGeom& g, qreal spin) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF c(g.size / 2, g.size / 2);
    // spin counts turns clockwise from the top: 0.25 starts the outer arc at three o'clock.
    const qreal start = 2 * std::numbers::pi * spin - std::numbers::pi / 2;
    const qreal stroke = g.outerStroke + 1.2;
    arc(painter, c, g.outerRadius, start, 0.55 * std::numbers::pi, stroke);
    // Starting 0.15π later and sweeping 0.15π less, the inner arc ends at the same angle as the
    // outer.
    arc(painter, c, g.innerRadius, start + 0.15 * std::numbers::pi, 0.4 * std::numbers::pi, stroke);
    painter.restore();
}

RingItem::RingItem(QQuickItem* parent)
    : PictureItem(parent) {}

void RingItem::setRingSize(qreal size) {
    if (qFuzzyCompare(size, m_ringSize))
        return;
    m_ringSize = size;
    // The item's size follows the ring's and repaints it on the way; a
    // second repaint would start its first picture twice.
    const quint64 before = repaints();
    emit ringSizeChanged();
    if (repaints() == before)
        repaint();
}

void RingItem::setStatus(shown::VpnStatus status) {
    const VpnStatus next = fromShown(status);
    if (next == m_status)
        return;
    m_status = next;
    emit statusChanged();
    repaint();
}

void RingItem::setSpin(qreal spin) {
    if (qFuzzyCompare(spin, m_spin))
        return;
    // Kept even for a still ring, so that arcs appearing later start from the current turn.
    m_spin = spin;
    emit spinChanged();
    // Only the arcs move with it.
    if (ringArcs(m_status))
        repaint();
}

// Callers hold m_lock. The size alone tells whether the blurs still fit, as RingGeom depends on
// nothing else; a change to connected at the same size only adds the glow.
void RingFaces::blurFor(const RingGeom& geom, VpnStatus status) {
    const bool glows = status == VpnStatus::connected;
    if (m_blurredFor != geom.size) {
        m_blurs = RingBlurs::of(geom, glows);
        m_blurredFor = geom.size;
        // Two close sizes can round to the same pixel count, which face() would take for a match,
        // so the old face is dropped here.
        m_face = QImage();
    }
    if (glows)
        m_blurs.addGlow(geom);
}

void RingFaces::paintFace(QPainter& painter, const RingGeom& geom, VpnStatus status) {
    const std::lock_guard lock(m_lock);
    blurFor(geom, status);
    painter.save();
    painter.translate(geom.overflow, geom.overflow);
    paintRingFace(painter, geom, m_blurs, status);
    painter.restore();
}

QImage RingFaces::face(const RingGeom& geom, VpnStatus status, qreal ratio) {
    const std::lock_guard lock(m_lock);
    const qreal margin = geom.overflow;
    const qreal whole = geom.size + 2 * margin;
    // Rounded to whole pixels: a side of 333 at ratio 1.5 is 499.5 and becomes 500.
    const QSize pixels = QSizeF(whole * ratio, whole * ratio).toSize();
    blurFor(geom, status);
    // The turn is not part of the match, as the face holds no arcs; a turning ring therefore
    // reuses one image until size, ratio or status changes.
    if (m_face.size() != pixels || m_face.devicePixelRatio() != ratio || m_faceStatus != status) {
        QImage face(pixels, QImage::Format_ARGB32_Premultiplied);
        face.setDevicePixelRatio(ratio);
        face.fill(Qt::transparent);
        QPainter painter(&face);
        painter.translate(margin, margin);
        paintRingFace(painter, geom, m_blurs, status);
        painter.end();
        // Images handed out earlier share their pixels with m_face; replacing it rather than
        // painting into it leaves them unchanged.
        m_face = face;
        m_faceStatus = status;
    }
    return m_face;
}

PictureItem::Job RingItem::pictureJob() const {
    const qreal side = m_ringSize;
    if (side <= 0)
        return {};
    // Size, status and spin are captured as copies, so later setter calls do not change a job
    // already handed out.
    return [faces = m_faces, side, status = m_status, spin = m_spin](QPainter& painter) {
        const RingGeom geom = RingGeom::of(side);
        // A still ring is painted once for its looks: its face goes straight
        // onto the picture.
        if (!ringArcs(status)) {
            faces->paintFace(painter, geom, status);
            return;
        }
        const qreal margin = geom.overflow;
        const qreal whole = side + 2 * margin;
        // Kept at the device's resolution, the face is drawn back pixel for
        // pixel but for the rounding of a fractional ratio's size.
        const QImage face = faces->face(geom, status, devicePixelsPerUnit(painter));
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The target is in units and takes in the margin on both sides, so the arcs below need a
        // translate to meet the ring.
        painter.drawImage(QRectF(0, 0, whole, whole), face);
        painter.restore();
        painter.save();
        painter.translate(margin, margin);
        paintRingArcs(painter, geom, spin);
        painter.restore();
    };
}

} // namespace zm::home

#include "moc_ring_painter.cpp"
