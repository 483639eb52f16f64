#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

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
//
// A subclass that can hand its painting over as a job of values alone (no
// reference to the item, nothing shared without a lock) has its first
// picture painted ahead on a worker thread, from when it has a size in a
// window until the frame that shows it: while the rest of a new page is
// still being made and laid out here.
class PictureItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    // Paints in item units; may run on any thread.
    using Job = std::function<void(QPainter&)>;

    explicit PictureItem(QQuickItem* parent = nullptr);
    ~PictureItem() override;

    // Paints with the job, where the subclass gives one.
    virtual void paint(QPainter* painter);

    // Paints the picture again before the next frame.
    void repaint();
    // Every pixel is painted opaque: the picture needs no alpha channel.
    void setOpaquePainting(bool opaque);

protected:
    // The painting of the looks the item has now, or none (then paint() is
    // overridden, and runs at the frame on this thread).
    virtual Job pictureJob() const { return {}; }
    // Counts the repaints asked for: one that a change made on its way (a
    // size bound to a property) need not be asked for again.
    quint64 repaints() const { return m_looks; }

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& next, const QRectF& previous) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    struct Ahead;
    struct Canvas {
        QSize pixels;
        QImage::Format format = QImage::Format_ARGB32_Premultiplied;
        bool antialiased = false;
        bool operator==(const Canvas&) const = default;
    };
    Canvas canvas() const;
    void paintAhead();

    // The picture the texture shows (its pixels, not a copy), and the one
    // shown before it, kept to paint over once an item paints again.
    QImage m_shown;
    QImage m_spare;
    bool m_stale = true;
    bool m_opaque = false;
    // Which looks the item has: a picture painted ahead for other looks is
    // not shown.
    quint64 m_looks = 0;
    std::shared_ptr<Ahead> m_ahead;
};

} // namespace zm
