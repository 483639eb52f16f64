#pragma once

#include "core/views/picture_item.h"
#include <QtQml/qqmlregistration.h>

namespace zm::auth {

// The fade of the last 28 pixels of scrolling content above the sign-in
// frame's footer (all of a lower scroll area). The
// software scene graph cannot mask content, so the ground under it (the
// backdrop, or the card's paper) is painted over the strip with a rising
// opacity, which looks the same as fading the content out.
class FooterFadeItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(FooterFade)
    // Paper ground (the card) instead of the backdrop.
    Q_PROPERTY(bool paper READ paper WRITE setPaper NOTIFY changed)
    Q_PROPERTY(qreal level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(qreal glow READ glow WRITE setGlow NOTIFY changed)
    // The backdrop's size and this strip's place on it.
    Q_PROPERTY(QSizeF groundSize READ groundSize WRITE setGroundSize NOTIFY changed)
    Q_PROPERTY(QPointF groundOffset READ groundOffset WRITE setGroundOffset NOTIFY changed)

public:
    explicit FooterFadeItem(QQuickItem* parent = nullptr);

    bool paper() const { return m_paper; }
    qreal level() const { return m_level; }
    qreal glow() const { return m_glow; }
    QSizeF groundSize() const { return m_groundSize; }
    QPointF groundOffset() const { return m_groundOffset; }
    void setPaper(bool paper);
    void setLevel(qreal level);
    void setGlow(qreal glow);
    void setGroundSize(QSizeF size);
    void setGroundOffset(QPointF offset);

    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    void changeTo(bool different);

    bool m_paper = false;
    qreal m_level = 0.84;
    qreal m_glow = 0.8;
    QSizeF m_groundSize;
    QPointF m_groundOffset;
};

} // namespace zm::auth
