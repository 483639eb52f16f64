#pragma once

#include "core/state/qml/qml_value.h"
#include "core/ui/navigator.h"
#include "core/ui/overlay_host.h"

#include <QObject>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace zm::ui {

// Navigation for QML (back buttons, pages without a model of their own).
class NavigatorBridge : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Nav)
    QML_SINGLETON
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)

public:
    explicit NavigatorBridge(Navigator& navigator, QObject* parent = nullptr);
    // QML's `Nav`: the navigator attachToEngine gave this engine.
    static NavigatorBridge* create(QQmlEngine* engine, QJSEngine*);

    Q_INVOKABLE void go(const QString& location, const QVariant& extra = {});
    Q_INVOKABLE void push(const QString& location, const QVariant& extra = {});
    Q_INVOKABLE void pop(const QVariant& result = {});
    // The system back action below any overlay: pops when a page is stacked.
    Q_INVOKABLE bool back();
    bool canPop() const;
    QString location() const;

signals:
    // Emitted by the owner whenever the page stack changes.
    void changed();

private:
    Navigator& m_navigator;
};

// What a dialog's or sheet's content tells the overlay layer showing it,
// set on the content's root item (`OverlayContent.scrollsItself: true`).
class OverlayContentAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The content lays out its own scrolling part and takes the height the
    // layer can give; otherwise the layer scrolls the content as a whole.
    Q_PROPERTY(bool scrollsItself READ scrollsItself WRITE setScrollsItself NOTIFY scrollsItselfChanged)

public:
    using QObject::QObject;
    bool scrollsItself() const { return m_scrollsItself; }
    void setScrollsItself(bool scrollsItself);

signals:
    void scrollsItselfChanged();

private:
    bool m_scrollsItself = false;
};

class OverlayContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached properties only")
    QML_ATTACHED(zm::ui::OverlayContentAttached)

public:
    static OverlayContentAttached* qmlAttachedProperties(QObject* content);
};

// The provider values page models hand to QML (core/state/qml), by name in
// the Zomel.Ui module beside the singletons `Overlays` and `Nav` and the
// types QML meets through page models (OverlayEntry, AppLifecycle).
struct QmlValueForeign {
    Q_GADGET
    QML_FOREIGN(zm::QmlValue)
    QML_NAMED_ELEMENT(QmlValue)
    QML_UNCREATABLE("made by C++ only")
};

struct QmlAsyncValueForeign {
    Q_GADGET
    QML_FOREIGN(zm::QmlAsyncValue)
    QML_NAMED_ELEMENT(QmlAsyncValue)
    QML_UNCREATABLE("made by C++ only")
};

// The overlay host and navigator the engine's `Overlays` and `Nav` stand for;
// call before loading any QML that uses them. Both must outlive the engine's
// objects.
void attachToEngine(QQmlEngine& engine, OverlayHost* overlays, NavigatorBridge* navigator);

} // namespace zm::ui
