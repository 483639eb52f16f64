#include "core/views/picture_item.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QtMath>

namespace zm {

PictureItem::PictureItem(QQuickItem* parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void PictureItem::repaint() {
    m_stale = true;
    update();
}

void PictureItem::setOpaquePainting(bool opaque) {
    if (std::exchange(m_opaque, opaque) != opaque)
        repaint();
}

void PictureItem::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size())
        repaint();
}

void PictureItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged)
        repaint();
    else if (change == ItemVisibleHasChanged && value.boolValue && m_stale)
        update();
}

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize pixels(qCeil(width() * ratio), qCeil(height() * ratio));
    if (pixels.isEmpty()) {
        delete node;
        return nullptr;
    }
    // A hidden item's picture waits until it is shown.
    if (m_stale && !isVisible())
        return node;
    if (node == nullptr) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        m_stale = true;
    }
    if (m_stale) {
        // The picture before the one shown is in no texture any more: an
        // item painted again and again (a spinning ring) paints over it
        // instead of taking fresh memory every frame.
        const QImage::Format format = m_opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
        QImage picture = std::exchange(m_spare, QImage());
        if (picture.size() != pixels || picture.format() != format)
            picture = QImage(pixels, format);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            if (antialiasing())
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                       QPainter::SmoothPixmapTransform);
            // Item units over the whole picture, whatever the rounding of a
            // fractional ratio did to its size.
            painter.scale(pixels.width() / width(), pixels.height() / height());
            paint(&painter);
        }
        // The texture shares the picture's pixels; the node deletes the
        // texture it replaces, which leaves the previous picture to us alone.
        node->setTexture(window()->createTextureFromImage(picture));
        m_spare = std::exchange(m_shown, picture);
        m_stale = false;
    }
    node->setRect(boundingRect());
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

} // namespace zm

#include "moc_picture_item.cpp"
