#include "core/views/picture_item.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSemaphore>
#include <QThreadPool>
#include <QtMath>

#include <atomic>

namespace zm {

namespace {

// Paints into `picture` (reused when it has the size and format) in item
// units over the whole picture, whatever the rounding of a fractional ratio
// did to its size.
QImage paintPicture(QImage picture, QSize pixels, QImage::Format format, bool antialiased, QSizeF units,
                    const PictureItem::Job& paint) {
    if (picture.size() != pixels || picture.format() != format)
        picture = QImage(pixels, format);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    if (antialiased)
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                               QPainter::SmoothPixmapTransform);
    painter.scale(pixels.width() / units.width(), pixels.height() / units.height());
    paint(painter);
    painter.end();
    return picture;
}

} // namespace

// A first picture painted ahead. Whoever comes first paints it: a worker, or
// this thread when the frame needs the picture before a worker took it up.
struct PictureItem::Ahead {
    Ahead(Canvas forCanvas, QSizeF inUnits, quint64 forLooks, Job painting)
        : canvas(forCanvas)
        , units(inUnits)
        , looks(forLooks)
        , job(std::move(painting)) {}

    const Canvas canvas;
    const QSizeF units;
    const quint64 looks;
    const Job job;
    std::atomic<bool> taken{false};
    QSemaphore done;
    QImage picture;

    void run() {
        picture = paintPicture(QImage(), canvas.pixels, canvas.format, canvas.antialiased, units, job);
        done.release();
    }
    void runOnWorker() {
        if (!taken.exchange(true))
            run();
    }
    QImage take() {
        if (!taken.exchange(true))
            run();
        done.acquire();
        return std::move(picture);
    }
    // Not wanted any more: a worker that has not begun it leaves it.
    void drop() { taken.store(true); }
};

PictureItem::PictureItem(QQuickItem* parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

PictureItem::~PictureItem() {
    if (m_ahead)
        m_ahead->drop();
}

void PictureItem::paint(QPainter* painter) {
    if (const Job job = pictureJob())
        job(*painter);
}

void PictureItem::repaint() {
    m_stale = true;
    ++m_looks;
    update();
    paintAhead();
}

void PictureItem::setOpaquePainting(bool opaque) {
    if (std::exchange(m_opaque, opaque) != opaque)
        repaint();
}

PictureItem::Canvas PictureItem::canvas() const {
    const qreal ratio = window()->effectiveDevicePixelRatio();
    return Canvas{QSize(qCeil(width() * ratio), qCeil(height() * ratio)),
                  m_opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied, antialiasing()};
}

void PictureItem::paintAhead() {
    // Only a first picture: a later one is painted at its frame, where a
    // worker would only add a hand-over (a spinning ring paints every frame).
    if (!m_stale || !m_shown.isNull() || window() == nullptr || !isComponentComplete() || !isVisible())
        return;
    const Canvas next = canvas();
    if (next.pixels.isEmpty() || (m_ahead && m_ahead->looks == m_looks && m_ahead->canvas == next))
        return;
    Job job = pictureJob();
    if (!job)
        return;
    if (m_ahead)
        m_ahead->drop();
    m_ahead = std::make_shared<Ahead>(next, size(), m_looks, std::move(job));
    QThreadPool::globalInstance()->start([ahead = m_ahead] { ahead->runOnWorker(); });
}

void PictureItem::geometryChange(const QRectF& next, const QRectF& previous) {
    QQuickItem::geometryChange(next, previous);
    if (next.size() != previous.size())
        repaint();
}

void PictureItem::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged) {
        repaint();
    } else if (change == ItemVisibleHasChanged && value.boolValue && m_stale) {
        update();
        paintAhead();
    } else if (change == ItemSceneChange && value.window != nullptr) {
        paintAhead();
    }
}

void PictureItem::componentComplete() {
    QQuickItem::componentComplete();
    paintAhead();
}

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const Canvas now = canvas();
    if (now.pixels.isEmpty()) {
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
        QImage picture;
        if (const std::shared_ptr<Ahead> ahead = std::exchange(m_ahead, nullptr)) {
            if (ahead->looks == m_looks && ahead->canvas == now)
                picture = ahead->take();
            else
                ahead->drop();
        }
        // The picture before the one shown is in no texture any more: an
        // item painted again and again (a spinning ring) paints over it
        // instead of taking fresh memory every frame.
        if (picture.isNull())
            picture = paintPicture(std::exchange(m_spare, QImage()), now.pixels, now.format, now.antialiased,
                                   size(), [this](QPainter& painter) { paint(&painter); });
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
