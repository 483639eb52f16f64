/*
 * Follows three flags of a field and animates its outline to the border they call for. A setter
 * stores its flag, then retarget picks the new target and starts the animation, whose value
 * callback blends m_from into m_target, stores the result in m_shown and asks for a repaint.
 */
#include "core/theme/field_border_item.h"

#include <QPainter>

namespace zm::theme {

namespace {
constexpr int kTransitionMs = 167;
}

FieldBorderItem::FieldBorderItem(QQuickItem* parent)
    : PictureItem(parent)
    , m_from(ZmFieldBorder::forState(ZmFieldBorder::State::Enabled))
    , m_target(m_from)
    , m_shown(m_from) {
    setAntialiasing(true);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setDuration(kTransitionMs);
    m_animation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
        m_shown = ZmFieldBorder::lerp(m_from, m_target, t.toReal());
        repaint();
    });
}

void FieldBorderItem::setFieldEnabled(bool enabled) {
    if (std::exchange(m_enabled, enabled) != enabled)
        retarget();
}

void FieldBorderItem::setFocused(bool focused) {
    if (std::exchange(m_focused, focused) != focused)
        retarget();
}

void FieldBorderItem::setError(bool error) {
    if (std::exchange(m_error, error) != error)
        retarget();
}

void FieldBorderItem::retarget() {
    emit stateChanged();
    const ZmFieldBorder next = ZmFieldBorder::forState(ZmFieldBorder::stateOf(m_enabled, m_focused, m_error));
    // Different flags can call for the same border, as when an error appears on a disabled field;
    // a running transition then goes on.
    if (next == m_target)
        return;
    m_animation.stop();
    // Starting from the border now shown avoids a jump: if focus has brought the width from 1 to
    // 1.4 when an error appears, it continues from 1.4 to 1.6.
    m_from = m_shown;
    m_target = next;
    if (!isVisible() || !window()) {
        m_shown = next;
        repaint();
        return;
    }
    m_animation.start();
}

void FieldBorderItem::paint(QPainter* painter) {
    m_shown.paint(*painter, QRectF(0, 0, width(), height()));
}

} // namespace zm::theme

#include "moc_field_border_item.cpp"
