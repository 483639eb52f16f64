#pragma once

#include "core/ui/navigator.h"
#include "core/ui/overlay_host.h"

#include <QObject>

class QQmlEngine;

namespace zm::ui {

// Navigation for QML (back buttons, pages without a model of their own).
class NavigatorBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)

public:
    explicit NavigatorBridge(Navigator& navigator, QObject* parent = nullptr);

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

// Registers the Zomel.Ui module (once): the singletons `Overlays` and `Nav`
// (whatever attachToEngine gave this engine) and the types QML meets through
// page models (QmlValue, QmlAsyncValue, OverlayEntry, AppLifecycle).
void registerUiQmlTypes();

// The overlay host and navigator the engine's `Overlays` and `Nav` stand for;
// call before loading any QML that uses them. Both must outlive the engine's
// objects.
void attachToEngine(QQmlEngine& engine, OverlayHost* overlays, NavigatorBridge* navigator);

} // namespace zm::ui
