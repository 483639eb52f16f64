/*
 * Exposes palette colours and text styles to QML as constants and invokable lookups. The colour
 * getters convert one palette constant each. The lookups by name share one helper that falls back
 * to a default style, while the remaining font methods build a style from their arguments and
 * return only its font. The object holds no state of its own.
 */
#include "core/theme/theme.h"

#include "core/theme/text_style.h"
#include "core/views/palette.h"

namespace zm::theme {

namespace {
// The fallback is dereferenced unchecked, so the "bodyMedium" row must stay in the text theme
// under exactly that name.
TextStyle styleOrBody(const QString& name) {
    if (auto style = namedStyle(name))
        return *style;
    return *namedStyle(u"bodyMedium");
}
} // namespace

Theme::Theme(QObject* parent)
    : QObject(parent) {}

QColor Theme::ink() const {
    return palette::colour(palette::kInk);
}
QColor Theme::greyInk() const {
    return palette::colour(palette::kGreyInk);
}
QColor Theme::faintInk() const {
    return palette::colour(palette::kFaintInk);
}
QColor Theme::moss() const {
    return palette::colour(palette::kMoss);
}
QColor Theme::lime() const {
    return palette::colour(palette::kLime);
}
QColor Theme::teal() const {
    return palette::colour(palette::kTeal);
}
QColor Theme::amber() const {
    return palette::colour(palette::kAmber);
}
QColor Theme::signalRed() const {
    return palette::colour(palette::kSignalRed);
}
QColor Theme::bronze() const {
    return palette::colour(palette::kBronze);
}
QColor Theme::sand() const {
    return palette::colour(palette::kSand);
}
QColor Theme::paper() const {
    return palette::colour(palette::kPaper);
}
QColor Theme::oat() const {
    return palette::colour(palette::kOat);
}
QColor Theme::dividerBeige() const {
    return palette::colour(palette::kDividerBeige);
}
QColor Theme::deepSea() const {
    return palette::colour(palette::kDeepSea);
}
QColor Theme::tideGreen() const {
    return palette::colour(palette::kTideGreen);
}
QColor Theme::ink18() const {
    return palette::colour(palette::kInk18);
}
QColor Theme::ink10() const {
    return palette::colour(palette::kInk10);
}
QColor Theme::ink4() const {
    return palette::colour(palette::kInk4);
}
QColor Theme::lime30() const {
    return palette::colour(palette::kLime30);
}
QColor Theme::lime50() const {
    return palette::colour(palette::kLime50);
}
QColor Theme::tideGreen40() const {
    return palette::colour(palette::kTideGreen40);
}

QFont Theme::font(const QString& style) const {
    return styleOrBody(style).font();
}

QColor Theme::color(const QString& style) const {
    return palette::colour(styleOrBody(style).colour);
}

// The factor, not pixels: "bodyMedium" gives 1.5, which at its size of 14 makes a line of 21
// pixels.
qreal Theme::height(const QString& style) const {
    return styleOrBody(style).height;
}

// The colour and the 1.5 only complete the aggregate; font() reads neither.
QFont Theme::base(qreal size, int weight, qreal spacing) const {
    return TextStyle{FontRole::Base, size, weight, palette::kInk, spacing, 1.5}.font();
}

// Weight and spacing are set on every call, so the defaults that apply here are those of this
// method's declaration, not those inside ZmType::latin.
QFont Theme::latin(qreal size, int weight, qreal spacing) const {
    return ZmType::latin(size, {.colour = {}, .height = {}, .spacing = spacing, .weight = weight}).font();
}

QFont Theme::display(qreal size) const {
    return ZmType::display(size).font();
}

QFont Theme::eyebrow() const {
    return ZmType::eyebrow(palette::kInk).font();
}

// Uses the icon family without the text fallbacks and repeats the pixel to point conversion of
// TextStyle::font(): 24 becomes 18 points.
QFont Theme::icon(qreal size) const {
    QFont result(iconFamily());
    result.setPointSizeF(size * 72.0 / 96.0);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

} // namespace zm::theme

#include "moc_theme.cpp"
