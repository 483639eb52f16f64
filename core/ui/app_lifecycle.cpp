/*
 * Maps Qt's application state onto the three states of AppLifecycle and passes on its change
 * signal; nothing is cached, so state() asks Qt each time.
 */
#include "core/ui/app_lifecycle.h"

#include <QGuiApplication>

namespace zm::ui {

SystemAppLifecycle::SystemAppLifecycle(QObject* parent)
    : AppLifecycle(parent) {
    // Without a GUI application nothing is connected and state() stays Resumed.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppLifecycle::stateChanged);
}

AppLifecycle::State SystemAppLifecycle::state() const {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return State::Resumed;
    switch (QGuiApplication::applicationState()) {
    case Qt::ApplicationActive:
        return State::Resumed;
    case Qt::ApplicationInactive:
        return State::Inactive;
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden:
        return State::Hidden;
    }
    return State::Resumed;
}

} // namespace zm::ui

#include "moc_app_lifecycle.cpp"
