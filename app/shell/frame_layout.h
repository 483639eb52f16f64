#pragma once

#include <QtGlobal>

#include <optional>

namespace zm::shell {

// Where the desktop frame puts the content column and what its margins show.
struct FrameLayout {
    // The column: at most the width limit, the whole available height.
    qreal width = 0;
    qreal height = 0;
    // One side margin; never negative.
    qreal side = 0;
    // The 1-px edge lines beside the column (a margin of at least 1).
    bool edgeLines = false;
    // Tagline, tags and mascot (a margin of at least 260).
    bool decorated = false;
    // The tagline's display size.
    qreal taglineSize = 0;
    // The mascot's height.
    qreal mascotHeight = 0;

    bool operator==(const FrameLayout&) const = default;
};

inline constexpr qreal kContentWidthLimit = 480;

// An unbounded width (none) gives a column of the limit and no margins; an
// unbounded height gives the window's own height.
FrameLayout frameLayout(std::optional<qreal> availableWidth, std::optional<qreal> availableHeight,
                        qreal windowHeight, qreal widthLimit = kContentWidthLimit);

} // namespace zm::shell
