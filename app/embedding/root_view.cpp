#include "app/embedding/root_view.h"

#include <QDir>
#include <QQmlError>
#include <QQuickView>
#include <QUrl>

namespace zm::embedding {

namespace {
RootViewLoader& installedLoader() {
    static RootViewLoader loader;
    return loader;
}
} // namespace

void setRootViewLoader(RootViewLoader loader) {
    installedLoader() = std::move(loader);
}

bool loadRootView(QQuickView& view, const ProjectInfo& project) {
    if (installedLoader())
        return installedLoader()(view, project);
    const QUrl source =
        project.entryPoint.isEmpty()
            ? QUrl(QStringLiteral("qrc:/zm/embedding/Placeholder.qml"))
            : QUrl::fromUserInput(project.entryPoint, QDir::currentPath(), QUrl::AssumeLocalFile);
    view.setSource(source);
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors())
            qWarning("root view: %s", qPrintable(error.toString()));
        return false;
    }
    return true;
}

} // namespace zm::embedding
