/*
 * Paints a strip of the ground with rising opacity over the content beneath it. The setters store
 * their value and, through changeTo, signal and repaint only on a real difference. paint draws the
 * ground into an off-screen image, thins it with a gradient and lays the result over the item.
 */
#include "features/auth/presentation/footer_fade.h"

#include "core/views/device_pixels.h"
#include "core/views/palette.h"
#include "core/views/tide_backdrop.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace zm::auth {

FooterFadeItem::FooterFadeItem(QQuickItem* parent)
    : PictureItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void FooterFadeItem::changeTo(bool different) {
    if (!different)
        return;
    emit changed();
    repaint();
}

void FooterFadeItem::setPaper(bool paper) {
    changeTo(std::exchange(m_paper, paper) != paper);
}
void FooterFadeItem::setLevel(qreal level) {
    changeTo(std::exchange(m_level, level) != level);
}
void FooterFadeItem::setGlow(qreal glow) {
    changeTo(std::exchange(m_glow, glow) != glow);
}
void FooterFadeItem::setGroundSize(QSizeF size) {
    changeTo(std::exchange(m_groundSize, size) != size);
}
void FooterFadeItem::setGroundOffset(QPointF offset) {
    changeTo(std::exchange(m_groundOffset, offset) != offset);
}

void FooterFadeItem::paint(QPainter* painter) {
    const QRectF strip(QPointF(0, 0), size());
    if (strip.isEmpty())
        return;
    // Made at the device's resolution: the tide lines in it stay as smooth
    // as those of the backdrop beside it.
    const qreal ratio = devicePixelsPerUnit(*painter);
    // A strip of 300 by 28 at ratio 1.5 gives 450 by 42 pixels; a side that rounds to 0 gives a
    // null image, and nothing is drawn.
    QImage ground((strip.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (ground.isNull())
        return;
    ground.setDevicePixelRatio(ratio);
    ground.fill(Qt::transparent);
    {
        QPainter onGround(&ground);
        if (m_paper || m_groundSize.isEmpty()) {
            onGround.fillRect(strip, palette::colour(m_paper ? palette::kPaper : palette::kSand));
        } else {
            onGround.translate(-m_groundOffset);
            BackdropPainter(m_level, m_glow).paint(onGround, m_groundSize);
        }
        QLinearGradient rise(0, 0, 0, strip.height());
        rise.setColorAt(0, Qt::transparent);
        rise.setColorAt(1, Qt::black);
        // Takes back the shift by the offset: at (0, 700) the gradient would otherwise land 700
        // units above the strip.
        onGround.resetTransform();
        // DestinationIn multiplies the ground by the gradient's alpha and ignores its colour:
        // nothing is left at the top, half in the middle, all at the bottom.
        onGround.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        onGround.fillRect(strip, rise);
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(strip, ground);
    painter->restore();
}

} // namespace zm::auth

#include "moc_footer_fade.cpp"
