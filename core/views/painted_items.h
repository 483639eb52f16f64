#pragma once

#include "core/views/picture_item.h"
#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace zm {

// The logo tile; `inverse` swaps the colours (ink tile, lime waves).
class BrandMarkItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrandMarkPainting)
    Q_PROPERTY(bool inverse READ inverse WRITE setInverse NOTIFY inverseChanged)
public:
    explicit BrandMarkItem(QQuickItem* parent = nullptr);
    bool inverse() const { return m_inverse; }
    void setInverse(bool inverse);
    void paint(QPainter* painter) override;
signals:
    void inverseChanged();

private:
    bool m_inverse = false;
};

// The page background, painted once per size, level and glow into its own
// cached texture; pages over it never repaint it.
class TideBackdropItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TideBackdropPainting)
    Q_PROPERTY(qreal level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(qreal glow READ glow WRITE setGlow NOTIFY changed)
public:
    explicit TideBackdropItem(QQuickItem* parent = nullptr);
    qreal level() const { return m_level; }
    qreal glow() const { return m_glow; }
    void setLevel(qreal level);
    void setGlow(qreal glow);
signals:
    void changed();

protected:
    Job pictureJob() const override;

private:
    qreal m_level = 0.5;
    qreal m_glow = 1;
};

// A blurred shadow of a rounded rectangle; the item is the shape grown by
// the blur on every side.
class SoftShadowItem : public zm::PictureItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SoftShadow)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
public:
    explicit SoftShadowItem(QQuickItem* parent = nullptr);
    qreal radius() const { return m_radius; }
    qreal blur() const { return m_blur; }
    QColor color() const { return m_color; }
    void setRadius(qreal radius);
    void setBlur(qreal blur);
    void setColor(QColor color);
signals:
    void changed();

protected:
    Job pictureJob() const override;

private:
    qreal m_radius = 0;
    qreal m_blur = 0;
    QColor m_color;
};

} // namespace zm
