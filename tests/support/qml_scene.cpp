#include "tests/support/qml_scene.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace zm::test {

namespace {

std::shared_ptr<QStringList>& activeSink() {
    static std::shared_ptr<QStringList> sink;
    return sink;
}
QtMessageHandler& chained() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Qt's animation timer says so when its driver was stopped twice, which the
// render loop does when a window goes or hides while an animation runs and a
// loaded machine lets the two stops meet. It concerns no page.
bool qtTimerNoise(const QString& message) {
    return message == QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running");
}

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg && activeSink() && !qtTimerNoise(message))
        activeSink()->push_back(message);
    if (chained())
        chained()(type, context, message);
}

void walk(QQuickItem* item, const std::function<void(QQuickItem*)>& visit) {
    if (!item)
        return;
    visit(item);
    for (QQuickItem* child : item->childItems())
        walk(child, visit);
}

bool shown(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() == 0)
            return false;
    return true;
}

} // namespace

QRectF sceneRect(const QQuickItem& item) {
    return item.mapRectToScene(QRectF(0, 0, item.width(), item.height()));
}

int pixelsOf(const QImage& image, const QQuickItem& item, QRgb colour) {
    const QRect rect = sceneRect(item).toAlignedRect() & image.rect();
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qAlpha(pixel) == 255 && near(qRed(pixel), qRed(colour)) &&
                     near(qGreen(pixel), qGreen(colour)) && near(qBlue(pixel), qBlue(colour));
        }
    return count;
}

QmlScene::QmlScene(QSize size)
    : m_warnings(std::make_shared<QStringList>()) {
    m_previousSink = std::exchange(activeSink(), m_warnings);
    m_previousChained = chained();
    m_previous = qInstallMessageHandler(collect);
    // A scene opened inside another finds its own handler installed: it
    // keeps the outer scene's chain instead of chaining to itself.
    if (m_previous != collect)
        chained() = m_previous;
    // The software scene graph, as in the app's own tests of pixels.
    static const bool software = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    (void)software;
    m_view = std::make_unique<QQuickView>();
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(size);
    QObject::connect(m_view->engine(), &QQmlEngine::warnings, m_view.get(),
                     [sink = m_warnings](const auto& list) {
                         for (const QQmlError& error : list)
                             sink->push_back(error.toString());
                     });
    m_view->engine()->setOutputWarningsToStandardError(false);
    // Where the app's QML modules live in its resources.
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

QmlScene::~QmlScene() {
    m_view.reset();
    // What went with the window cancels its running requests by posting each
    // one's wake-up, and a request's socket closes only when that has run;
    // left pending, a server the test stops next waits out its read time-out
    // on the open connection. A turn of the loop may hand it more of the same
    // (a task that ends wakes its awaiter), so it gets a few.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qInstallMessageHandler(m_previous);
    activeSink() = std::move(m_previousSink);
    chained() = m_previousChained;
    // A list view may still be making a delegate in the background when the
    // scene goes; the engine says so as it is torn down, which is no fault of
    // the page.
    m_warnings->removeIf([](const QString& warning) {
        return warning.contains(QLatin1String("items in the process of being created at engine destruction"));
    });
    EXPECT_TRUE(m_warnings->isEmpty()) << "QML warnings:\n"
                                       << m_warnings->join(QLatin1Char('\n')).toStdString();
}

QQuickItem* QmlScene::load(const QUrl& url, const QVariantMap& properties) {
    m_view->setInitialProperties(properties);
    m_view->setSource(url);
    if (m_view->status() != QQuickView::Ready) {
        for (const QQmlError& error : m_view->errors())
            m_warnings->push_back(error.toString());
        ADD_FAILURE() << "cannot load " << url.toString().toStdString();
        return nullptr;
    }
    show();
    return root();
}

void QmlScene::show() {
    m_view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    settle();
}

QQuickItem* QmlScene::loadText(const QByteArray& qml, const QVariantMap& properties) {
    auto file = std::make_unique<QTemporaryFile>(QStringLiteral("scene-XXXXXX.qml"));
    file->setParent(m_view.get());
    if (!file->open())
        return nullptr;
    file->write(qml);
    file->flush();
    const QString name = file->fileName();
    file.release();
    return load(QUrl::fromLocalFile(name), properties);
}

void QmlScene::resize(QSize size) {
    m_view->resize(size);
    settle();
}

QQuickItem* QmlScene::find(const QString& objectName) const {
    const auto all = findAll(objectName);
    return all.isEmpty() ? nullptr : all.front();
}

QList<QQuickItem*> QmlScene::findAll(const QString& objectName) const {
    QList<QQuickItem*> found;
    walk(m_view->contentItem(), [&](QQuickItem* item) {
        if (item->objectName() == objectName && shown(item))
            found.push_back(item);
    });
    return found;
}

QStringList QmlScene::visibleTexts() const {
    QStringList texts;
    walk(m_view->contentItem(), [&](QQuickItem* item) {
        if ((item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) && shown(item))
            texts.push_back(item->property("text").toString());
    });
    return texts;
}

void QmlScene::click(QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "no item to click";
        return;
    }
    // A sheet still sliding in or a list still scrolling: press the item
    // where it comes to rest (one that never rests is pressed where it is).
    const QPointer<QQuickItem> target(item);
    const auto centreOf = [&] {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    };
    waitUntilSteady([&] { return target ? QVariant(centreOf()) : QVariant(); }, 5000);
    if (!target) {
        ADD_FAILURE() << "the item to click went away before it came to rest";
        return;
    }
    const QPointF centre = centreOf();
    // A press outside the window reaches nothing; say so here rather than
    // let the test fail later on what the press should have opened.
    if (!QRectF(QPointF(0, 0), QSizeF(m_view->size())).contains(centre)) {
        ADD_FAILURE() << "cannot click " << item->objectName().toStdString() << ": its centre (" << centre.x()
                      << ", " << centre.y() << ") lies outside the " << m_view->width() << "x"
                      << m_view->height() << " window";
        return;
    }
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

void QmlScene::click(const QString& objectName) {
    QQuickItem* item = find(objectName);
    if (!item) {
        ADD_FAILURE() << "no visible item named " << objectName.toStdString();
        return;
    }
    click(item);
}

void QmlScene::clickAt(QPointF point) {
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
    settle();
}

void QmlScene::pressKey(Qt::Key key) {
    QTest::keyClick(m_view.get(), key);
    settle();
}

void QmlScene::type(const QString& fieldName, const QString& text) {
    QQuickItem* field = find(fieldName);
    auto* input = field ? field->property("input").value<QQuickItem*>() : nullptr;
    if (!input) {
        ADD_FAILURE() << "no visible text field named " << fieldName.toStdString();
        return;
    }
    input->forceActiveFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(m_view.get(), &press);
        QCoreApplication::sendEvent(m_view.get(), &release);
    }
    settle();
}

