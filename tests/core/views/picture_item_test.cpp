#include "core/views/device_pixels.h"
#include "core/views/picture_item.h"
#include "tests/support/page_scene.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace zm {
namespace {

// Fills itself with one colour and counts its paints.
class Swatch : public PictureItem {
public:
    using PictureItem::PictureItem;
    QColor colour = Qt::red;
    bool leftHalfOnly = false;
    int paints = 0;
    qreal pixelsPerUnit = 0;

    void paint(QPainter* painter) override {
        ++paints;
        pixelsPerUnit = devicePixelsPerUnit(*painter);
        painter->fillRect(QRectF(0, 0, leftHalfOnly ? width() / 2 : width(), height()), colour);
    }
};

TEST(PictureItem, PaintsOncePerChangeAndCoversItsSize) {
    test::QmlScene scene(QSize(200, 200));
    auto* root = scene.loadText("import QtQuick\nRectangle { color: \"white\" }");
    ASSERT_TRUE(root);
    auto* swatch = new Swatch(root);
    swatch->setSize(QSizeF(40.5, 30));

    QImage frame = scene.grab();
    EXPECT_EQ(swatch->paints, 1);
    EXPECT_DOUBLE_EQ(swatch->pixelsPerUnit, frame.devicePixelRatio() * 41 / 40.5);
    EXPECT_EQ(frame.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(39, 29), QColor(Qt::red));
    EXPECT_EQ(frame.pixelColor(42, 32), QColor(Qt::white));

    // Frames that change nothing of it draw the kept picture.
    root->setProperty("color", QColor(Qt::gray));
    frame = scene.grab();
    EXPECT_EQ(swatch->paints, 1);
    EXPECT_EQ(frame.pixelColor(42, 32), QColor(Qt::gray));
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::red));

    swatch->colour = Qt::blue;
    swatch->repaint();
    frame = scene.grab();
    EXPECT_EQ(swatch->paints, 2);
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::blue));

    swatch->setSize(QSizeF(100, 80));
    frame = scene.grab();
    EXPECT_EQ(swatch->paints, 3);
    EXPECT_DOUBLE_EQ(swatch->pixelsPerUnit, frame.devicePixelRatio());
    EXPECT_EQ(frame.pixelColor(98, 78), QColor(Qt::blue));

    // Painted again at one size, the item paints over the picture before the
    // one shown, cleared: nothing of that one shows through.
    swatch->colour = Qt::green;
    swatch->repaint();
    scene.grab();
    swatch->colour = Qt::blue;
    swatch->leftHalfOnly = true;
    swatch->repaint();
    frame = scene.grab();
    EXPECT_EQ(swatch->paints, 5);
    EXPECT_EQ(frame.pixelColor(20, 40), QColor(Qt::blue));
    EXPECT_EQ(frame.pixelColor(80, 40), QColor(Qt::gray));
    swatch->leftHalfOnly = false;

    // A hidden item is painted once it is shown, one of no size not at all.
    swatch->setVisible(false);
    swatch->colour = Qt::green;
    swatch->repaint();
    scene.grab();
    EXPECT_EQ(swatch->paints, 5);
    swatch->setVisible(true);
    frame = scene.grab();
    EXPECT_EQ(swatch->paints, 6);
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::green));
    swatch->setSize(QSizeF(0, 80));
    frame = scene.grab();
    EXPECT_EQ(swatch->paints, 6);
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::gray));
}

} // namespace
} // namespace zm
