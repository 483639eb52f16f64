/*
 * Works out a field's border from its flags, draws it and blends between two borders. stateOf
 * turns the flags into a state, forState turns the state into colour and width, and lerp gives the
 * steps between two such borders for paint to draw. Borders are plain values and share no state.
 */
#include "core/theme/field_border.h"

#include "core/views/palette.h"

#include <QHashFunctions>
#include <QPainter>

#include <algorithm>

namespace zm::theme {

namespace {

qreal lerpReal(qreal a, qreal b, qreal t) {
    return a + (b - a) * t;
}

QColor lerpColour(const QColor& a, const QColor& b, qreal t) {
    // t may lie outside 0 to 1, so the result is clamped: from 200 to 250 at t = 1.2 gives 260,
    // held at 255.
    const auto channel = [t](int x, int y) { return std::clamp(qRound(lerpReal(x, y, t)), 0, 255); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                  channel(a.alpha(), b.alpha()));
}

QColor transparentOf(const QColor& colour) {
    QColor result = colour;
    result.setAlpha(0);
    return result;
}

} // namespace

BorderSide BorderSide::scaled(qreal t) const {
    return BorderSide{colour, std::max<qreal>(0, width * t), t <= 0 ? Style::None : style};
}

BorderSide BorderSide::lerp(const BorderSide& a, const BorderSide& b, qreal t) {
    // The ends are returned unchanged, so a side that is not drawn keeps style None there instead
    // of becoming a transparent solid one.
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    const qreal width = lerpReal(a.width, b.width, t);
    // Beyond the ends the width can turn negative: from 1 to 1.8 at t = -2 it is -0.6.
    if (width < 0)
        return BorderSide{QColor(Qt::black), 0, Style::None};
    if (a.style == b.style)
        return BorderSide{lerpColour(a.colour, b.colour, t), width, a.style};
    // A side that is not drawn fades from or to its transparent colour.
    const QColor from = a.style == Style::Solid ? a.colour : transparentOf(b.colour);
    const QColor to = b.style == Style::Solid ? b.colour : transparentOf(a.colour);
    // From an undrawn a to an opaque b, t = 0.5 gives b's red, green and blue with alpha 127.5,
    // rounded to 128.
    return BorderSide{lerpColour(from, to, t), width, Style::Solid};
}

ZmFieldBorder ZmFieldBorder::forState(State state) {
    const auto side = [](QRgb colour, qreal width) { return BorderSide{palette::colour(colour), width}; };
    switch (state) {
    case State::Enabled:
        return ZmFieldBorder(side(palette::kInk18, 1));
    case State::Focused:
        return ZmFieldBorder(side(palette::kMoss, 1.8));
    case State::Error:
        return ZmFieldBorder(side(palette::kSignalRed, 1));
    case State::FocusedError:
        return ZmFieldBorder(side(palette::kSignalRed, 1.6));
    case State::Disabled:
        return ZmFieldBorder(side(palette::kInk10, 1));
    }
    return ZmFieldBorder(side(palette::kInk18, 1));
}

ZmFieldBorder::State ZmFieldBorder::stateOf(bool enabled, bool focused, bool error) {
    // Disabled wins over both focus and error.
    if (!enabled)
        return State::Disabled;
    if (error)
        return focused ? State::FocusedError : State::Error;
    return focused ? State::Focused : State::Enabled;
}

QPainterPath ZmFieldBorder::outline(const QRectF& rect) const {
    QPainterPath path;
    path.addRoundedRect(rect, m_radius, m_radius);
    return path;
}

void ZmFieldBorder::paint(QPainter& painter, const QRectF& rect) const {
    // Width 0 must stop here, because a QPen of width 0 still draws a one-pixel line.
    if (m_side.style == BorderSide::Style::None || m_side.width == 0)
        return;
    // A pen straddles its path, so the path moves in by half the width and the stroke's outer edge
    // meets rect. Width 1.8 and radius 18 give a path radius of 17.1.
    const qreal half = m_side.width / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    const qreal radius = std::max<qreal>(0, m_radius - half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_side.colour, m_side.width));
    painter.drawRoundedRect(inner, radius, radius);
    painter.restore();
}

ZmFieldBorder ZmFieldBorder::lerp(const ZmFieldBorder& a, const ZmFieldBorder& b, qreal t) {
    return ZmFieldBorder(BorderSide::lerp(a.m_side, b.m_side, t), lerpReal(a.m_radius, b.m_radius, t));
}

// Built from the same values that operator== compares, so equal borders hash alike.
std::size_t qHash(const ZmFieldBorder& border, std::size_t seed) {
    const BorderSide& side = border.side();
    return qHashMulti(seed, side.colour.rgba(), side.width, int(side.style), border.radius());
}

} // namespace zm::theme
