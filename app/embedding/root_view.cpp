/*
 * Holds the process-wide hooks for preparing and loading the root view, with the entry point's QML
 * file as the fallback loader. Preparation runs before the window exists, loading after.
 */
#include "app/embedding/root_view.h"

#include <QDir>
#include <QQmlError>
#include <QQuickView>
#include <QUrl>

namespace zm::embedding {

namespace {
// Local static, so another source's static initialiser can install a loader whatever the
// initialisation order.
RootViewLoader& installedLoader() {
    static RootViewLoader loader;
    return loader;
}
RootViewPreparation& installedPreparation() {
    static RootViewPreparation preparation;
    return preparation;
}
} // namespace

void setRootViewLoader(RootViewLoader loader) {
    installedLoader() = std::move(loader);
}

RootViewLoader rootViewLoader() {
    return installedLoader();
}

void setRootViewPreparation(RootViewPreparation preparation) {
    installedPreparation() = std::move(preparation);
}

void prepareRootView(QQmlEngine& engine, const ProjectInfo& project) {
    if (installedPreparation())
        installedPreparation()(engine, project);
}

bool loadEntryPoint(QQuickView& view, const ProjectInfo& project) {
    if (project.entryPoint.isEmpty())
        return false;
    // A relative "root.qml" resolves against the current folder, and stays a file URL even if no
    // such file exists.
    view.setSource(QUrl::fromUserInput(project.entryPoint, QDir::currentPath(), QUrl::AssumeLocalFile));
    // A source still loading also counts as failure, as nothing here waits for it.
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors())
            qWarning("root view: %s", qPrintable(error.toString()));
        return false;
    }
    return true;
}

bool loadRootView(QQuickView& view, const ProjectInfo& project) {
    if (installedLoader())
        return installedLoader()(view, project);
    return loadEntryPoint(view, project);
}

} // namespace zm::embedding
