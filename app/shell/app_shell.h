#pragma once

#include "app/shell/root_hooks.h"
#include "core/async/completion.h"
#include "core/state/provider_container.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QQmlEngine;
class QQuickView;

namespace zm::update {
class UpdateScheduler;
}
namespace zm::ui {
class NavigatorBridge;
class OverlayHost;
} // namespace zm::ui

namespace zm::shell {

class Router;
class RootUpdateView;

// The desktop frame's layout for QML (one formula: frameLayout).
class FrameMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap layout(qreal width, qreal height) const;
};

// The root view: wires the app in its one provider container and shows
// ZomelApp.qml. It starts the restore of the line selection, registers the
// theme, takes the router, runs the update scheduler for the pages (handed
// the engine) and puts every page, dialog, sheet and snack message inside
// the desktop frame's centred column.
class AppShell : public QObject {
    Q_OBJECT
public:
    // Tests hand overrides; the app runs without any.
    explicit AppShell(QQuickView& view, std::vector<Override> overrides = {});
    ~AppShell() override;

    // Loads the root view into the window; false (with the reasons logged)
    // when it does not load.
    bool load();

    ProviderContainer& container() { return *m_container; }
    Router& router() { return *m_router; }
    ui::OverlayHost& overlays() { return *m_overlays; }

private:
    QQuickView& m_view;
    // The container's appShownProvider: opened at the window's first frame.
    Completion<> m_shown;
    std::unique_ptr<ProviderContainer> m_container;
    KeepAlive m_keep;
    std::shared_ptr<Router> m_router;
    std::unique_ptr<ui::OverlayHost> m_overlays;
    std::unique_ptr<ui::NavigatorBridge> m_navigator;
    std::shared_ptr<RootUpdateView> m_updateView;
    std::unique_ptr<update::UpdateScheduler> m_scheduler;
};

// Makes every QML module of the app (screens, shell, shared views, theme
// and Zomel.Ui) importable in this program and loads the app's fonts; call
// before the first of its QML loads. Repeating it does nothing more.
void useAppQmlModules();

// Starts loading the root view's QML on the engine's loader thread, so the
// caller's work until AppShell::load overlaps it; the engine keeps what was
// loaded until it ends.
void startLoadingAppShell(QQmlEngine& engine);

} // namespace zm::shell