void QmlScene::hover(QQuickItem* item) {
    if (!item) {
        ADD_FAILURE() << "no item to hover";
        return;
    }
    hoverAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
}

void QmlScene::hoverAt(QPointF point) {
    QTest::mouseMove(m_view.get(), point.toPoint());
    settle();
}

QString QmlScene::hoverToolTip(QQuickItem* item, int milliseconds) {
    hover(item);
    QQuickItem* tip = nullptr;
    waitFor([&] { return (tip = find(QStringLiteral("toolTipText"))) != nullptr; }, milliseconds);
    return tip ? tip->property("text").toString() : QString();
}

bool QmlScene::waitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
    return true;
}

bool QmlScene::waitUntilSteady(const std::function<QVariant()>& sample, int milliseconds) {
    QVariant last;
    int steady = 0;
    return waitFor(
        [&] {
            settle(20);
            const QVariant now = sample();
            steady = now.isValid() && now == last ? steady + 1 : 0;
            last = now;
            return steady >= 3;
        },
        milliseconds);
}

QRectF QmlScene::restingRect(QQuickItem& item) {
    const QPointer<QQuickItem> target(&item);
    waitUntilSteady([&] { return target ? QVariant(sceneRect(*target)) : QVariant(); });
    return target ? sceneRect(*target) : QRectF();
}

void QmlScene::settle(int milliseconds) {
    QTest::qWait(milliseconds);
}

QImage QmlScene::grab() {
    QImage image = m_view->grabWindow();
    // ZM_SCENE_DUMP=folder keeps every grab as a PNG to look at.
    static int grabs = 0;
    if (const QString folder = qEnvironmentVariable("ZM_SCENE_DUMP"); !folder.isEmpty()) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString name = test ? QString::fromLatin1(test->name()) : QStringLiteral("scene");
        image.save(QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(++grabs));
    }
    return image;
}

QStringList QmlScene::richTextItems() const {
    QStringList found;
    walk(m_view->contentItem(), [&](QQuickItem* item) {
        const bool text = item->inherits("QQuickText");
        const bool edit = item->inherits("QQuickTextEdit");
        if (!text && !edit)
            return;
        // Plain text is 0 in both enumerations.
        if (item->property("textFormat").toInt() != 0)
            found.push_back(QString::fromLatin1(item->metaObject()->className()) + QStringLiteral(": ") +
                            item->property("text").toString());
    });
    return found;
}

} // namespace zm::test
