#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace zm {

// An item that shows one picture it paints itself, kept as the scene graph's
// texture until its looks, size or device ratio change. Subclasses paint in
// item units and call repaint() when their looks change.
//
// Unlike QQuickPaintedItem under the software renderer, whose texture keeps
// the buffer it first filled while the first paint detaches the node's own
// (a full copy, and two pictures resident for every item), the picture here
// exists once: it is painted into an image that the texture takes over
// without a copy.
class PictureItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit PictureItem(QQuickItem* parent = nullptr);

    virtual void paint(QPainter* painter) = 0;

    // Paints the picture again before the next frame.
    void repaint();
    // Every pixel is painted opaque: the picture needs no alpha channel.
    void setOpaquePainting(bool opaque);

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // The picture the texture shows (its pixels, not a copy), and the one
    // shown before it, kept to paint over once an item paints again.
    QImage m_shown;
    QImage m_spare;
    bool m_stale = true;
    bool m_opaque = false;
};

} // namespace zm
