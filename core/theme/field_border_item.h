/*
 * Declares the QML item that shows a field's outline, with three writable flags as input and the
 * blended border as output. The flag getters give a new value at once, while shownBorder may lag
 * behind during a transition.
 */
#pragma once

#include "core/theme/field_border.h"

#include "core/views/picture_item.h"
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

namespace zm::theme {

// The text field's outline as a painted item: picks the border of the
// field's state and moves between states by interpolating the borders.
class FieldBorderItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(FieldBorder)
    Q_PROPERTY(bool fieldEnabled READ fieldEnabled WRITE setFieldEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY stateChanged)
    Q_PROPERTY(bool error READ error WRITE setError NOTIFY stateChanged)
    Q_PROPERTY(qreal radius READ radius CONSTANT)

public:
    explicit FieldBorderItem(QQuickItem* parent = nullptr);

    bool fieldEnabled() const { return m_enabled; }
    bool focused() const { return m_focused; }
    bool error() const { return m_error; }
    // Can be a constant property because the border of each state has radius 18, and blending 18
    // with 18 gives 18.
    qreal radius() const { return m_shown.radius(); }
    void setFieldEnabled(bool enabled);
    void setFocused(bool focused);
    void setError(bool error);

    const ZmFieldBorder& shownBorder() const { return m_shown; }
    void paint(QPainter* painter) override;

signals:
    void stateChanged();

private:
    void retarget();

    bool m_enabled = true;
    bool m_focused = false;
    bool m_error = false;
    // Where the current transition began; this may itself be a blend.
    ZmFieldBorder m_from;
    ZmFieldBorder m_target;
    // What paint draws; equal to m_target once a transition has run to its end.
    ZmFieldBorder m_shown;
    QVariantAnimation m_animation;
};

} // namespace zm::theme
