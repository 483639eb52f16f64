/*
 * Connects QML to the C++ navigator and overlay host. attachToEngine stores both pointers as
 * dynamic properties on the engine, and the create function of each singleton reads its own
 * property back, so attaching has to come first. NavigatorBridge then forwards calls to the
 * Navigator, unwrapping script values on the way.
 */
#include "core/ui/ui_qml.h"

#include "core/async/detached.h"

#include <QJSValue>
#include <QQmlEngine>

namespace zm::ui {

namespace {
// Objects and arrays from QML arrive wrapped; screens see plain variants.
QVariant plain(const QVariant& extra) {
    return extra.canConvert<QJSValue>() ? extra.value<QJSValue>().toVariant() : extra;
}

constexpr const char* kOverlaysProperty = "zmOverlays";
constexpr const char* kNavigatorProperty = "zmNavigator";

QObject* attached(QQmlEngine* engine, const char* name) {
    QObject* object = engine->property(name).value<QObject*>();
    // The engine takes ownership of what a singleton's create returns unless told otherwise;
    // without this it would delete an object that belongs to C++.
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}
} // namespace

NavigatorBridge::NavigatorBridge(Navigator& navigator, QObject* parent)
    : QObject(parent)
    , m_navigator(navigator) {}

void NavigatorBridge::go(const QString& location, const QVariant& extra) {
    m_navigator.go(location, plain(extra));
}

void NavigatorBridge::push(const QString& location, const QVariant& extra) {
    // The lambda captures nothing because its closure may be gone while the coroutine is still
    // suspended. The task is a parameter instead, which the coroutine frame keeps; its result is
    // dropped.
    startDetached([](Task<QVariant> pushed) -> Task<void> { co_await std::move(pushed); }(
                                                m_navigator.push(location, plain(extra))),
                  QStringLiteral("push"));
}

void NavigatorBridge::pop(const QVariant& result) {
    m_navigator.pop(plain(result));
}

bool NavigatorBridge::back() {
    // False tells the caller that nothing was popped.
    if (!m_navigator.canPop())
        return false;
    m_navigator.pop();
    return true;
}

bool NavigatorBridge::canPop() const {
    return m_navigator.canPop();
}

QString NavigatorBridge::location() const {
    return m_navigator.location();
}

void OverlayContentAttached::setScrollsItself(bool scrollsItself) {
    if (m_scrollsItself == scrollsItself)
        return;
    m_scrollsItself = scrollsItself;
    emit scrollsItselfChanged();
}

OverlayContentAttached* OverlayContent::qmlAttachedProperties(QObject* content) {
    // Parented to the content item, which therefore deletes it.
    return new OverlayContentAttached(content);
}

OverlayHost* OverlayHost::create(QQmlEngine* engine, QJSEngine*) {
    return qobject_cast<OverlayHost*>(attached(engine, kOverlaysProperty));
}

NavigatorBridge* NavigatorBridge::create(QQmlEngine* engine, QJSEngine*) {
    return qobject_cast<NavigatorBridge*>(attached(engine, kNavigatorProperty));
}

void attachToEngine(QQmlEngine& engine, OverlayHost* overlays, NavigatorBridge* navigator) {
    // Stored as plain QObject pointers, the type that attached reads back before create casts
    // down.
    engine.setProperty(kOverlaysProperty, QVariant::fromValue<QObject*>(overlays));
    engine.setProperty(kNavigatorProperty, QVariant::fromValue<QObject*>(navigator));
}

} // namespace zm::ui

#include "moc_ui_qml.cpp"
