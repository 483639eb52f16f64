#pragma once

#include <QImage>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace zm::test {

// An offscreen window for view tests (software scene graph). It collects
// every warning the QML engine or Qt prints while it lives; the test fails
// when any was printed, so a binding error or a missing property never goes
// unseen.
class QmlScene {
public:
    explicit QmlScene(QSize size = {440, 860});
    ~QmlScene();
    QmlScene(const QmlScene&) = delete;
    QmlScene& operator=(const QmlScene&) = delete;

    QQmlEngine& engine() { return *m_view->engine(); }
    QQuickView& view() { return *m_view; }

    // Loads a QML file (qrc: or file:) as the window's root, sized to the
    // window, and shows it; null (and a failure) when it does not load.
    QQuickItem* load(const QUrl& url, const QVariantMap& properties = {});
    // The same from QML text (imports included).
    QQuickItem* loadText(const QByteArray& qml, const QVariantMap& properties = {});
    QQuickItem* root() const { return m_view->rootObject(); }
    // Shows a view that something else loaded (the app's root view).
    void show();

    void resize(QSize size);

    // The visible item with this objectName; null when there is none.
    QQuickItem* find(const QString& objectName) const;
    // Every visible item with this objectName.
    QList<QQuickItem*> findAll(const QString& objectName) const;
    // The texts of every visible text item, in tree order.
    QStringList visibleTexts() const;
    bool showsText(const QString& text) const { return visibleTexts().contains(text); }

    // Presses and releases the left button at the item's centre.
    void click(QQuickItem* item);
    // click(find(name)), failing when it is not there.
    void click(const QString& objectName);
    // A click at a point of the window.
    void clickAt(QPointF point);
    void pressKey(Qt::Key key);
    // Types into the text field with this objectName (its "input" item) as a
    // user does, a key a character, failing when there is no such field.
    void type(const QString& fieldName, const QString& text);
    // Moves the pointer, no button held, onto the item's centre or a point.
    void hover(QQuickItem* item);
    void hoverAt(QPointF point);
    // Hovers the item and waits out the hint's delay: the text of the tooltip
    // then shown, or empty when none shows within `milliseconds` (to show that
    // none shows, pass a little more than the delay).
    QString hoverToolTip(QQuickItem* item, int milliseconds = 10000);

    // Runs the event loop until done() or the limit (animations, layout, the
    // stand-in's answers). It returns as soon as done() holds, so the default
    // is set for a loaded machine under the sanitizer, not for a quiet one.
    bool waitFor(const std::function<bool()>& done, int milliseconds = 60000);
    // Runs the event loop until `sample` gives the same valid value three
    // polls in a row (an invalid one: not yet), e.g. a list that has stopped
    // moving and laying out.
    bool waitUntilSteady(const std::function<QVariant()>& sample, int milliseconds = 60000);
    // The item's rectangle in the scene once it has come to rest (a sheet
    // sliding in, a dialog fading and scaling in, a list still moving).
    QRectF restingRect(QQuickItem& item);
    // Lets pending events, bindings and animations run for a moment.
    void settle(int milliseconds = 50);

    QImage grab();

    // Text items (Text, TextEdit) in the tree whose format is not plain:
    // their class and text, one entry each.
    QStringList richTextItems() const;

    QStringList warnings() const { return *m_warnings; }
    void clearWarnings() { m_warnings->clear(); }

private:
    std::unique_ptr<QQuickView> m_view;
    std::shared_ptr<QStringList> m_warnings;
    // What this scene replaced, put back when it goes: another scene may be
    // open around it.
    QtMessageHandler m_previous = nullptr;
    QtMessageHandler m_previousChained = nullptr;
    std::shared_ptr<QStringList> m_previousSink;
};

// The item's position in the window's coordinates.
QRectF sceneRect(const QQuickItem& item);
// How many pixels of the image inside the item have this colour (opaque; a
// glyph's fully covered pixels or a fill), give or take two steps a channel:
// under load a grab can meet the last step of a fade, which leaves such a
// rounding on everything in the faded layer.
int pixelsOf(const QImage& image, const QQuickItem& item, QRgb colour);

} // namespace zm::test
