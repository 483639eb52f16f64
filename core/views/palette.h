#pragma once

#include <QColor>

// The one palette of the app (deep sea: warm paper and ink, a lime accent, a
// moss primary). The painted views take their colours from here and the
// theme hands the same values to QML; nothing else defines a colour.
namespace zm::palette {

inline constexpr QRgb kInk = 0xFF14201C;
inline constexpr QRgb kGreyInk = 0xFF5E6A62;
inline constexpr QRgb kFaintInk = 0xFF8C958E;
inline constexpr QRgb kMoss = 0xFF3F6B10;
inline constexpr QRgb kLime = 0xFFBBEF68;
inline constexpr QRgb kTeal = 0xFF2A8C78;
inline constexpr QRgb kAmber = 0xFFA66A00;
inline constexpr QRgb kSignalRed = 0xFFC2453A;
inline constexpr QRgb kBronze = 0xFF8B5A2B;
inline constexpr QRgb kSand = 0xFFF5F0E6;
inline constexpr QRgb kPaper = 0xFFFFFDF8;
inline constexpr QRgb kOat = 0xFFEEE8DB;
inline constexpr QRgb kDividerBeige = 0xFFE2DACB;
inline constexpr QRgb kDeepSea = 0xFF12293A;
inline constexpr QRgb kTideGreen = 0xFF8DBF3F;

// Derived tints.
inline constexpr QRgb kInk18 = 0x2E14201C;       // outlines, borders, the frame's edge lines
inline constexpr QRgb kInk10 = 0x1A14201C;       // hairlines of cards, pressed highlight
inline constexpr QRgb kInk4 = 0x0A14201C;        // hover
inline constexpr QRgb kLime30 = 0x4DBBEF68;      // focus
inline constexpr QRgb kLime50 = 0x80BBEF68;      // selected text
inline constexpr QRgb kTideGreen40 = 0x668DBF3F; // bottom-sheet handle

// The backdrop's second glow.
inline constexpr QRgb kPeach = 0xFFF1D9B5;

inline QColor colour(QRgb argb) {
    return QColor::fromRgba(argb);
}

} // namespace zm::palette
