// The app's root view, installed as the module's root-view loader before
// the host creates the first view.

#include "app/embedding/root_view.h"
#include "app/shell/app_shell.h"

#include <QQuickView>

namespace zm::embedding {
namespace {

// The entry point runs the root view inside one provider container, which
// lives as long as the view. An entry-point file given by the host (a
// development or test root) stands in for it.
bool showZomelApp(QQuickView& view, const ProjectInfo& project) {
    if (!project.entryPoint.isEmpty())
        return loadEntryPoint(view, project);
    auto* shell = new shell::AppShell(view);
    return shell->load();
}

// Before the window exists: the root view starts loading on the engine's
// loader thread while this one loads the fonts.
void prepareZomelApp(QQmlEngine& engine, const ProjectInfo& project) {
    if (project.entryPoint.isEmpty())
        shell::startLoadingAppShell(engine);
    shell::useAppQmlModules();
}

const bool kInstalled = [] {
    setRootViewLoader(showZomelApp);
    setRootViewPreparation(prepareZomelApp);
    return true;
}();

} // namespace
} // namespace zm::embedding
