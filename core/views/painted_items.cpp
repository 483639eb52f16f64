/*
 * Quick items for the logo tile, the page background and a soft shadow. Their setters ignore an
 * unchanged value and otherwise signal and ask PictureItem for a repaint. The backdrop and the
 * shadow describe their painting as jobs, so a worker can paint their first picture ahead; the
 * logo overrides paint and is painted at its frame.
 */
#include "core/views/painted_items.h"

#include "core/views/brand_mark_painter.h"
#include "core/views/palette.h"
#include "core/views/soft_shadow.h"
#include "core/views/tide_backdrop.h"

#include <QPainter>

namespace zm {

BrandMarkItem::BrandMarkItem(QQuickItem* parent)
    : PictureItem(parent) {
    setAntialiasing(true);
}

void BrandMarkItem::setInverse(bool inverse) {
    // exchange stores the new value and returns the old one, so the member is already up to date
    // when handlers of the signal read it.
    if (std::exchange(m_inverse, inverse) == inverse)
        return;
    emit inverseChanged();
    repaint();
}

void BrandMarkItem::paint(QPainter* painter) {
    const QColor lime = palette::colour(palette::kLime);
    const QColor ink = palette::colour(palette::kInk);
    const BrandMarkPainter mark = m_inverse ? BrandMarkPainter(ink, lime) : BrandMarkPainter(lime, ink);
    mark.paint(*painter, size());
}

TideBackdropItem::TideBackdropItem(QQuickItem* parent)
    : PictureItem(parent) {
    // Selects a picture format without alpha, so the backdrop has to cover the whole item.
    setOpaquePainting(true);
    setAcceptedMouseButtons(Qt::NoButton);
}

void TideBackdropItem::setLevel(qreal level) {
    if (std::exchange(m_level, level) == level)
        return;
    emit changed();
    repaint();
}

void TideBackdropItem::setGlow(qreal glow) {
    if (std::exchange(m_glow, glow) == glow)
        return;
    emit changed();
    repaint();
}

PictureItem::Job TideBackdropItem::pictureJob() const {
    // Captures copies and never the item: the job may run on a worker while the item changes or is
    // destroyed.
    return [backdrop = BackdropPainter(m_level, m_glow), size = size()](QPainter& painter) {
        backdrop.paint(painter, size);
    };
}

SoftShadowItem::SoftShadowItem(QQuickItem* parent)
    : PictureItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void SoftShadowItem::setRadius(qreal radius) {
    if (std::exchange(m_radius, radius) != radius) {
        emit changed();
        repaint();
    }
}

void SoftShadowItem::setBlur(qreal blur) {
    if (std::exchange(m_blur, blur) != blur) {
        emit changed();
        repaint();
    }
}

void SoftShadowItem::setColor(QColor color) {
    if (std::exchange(m_color, color) != color) {
        emit changed();
        repaint();
    }
}

PictureItem::Job SoftShadowItem::pictureJob() const {
    // The item's size includes the margin on both sides. With a margin of 12, an item of 124 by 84
    // leaves a shape of 100 by 60.
    const qreal margin = softShadowMargin(m_blur);
    const QSizeF shape(width() - 2 * margin, height() - 2 * margin);
    // Without room for a shape there is no job: nothing is painted ahead, and paint leaves the
    // picture transparent.
    if (shape.width() <= 0 || shape.height() <= 0)
        return {};
    // Made in units: above a ratio of 1 the blur is stretched, smoothly.
    // Painted only when size or looks change, so nothing is kept of it.
    return [shape, radius = m_radius, colour = m_color, blur = m_blur](QPainter& painter) {
        drawSoftShadow(painter, QPointF(0, 0), softShadowImage(shape, radius, colour, blur));
    };
}

} // namespace zm

#include "moc_painted_items.cpp"
