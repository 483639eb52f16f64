#pragma once

#include "platform/vpn/contract/vpn_status.h"

#include "core/views/picture_item.h"
#include <QColor>
#include <QImage>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <mutex>

class QPainter;

namespace zm::home {

// The ring button's measures for one side length.
struct RingGeom {
    qreal size = 0;
    qreal scale = 1;
    qreal outerStroke = 0;
    qreal band = 0;
    qreal innerStroke = 0;
    qreal outerRadius = 0;
    qreal innerRadius = 0;
    qreal faceRadius = 0;
    qreal tideLine = 0;
    qreal mascotHeight = 0;
    qreal mascotTop = 0;
    qreal playSide = 0;
    qreal playTop = 0;
    // How far the blurred shadow and glow reach beyond the square, whole
    // units.
    qreal overflow = 0;

    static RingGeom of(qreal size);
};

// The status as QML reads it, by name (QML takes upper-case keys only). The
// values are the status's own, so a reorder there changes nothing here.
namespace shown {
Q_NAMESPACE
QML_NAMED_ELEMENT(VpnStatus)
enum class VpnStatus {
    Disconnected = static_cast<int>(vpn::VpnStatus::disconnected),
    Connecting = static_cast<int>(vpn::VpnStatus::connecting),
    Connected = static_cast<int>(vpn::VpnStatus::connected),
    Reconnecting = static_cast<int>(vpn::VpnStatus::reconnecting),
    Disconnecting = static_cast<int>(vpn::VpnStatus::disconnecting),
    Error = static_cast<int>(vpn::VpnStatus::error),
};
Q_ENUM_NS(VpnStatus)
} // namespace shown

shown::VpnStatus toShown(vpn::VpnStatus status);
vpn::VpnStatus fromShown(shown::VpnStatus status);

QColor ringColour(vpn::VpnStatus status);
bool ringArcs(vpn::VpnStatus status);
// The pill under the ring: what a tap will do.
QString ringPill(vpn::VpnStatus status);

// The blurred pictures behind the ring, made once per size.
struct RingBlurs {
    QImage shadow; // bronze disc, sigma 12 s
    QImage glow;   // moss halo of the outer ring, sigma 6 s
    qreal shadowMargin = 0;
    qreal glowMargin = 0;
    // The shadow, and the glow too unless left out (it shows only while
    // connected; a ring that starts otherwise makes it when it first is).
    static RingBlurs of(const RingGeom& geom, bool withGlow = true);
    // Makes the glow unless it is made.
    void addGlow(const RingGeom& geom);
};

// Paints the ring over the size × size square at the origin (the shadow and
// glow reach `overflow` beyond it on every side); `spin` is the
// arcs' turn, 0..1. The same as the face and then, while connecting, the arcs.
void paintRing(QPainter& painter, const RingGeom& geom, const RingBlurs& blurs, vpn::VpnStatus status,
               qreal spin);
// Everything that does not turn: shadow, glow, face, rings and tide lines.
void paintRingFace(QPainter& painter, const RingGeom& geom, const RingBlurs& blurs, vpn::VpnStatus status);
void paintRingArcs(QPainter& painter, const RingGeom& geom, qreal spin);

// The ring's blurs and its face at one size, status and ratio, kept while
// only the arcs move. A picture painted ahead on a worker fills it too.
class RingFaces {
public:
    // The face for these looks, made first if the one kept is for others.
    QImage face(const RingGeom& geom, vpn::VpnStatus status, qreal ratio);
    // Paints the face straight onto a painter, in the item's units: for a
    // picture drawn once, where a kept face would only be one more copy.
    void paintFace(QPainter& painter, const RingGeom& geom, vpn::VpnStatus status);

private:
    void blurFor(const RingGeom& geom, vpn::VpnStatus status);

    std::mutex m_lock;
    RingBlurs m_blurs;
    qreal m_blurredFor = -1;
    QImage m_face;
    vpn::VpnStatus m_faceStatus = vpn::VpnStatus::disconnected;
};

// The ring painting as a QML item (Zomel.Home: RingPainting, beside the
// VpnStatus names). The item is the ring's square grown by `overflow` on
// every side, so that the shadow and glow are drawn whole; the ring sits in
// its middle. While the arcs turn only they are drawn anew: the face is kept
// as a picture.
class RingItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(RingPainting)
    Q_PROPERTY(qreal ringSize READ ringSize WRITE setRingSize NOTIFY ringSizeChanged)
    Q_PROPERTY(qreal overflow READ overflow NOTIFY ringSizeChanged)
    Q_PROPERTY(zm::home::shown::VpnStatus status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(qreal spin READ spin WRITE setSpin NOTIFY spinChanged)

public:
    explicit RingItem(QQuickItem* parent = nullptr);
    qreal ringSize() const { return m_ringSize; }
    void setRingSize(qreal size);
    qreal overflow() const { return m_ringSize > 0 ? RingGeom::of(m_ringSize).overflow : 0; }
    shown::VpnStatus status() const { return toShown(m_status); }
    void setStatus(shown::VpnStatus status);
    qreal spin() const { return m_spin; }
    void setSpin(qreal spin);

signals:
    void ringSizeChanged();
    void statusChanged();
    void spinChanged();

protected:
    Job pictureJob() const override;

private:
    qreal m_ringSize = 0;
    vpn::VpnStatus m_status = vpn::VpnStatus::disconnected;
    qreal m_spin = 0.12;
    std::shared_ptr<RingFaces> m_faces = std::make_shared<RingFaces>();
};

} // namespace zm::home
