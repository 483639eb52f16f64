#pragma once

#include "runner/rules/geometry.h"

#include <optional>

namespace zm::runner {

struct Placement {
    Point origin;
    Size size;
    bool operator==(const Placement&) const = default;
};

// Where the top-level window is created: origin and size in logical pixels,
// scaled by the monitor's DPI ÷ 96 (truncated toward zero), then pushed into
// the monitor's work area when it is known; without it the scaled values stay.
Placement placeWindow(Point origin, Size size, unsigned dpi, std::optional<Rect> workArea);

} // namespace zm::runner
