/*
 * Scales a logical position and size to the monitor's pixels, then fits them to the work area.
 */
#include "runner/rules/window_placement.h"

#include <algorithm>

namespace zm::runner {

Placement placeWindow(Point origin, Size size, unsigned dpi, std::optional<Rect> workArea) {
    const double scale = dpi / 96.0;
    // At 144 DPI the scale is 1.5, so 10 becomes 15 and 440 becomes 660.
    int x = static_cast<int>(origin.x * scale);
    int y = static_cast<int>(origin.y * scale);
    int width = static_cast<int>(size.width * scale);
    int height = static_cast<int>(size.height * scale);
    if (workArea) {
        x = std::max(x, workArea->left);
        y = std::max(y, workArea->top);
        // With no room left the width stays as scaled, not zero or negative.
        if (const int room = workArea->right - x; room > 0)
            width = std::min(width, room);
        if (const int room = workArea->bottom - y; room > 0 && height > room)
            height = room;
    }
    return {{x, y}, {width, height}};
}

} // namespace zm::runner
