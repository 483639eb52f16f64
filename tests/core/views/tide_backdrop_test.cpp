#include "core/views/palette.h"
#include "core/views/soft_shadow.h"
#include "core/views/tide_backdrop.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace zm {
namespace {

QImage render(QSize size, const std::function<void(QPainter&)>& draw, QColor ground = Qt::transparent) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter painter(&image);
    draw(painter);
    return image;
}

int differingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

TEST(Grain, SameDotsOnEveryPaintAndCappedCount) {
    EXPECT_EQ(grainDotCount(QSizeF(440, 860)), 1702);
    EXPECT_EQ(grainDotCount(QSizeF(4000, 3000)), 6000);
    EXPECT_EQ(grainDotCount(QSizeF(0, 860)), 0);
    const auto paint = [](QPainter& p) { paintGrain(p, QSizeF(200, 200), 0.05); };
    const QImage first = render(QSize(200, 200), paint, Qt::white);
    const QImage second = render(QSize(200, 200), paint, Qt::white);
    EXPECT_EQ(differingPixels(first, second), 0);
    // Dots were drawn at all: the brown ones darken the white ground.
    EXPECT_GT(differingPixels(first, render(
                                         QSize(200, 200), [](QPainter&) {}, Qt::white)),
              500);
}

TEST(TideLines, WavelengthBaselinesAndStrength) {
    // At 300 wide the wavelength is 220 (not 186): the first line's first
    // crest is at x = -110 + 55 = -55, the next trough at 55 below the base.
    const QSize size(300, 400);
    const QImage lines = render(size, [&](QPainter& p) { paintTideLines(p, QSizeF(size), 100); });
    const auto inkAt = [&](int x, int y) { return qAlpha(lines.pixel(x, y)); };
    int darkest = 0;
    int at = 0;
    for (int y = 90; y < 140; ++y)
        if (inkAt(55, y) > darkest) {
            darkest = inkAt(55, y);
            at = y;
        }
    EXPECT_NEAR(at, 115, 1);     // half the amplitude (30) below the base at a quarter wavelength: a trough
    EXPECT_GT(inkAt(0, 100), 0); // a base crossing on the line at x = 0
    EXPECT_GT(inkAt(0, 146), 0); // the second line, 46 lower
    EXPECT_GT(inkAt(0, 192), 0); // the third
    EXPECT_EQ(inkAt(0, 240), 0);

    const QImage faint = render(size, [&](QPainter& p) { paintTideLines(p, QSizeF(size), 100, 0.5); });
    EXPECT_LT(qAlpha(faint.pixel(0, 100)), qAlpha(lines.pixel(0, 100)));
}

TEST(Backdrop, GlowLiftsTheLowerLeftAndGlowZeroLeavesSand) {
    const QSize size(440, 860);
    const QImage glowing =
        render(size, [&](QPainter& p) { BackdropPainter(0.64, 1).paint(p, QSizeF(size)); });
    const QImage plain = render(size, [&](QPainter& p) { BackdropPainter(0.64, 0).paint(p, QSizeF(size)); });
    const QColor sand = palette::colour(palette::kSand);
    // Lower left: lime glow pulls green up and blue down against sand.
    const QColor lowerLeft = glowing.pixelColor(20, 840);
    EXPECT_GT(lowerLeft.green() - lowerLeft.blue(), sand.green() - sand.blue() + 20);
    // Glow 0: sand away from the lines and the grain (a few pixels checked).
    int sandPixels = 0;
    for (int x = 100; x < 110; ++x)
        sandPixels += plain.pixelColor(x, 200).rgb() == sand.rgb();
    EXPECT_GE(sandPixels, 8);
    EXPECT_NE(glowing.pixelColor(400, 400).rgb(), plain.pixelColor(400, 400).rgb()); // the peach glow

    // At level 0.9 on an 860-high page the third line's base is 866: only
    // its crests reach into the page, within 9 of the base... the page's
    // last rows show tide green somewhere, row 840 does not.
    const QImage low = render(size, [&](QPainter& p) { paintTideLines(p, QSizeF(size), 860 * 0.9); });
    int bottomRow = 0;
    for (int x = 0; x < 440; ++x)
        bottomRow += qAlpha(low.pixel(x, 859)) > 0;
    EXPECT_GT(bottomRow, 0);
}

// Drawn as its users draw it onto a canvas of `ratio` pixels a unit.
QImage drawnShadow(const QImage& shadow, QSizeF size, qreal ratio) {
    return render((size * ratio).toSize() + QSize(2, 2), [&](QPainter& p) {
        p.scale(ratio, ratio);
        drawSoftShadow(p, QPointF(0, 0), shadow);
    });
}

TEST(SoftShadow, BlursOutwardAndKeepsTheCoreDark) {
    const QImage shadow =
        drawnShadow(softShadowImage(QSizeF(100, 40), 20, QColor(0, 0, 0, 128), 20), QSizeF(140, 80), 1);
    const int centre = qAlpha(shadow.pixel(70, 40));
    const int edge = qAlpha(shadow.pixel(20, 40));
    const int outside = qAlpha(shadow.pixel(2, 40));
    EXPECT_NEAR(centre, 128, 3);
    EXPECT_LT(edge, centre);
    EXPECT_GT(edge, outside);
}

// A wide blur is made on a coarser grid; drawn back it stays within two
// levels (or 2 % of the colour's alpha, if more) of the same blur made at full
// size, for the app's blurs (the ring's 12 and 18, the prompt's 16, the tab
// bar's 28, the sign-in card's 50) in colours as strong as theirs and more.
TEST(SoftShadow, ACoarseGridDrawsBackLikeTheFullBlur) {
    struct Case {
        QSizeF shape;
        qreal radius;
        qreal blur;
        QColor colour;
    };
    const Case cases[] = {
        {{300, 300}, 150, 12, QColor(120, 80, 40, 26)}, {{450, 450}, 225, 18, QColor(120, 80, 40, 26)},
        {{320, 180}, 24, 16, QColor(0, 0, 0, 60)},      {{440, 72}, 36, 28, QColor(30, 30, 20, 40)},
        {{400, 520}, 28, 50, QColor(0, 0, 0, 50)},      {{200, 120}, 20, 28, QColor(0, 0, 0, 200)},
    };
    for (const Case& c : cases) {
        const QImage coarse = softShadowImage(c.shape, c.radius, c.colour, c.blur);
        const QImage full = fullSoftShadowImage(c.shape, c.radius, c.colour, c.blur);
        EXPECT_LT(coarse.devicePixelRatio(), 1) << c.blur;
        EXPECT_LT(coarse.width() * coarse.height(), full.width() * full.height() * 0.6) << c.blur;
        for (const qreal ratio : {1.0, 1.5}) {
            const QSizeF size = full.size();
            const QImage a = drawnShadow(coarse, size, ratio);
            const QImage b = drawnShadow(full, size, ratio);
            int worst = 0;
            for (int y = 0; y < int(size.height() * ratio); ++y)
                for (int x = 0; x < int(size.width() * ratio); ++x)
                    worst = std::max(worst, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
            EXPECT_LE(worst, std::max(2, c.colour.alpha() / 50)) << "blur " << c.blur << " ratio " << ratio;
        }
    }
    // A narrow blur (the ring's glow) is made at full size.
    EXPECT_EQ(softShadowImage(QSizeF(100, 100), 50, Qt::black, 6).devicePixelRatio(), 1);
}

} // namespace
} // namespace zm
