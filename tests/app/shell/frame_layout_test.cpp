/*
 * Checks frameLayout as a pure calculation: window width, an optional height bound and the window
 * height go in, column, margins and decoration sizes come out. The first test walks the width
 * across each threshold at a fixed height. The second varies the height and the limits on the
 * mascot.
 */
#include "app/shell/frame_layout.h"

#include <gtest/gtest.h>

namespace zm::shell {
namespace {

TEST(FrameLayout, ColumnMarginsEdgeLinesAndSurroundFollowTheWindow) {
    struct Case {
        std::optional<qreal> width;
        qreal columnWidth, side;
        bool edgeLines, decorated;
        qreal tagline;
    };
    // Up to 480 the column takes the whole width; beyond that each side gets half the rest, as
    // (998 - 480) / 2 = 259.
    const Case cases[] = {
        {440, 440, 0, false, false, 34},   // the host's default window
        {480, 480, 0, false, false, 34},   // exactly the limit
        {482, 480, 1, true, false, 34},    // edge lines, backdrop only
        {998, 480, 259, true, false, 34},  // one short of the surround
        {1000, 480, 260, true, true, 34},  // 0.13 × 260 = 33.8, raised to 34
        {1280, 480, 400, true, true, 52},  // 0.13 × 400
        {4000, 480, 1760, true, true, 84}, // capped
        {std::nullopt, 480, 0, false, false, 34},
    };
    for (const auto& c : cases) {
        const auto layout = frameLayout(c.width, 860.0, 860);
        // -1 stands for the unbounded width in a failure message.
        SCOPED_TRACE(c.width.value_or(-1));
        EXPECT_DOUBLE_EQ(layout.width, c.columnWidth);
        EXPECT_DOUBLE_EQ(layout.side, c.side);
        EXPECT_EQ(layout.edgeLines, c.edgeLines);
        EXPECT_EQ(layout.decorated, c.decorated);
        EXPECT_NEAR(layout.taglineSize, c.tagline, 1e-9);
        EXPECT_DOUBLE_EQ(layout.height, 860);
    }
}

TEST(FrameLayout, UnboundedHeightTakesTheWindowsAndTheMascotIsHeldByTheMargin) {
    EXPECT_DOUBLE_EQ(frameLayout(1000.0, std::nullopt, 700).height, 700);
    // 0.8 × 860 = 688, within 2.4 × 400.
    EXPECT_DOUBLE_EQ(frameLayout(1280.0, 860.0, 860).mascotHeight, 688);
    // 2.4 × 260 = 624 holds it below 0.8 × 1000.
    EXPECT_DOUBLE_EQ(frameLayout(1000.0, 1000.0, 1000).mascotHeight, 624);
}

} // namespace
} // namespace zm::shell
