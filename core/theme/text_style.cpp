/*
 * Turns a role, a pixel size and a weight into a QFont, and keeps the table of named text styles.
 * A name goes through namedStyle() to a TextStyle, whose font() takes its families from
 * familiesFor() and converts the size. The ZmType builders fill in a default for whatever the
 * caller leaves unset, and the table is made from them and from a local helper for the base face.
 * Callers get copies, so changing a style never touches the table.
 */
#include "core/theme/text_style.h"

#include "core/views/palette.h"

#include <array>

namespace zm::theme {

namespace {

// Qt tries the families in this order, so the generic sans-serif has to stay last.
QStringList fallbackFamilies() {
    return {QStringLiteral("NotoSansSC"), QStringLiteral("PingFang SC"), QStringLiteral("Microsoft YaHei"),
            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("sans-serif")};
}

struct Named {
    const char16_t* name;
    TextStyle style;
};

TextStyle base(qreal size, int weight, QRgb colour = palette::kInk, qreal spacing = 0) {
    return TextStyle{FontRole::Base, size, weight, colour, spacing, 1.5};
}

// Built once, on the first call, and kept in the order styleNames() reports. A row more than the
// array size does not compile; a row fewer leaves an entry with a null name.
const std::array<Named, 15>& textTheme() {
    static const std::array<Named, 15> styles{{
        {u"displayLarge", ZmType::display(52, {}, 1.04)},
        {u"displayMedium", ZmType::display(44, {}, 1.06)},
        {u"displaySmall", ZmType::display(36, {}, 1.08)},
        {u"headlineLarge", ZmType::display(34, {}, 1.1)},
        {u"headlineMedium", ZmType::display(30, {}, 1.12)},
        {u"headlineSmall", ZmType::display(26, {}, 1.15)},
        {u"titleLarge", ZmType::display(22, {}, 1.25)},
        {u"titleMedium", base(16, 600)},
        {u"titleSmall", base(14, 600)},
        {u"bodyLarge", base(16, 400)},
        {u"bodyMedium", base(14, 400)},
        {u"bodySmall", base(12, 400, palette::kGreyInk)},
        {u"labelLarge", base(15, 600, palette::kInk, 0.3)},
        {u"labelMedium", base(13, 400, palette::kGreyInk)},
        {u"labelSmall", base(12, 400, palette::kGreyInk, 0.2)},
    }};
    return styles;
}

} // namespace

QStringList familiesFor(FontRole role) {
    QStringList families = fallbackFamilies();
    switch (role) {
    case FontRole::Base:
        break;
    // The faces behind the ZmLatin and ZmDisplay roles, named directly:
    // substitutes of a family are only tried after the whole list.
    case FontRole::Latin:
        families.prepend(QStringLiteral("Roboto"));
        break;
    case FontRole::Display:
        families.prepend(QStringLiteral("Inter Display"));
        break;
    }
    return families;
}

// A QFont carries neither colour nor line height, so whoever draws the text takes those from the
// style separately. A size of 16 becomes 16 * 72 / 96 = 12 points.
QFont TextStyle::font() const {
    QFont result;
    result.setFamilies(familiesFor(role));
    // Sizes are logical pixels and may be fractional (12.5, 14.5): given as
    // points at the 96-per-inch logical resolution both platforms use.
    result.setPointSizeF(size * 72.0 / 96.0);
    result.setWeight(QFont::Weight(weight));
    // Absolute spacing is a fixed distance added between letters; it does not grow with the size.
    result.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

TextStyle ZmType::latin(qreal size, LatinOptions options) {
    return TextStyle{FontRole::Latin,
                     size,
                     options.weight.value_or(700),
                     options.colour.value_or(palette::kInk),
                     options.spacing.value_or(0),
                     options.height.value_or(1.1)};
}

TextStyle ZmType::display(qreal size, std::optional<QRgb> colour, std::optional<qreal> height) {
    return TextStyle{FontRole::Display, size, 400, colour.value_or(palette::kInk), 0, height.value_or(1.12)};
}

TextStyle ZmType::eyebrow(QRgb colour) {
    return latin(10.5, {.colour = colour, .height = 1.2, .spacing = 2.2, .weight = 500});
}

// An exact, case-sensitive match: "bodymedium" finds nothing.
std::optional<TextStyle> namedStyle(QStringView name) {
    for (const auto& entry : textTheme())
        if (name == QStringView(entry.name))
            return entry.style;
    return std::nullopt;
}

QStringList styleNames() {
    QStringList names;
    for (const auto& entry : textTheme())
        names << QString::fromUtf16(entry.name);
    return names;
}

} // namespace zm::theme
