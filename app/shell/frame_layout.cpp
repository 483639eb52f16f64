/*
 * Divides the available width into a centred column and two equal margins, then sizes the
 * decorations from one margin and the window's height.
 */
#include "app/shell/frame_layout.h"

#include <algorithm>

namespace zm::shell {

FrameLayout frameLayout(std::optional<qreal> availableWidth, std::optional<qreal> availableHeight,
                        qreal windowHeight, qreal widthLimit) {
    FrameLayout layout;
    layout.width = availableWidth ? std::min(*availableWidth, widthLimit) : widthLimit;
    layout.height = availableHeight.value_or(windowHeight);
    layout.side = availableWidth ? std::max<qreal>(0, (*availableWidth - layout.width) / 2) : 0;
    layout.edgeLines = layout.side >= 1;
    layout.decorated = layout.side >= 260;
    // With a width of 1000 and the limit 480 a side is 260: decorated holds, and 33.8 is raised to
    // 34.
    layout.taglineSize = std::clamp<qreal>(0.13 * layout.side, 34, 84);
    layout.mascotHeight = std::clamp<qreal>(0.8 * windowHeight, 0, 2.4 * layout.side);
    return layout;
}

} // namespace zm::shell
