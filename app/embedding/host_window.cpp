// The launcher's side: the view is a top-level window of its own.
#include "app/embedding/host_window.h"

#include "app/embedding/view_controller.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QScreen>

namespace zm::embedding::host {

std::uint32_t monitorDpi(void*) {
    if (!ensureGuiApplication() || !QGuiApplication::primaryScreen())
        return 96;
    return std::uint32_t(qRound(96 * QGuiApplication::primaryScreen()->devicePixelRatio()));
}

void resyncOutputStreams() {}

bool topLevelShown(WId) {
    return true;
}

void quit(QQuickView& view) {
    view.close();
    QCoreApplication::quit();
}

std::unique_ptr<QWindow> adoptHostParent(QQuickView&) {
    return nullptr;
}

} // namespace zm::embedding::host
