#include "core/views/device_pixels.h"
#include "core/views/picture_item.h"
#include "tests/support/page_scene.h"

#include <QPainter>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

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

// Hands its painting over as a job of its colour; each job says on which
// thread it ran, and may say it began and wait at a gate first.
class JobSwatch : public PictureItem {
public:
    using PictureItem::PictureItem;
    QColor colour = Qt::red;
    std::shared_ptr<QSemaphore> gate;
    std::shared_ptr<QSemaphore> began = std::make_shared<QSemaphore>();
    struct Runs {
        std::atomic<int> count{0};
        std::atomic<QThread*> lastThread{nullptr};
    };
    std::shared_ptr<Runs> runs = std::make_shared<Runs>();

protected:
    Job pictureJob() const override {
        return [colour = colour, gate = gate, began = began, runs = runs](QPainter& painter) {
            began->release();
            if (gate) {
                gate->acquire();
                gate->release();
            }
            painter.fillRect(QRectF(0, 0, 1000, 1000), colour);
            runs->lastThread = QThread::currentThread();
            ++runs->count;
        };
    }
};

TEST(PictureItem, AFirstPictureIsPaintedAheadOnAWorkerAndLaterOnesAtTheirFrame) {
    test::QmlScene scene(QSize(200, 200));
    auto* root = scene.loadText("import QtQuick\nRectangle { color: \"white\" }");
    ASSERT_TRUE(root);
    auto* swatch = new JobSwatch(root);
    swatch->setSize(QSizeF(40, 30)); // in a window, with a size: painting starts
    ASSERT_TRUE(scene.waitFor([&] { return swatch->runs->count == 1; }));
    EXPECT_NE(swatch->runs->lastThread.load(), QThread::currentThread());
    QImage frame = scene.grab();
    EXPECT_EQ(swatch->runs->count, 1); // the frame showed the picture painted ahead
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::red));

    swatch->colour = Qt::blue;
    swatch->repaint();
    frame = scene.grab();
    EXPECT_EQ(swatch->runs->count, 2);
    EXPECT_EQ(swatch->runs->lastThread.load(), QThread::currentThread());
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::blue));
}

// Looks that change while a picture is painted ahead are the ones shown; an
// item that goes while its picture is painted leaves the painting harmless.
TEST(PictureItem, APictureOfEarlierLooksIsNotShown) {
    test::QmlScene scene(QSize(200, 200));
    auto* root = scene.loadText("import QtQuick\nRectangle { color: \"white\" }");
    ASSERT_TRUE(root);
    auto gate = std::make_shared<QSemaphore>();
    auto* swatch = new JobSwatch(root);
    swatch->gate = gate;
    swatch->setSize(QSizeF(40, 30));
    ASSERT_TRUE(swatch->began->tryAcquire(1, 60000));
    swatch->colour = Qt::blue;
    swatch->gate.reset();
    swatch->repaint();
    const QImage frame = scene.grab();
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::blue));

    auto* leaving = new JobSwatch(root);
    leaving->gate = gate;
    leaving->setSize(QSizeF(40, 30));
    ASSERT_TRUE(leaving->began->tryAcquire(1, 60000));
    delete leaving;
    gate->release();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(swatch->runs->count, 2); // blue at the frame, red ahead and not shown
}

// When the frame comes before a worker is free, the picture is painted at
// the frame.
TEST(PictureItem, APictureNoWorkerTookUpIsPaintedAtTheFrame) {
    test::QmlScene scene(QSize(200, 200));
    auto* root = scene.loadText("import QtQuick\nRectangle { color: \"white\" }");
    ASSERT_TRUE(root);
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int threads = pool.maxThreadCount();
    pool.setMaxThreadCount(1);
    QSemaphore busy;
    pool.start([&busy] { busy.acquire(); });
    auto* swatch = new JobSwatch(root);
    swatch->setSize(QSizeF(40, 30));
    const QImage frame = scene.grab();
    EXPECT_EQ(swatch->runs->count, 1);
    EXPECT_EQ(swatch->runs->lastThread.load(), QThread::currentThread());
    EXPECT_EQ(frame.pixelColor(20, 15), QColor(Qt::red));
    busy.release();
    pool.waitForDone();
    pool.setMaxThreadCount(threads);
    EXPECT_EQ(swatch->runs->count, 1);
}

} // namespace
} // namespace zm
