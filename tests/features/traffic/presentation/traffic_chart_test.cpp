/*
 * Checks how a tap's position becomes a day index and how the bars are painted. The painting tests
 * draw into an in-memory image and compare single pixels, at places worked out from the slot
 * width, with palette colours.
 */
#include "core/views/palette.h"
#include "features/traffic/presentation/traffic_chart.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::traffic;

namespace {

// At x 295 of 300 with 30 days, 295 / 10 = 29.5 gives index 29; 310 would give 31 and is clamped
// to 29. With no days the index is 0.
TEST(TrafficChart, ATapSelectsTheBarUnderItClampedToTheDays) {
    struct Case {
        qreal x, width;
        int days, index;
    } cases[] = {
        {295, 300, 30, 29}, {0, 300, 30, 0},  {-5, 300, 30, 0},
        {310, 300, 30, 29}, {150, 300, 7, 3}, {10, 300, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartIndexAt(c.x, c.width, c.days), c.index) << c.x << " of " << c.days;
}

QImage render(QSize size, const std::vector<double>& totals, int selected) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // The paper fill lets a pixel that no bar or line touched be recognised.
    image.fill(palette::colour(palette::kPaper));
    QPainter painter(&image);
    paintTrafficBars(painter, size, totals, selected);
    return image;
}

TEST(TrafficChart, BarsStandOnTheBottomSizedByTheLargestDay) {
    // 7 slots of 300/7 px; bars 24 px wide, centred.
    const QImage image = render({300, 148}, {100, 50, 0, 100, 0, 0, 25}, 3);
    const auto at = [&](int x, int y) { return image.pixelColor(x, y).rgb(); };
    const double slot = 300.0 / 7;
    const auto centre = [&](int i) { return int(slot * (i + 0.5)); };
    EXPECT_EQ(at(centre(3), 100), QColor(palette::kLime).rgb()) << "the selected day";
    // A bar 140 high in a 148 px image starts at y 8, so y 10 is just inside it.
    EXPECT_EQ(at(centre(3), 10), QColor(palette::kLime).rgb()) << "the largest day is 140 high";
    EXPECT_EQ(at(centre(0), 100), at(centre(1), 120)) << "unselected days share one colour";
    EXPECT_NE(at(centre(0), 100), QColor(palette::kPaper).rgb());
    EXPECT_EQ(at(centre(1), 60), QColor(palette::kPaper).rgb()) << "half the largest day stops at 78";
    EXPECT_EQ(at(centre(2), 147), QColor(palette::kDividerBeige).rgb()) << "an empty day stays a 2-px stub";
    EXPECT_EQ(at(centre(2), 140), QColor(palette::kPaper).rgb());
    EXPECT_EQ(at(centre(3) + 13, 100), QColor(palette::kPaper).rgb()) << "bars are at most 24 wide";
    // x 42 lies between the first bar, ending near 33, and the second, starting near 52, so only
    // the grid can colour it.
    const int gap = int(slot * 1.0); // between the first two bars
    EXPECT_NE(at(gap, 49), QColor(palette::kPaper).rgb()) << "grid line at h/3";
    EXPECT_EQ(at(gap, 45), QColor(palette::kPaper).rgb());
}

TEST(TrafficChart, AnEmptySelectedDayIsDrawnInDividerBeige) {
    // Two slots of 50 px put the bar centres at x 25 and 75.
    const QImage image = render({100, 148}, {0, 10}, 0);
    EXPECT_EQ(image.pixelColor(25, 147).rgb(), QColor(palette::kDividerBeige).rgb());
    EXPECT_NE(image.pixelColor(75, 100).rgb(), QColor(palette::kLime).rgb());
}

} // namespace
