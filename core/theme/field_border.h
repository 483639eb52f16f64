#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>

#include <cstddef>

class QPainter;

namespace zm::theme {

// One side of a border: colour, width and whether it is drawn at all.
struct BorderSide {
    enum class Style { None, Solid };

    QColor colour = QColor(Qt::black);
    qreal width = 1;
    Style style = Style::Solid;

    // Width times t (never below 0); t ≤ 0 also turns the side off.
    BorderSide scaled(qreal t) const;
    static BorderSide lerp(const BorderSide& a, const BorderSide& b, qreal t);
    bool operator==(const BorderSide&) const = default;
};

// The outline of every text field: the field's rectangle with all four
// corners rounded, stroked inside the rectangle and never interrupted for a
// floating label.
class ZmFieldBorder {
public:
    enum class State { Enabled, Focused, Error, FocusedError, Disabled };

    explicit ZmFieldBorder(BorderSide side = {}, qreal radius = 18)
        : m_side(side)
        , m_radius(radius) {}

    // The border of each field state.
    static ZmFieldBorder forState(State state);
    static State stateOf(bool enabled, bool focused, bool error);

    const BorderSide& side() const { return m_side; }
    qreal radius() const { return m_radius; }

    QPainterPath outline(const QRectF& rect) const;
    void paint(QPainter& painter, const QRectF& rect) const;
    QMarginsF insets() const { return {m_side.width, m_side.width, m_side.width, m_side.width}; }

    ZmFieldBorder scaled(qreal t) const { return ZmFieldBorder(m_side.scaled(t), m_radius * t); }
    static ZmFieldBorder lerp(const ZmFieldBorder& a, const ZmFieldBorder& b, qreal t);
    // From or to no border: scaling.
    ZmFieldBorder lerpFrom(const ZmFieldBorder* from, qreal t) const {
        return from ? lerp(*from, *this, t) : scaled(t);
    }
    ZmFieldBorder lerpTo(const ZmFieldBorder* to, qreal t) const {
        return to ? lerp(*this, *to, t) : scaled(1 - t);
    }
    // The same radius with another side.
    ZmFieldBorder withSide(BorderSide side) const { return ZmFieldBorder(side, m_radius); }

    bool operator==(const ZmFieldBorder&) const = default;

private:
    BorderSide m_side;
    qreal m_radius;
};

std::size_t qHash(const ZmFieldBorder& border, std::size_t seed = 0);

} // namespace zm::theme
