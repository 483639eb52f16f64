#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zm::theme {

// The three faces of the app. Each role's family list ends with the Chinese
// fallbacks, so Han text in a Latin or display style still finds its face.
enum class FontRole { Base, Latin, Display };

QStringList familiesFor(FontRole role);

struct TextStyle {
    FontRole role = FontRole::Base;
    qreal size = 14;
    int weight = 400;
    QRgb colour = 0;
    qreal letterSpacing = 0;
    // A multiple of the size.
    qreal height = 1.5;

    QFont font() const;
    // The line height in logical pixels.
    qreal lineHeight() const { return size * height; }
    bool operator==(const TextStyle&) const = default;
};

struct LatinOptions {
    std::optional<QRgb> colour;
    std::optional<qreal> height;
    std::optional<qreal> spacing;
    std::optional<int> weight;
};

// The brand's own styles: figures, display headings and small spaced labels.
struct ZmType {
    ZmType() = delete;
    static TextStyle latin(qreal size, LatinOptions options = {});
    static TextStyle display(qreal size, std::optional<QRgb> colour = {}, std::optional<qreal> height = {});
    static TextStyle eyebrow(QRgb colour);
};

// The fifteen styles of the text theme by their names ("displayLarge" …
// "labelSmall"); none for any other name.
std::optional<TextStyle> namedStyle(QStringView name);
QStringList styleNames();

} // namespace zm::theme
