#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QQmlEngine;
class QQuickView;

namespace zm::embedding {

// What the host handed the engine.
struct ProjectInfo {
    QString dataFolder;
    QString appModule;
    QString icuDataFile;
    QString assetsFolder;
    QString entryPoint;
    QStringList arguments;
};

// Fills the view with the app's root view; false when it could not. The app
// module installs its loader before the host creates the first view (from a
// static initialiser of a source compiled into the module itself, so the
// linker cannot drop it).
using RootViewLoader = std::function<bool(QQuickView& view, const ProjectInfo& project)>;
void setRootViewLoader(RootViewLoader loader);
RootViewLoader rootViewLoader();

// Readies what the root view needs before its window exists, given the
// engine the window will use; the app module installs it beside its loader.
// Fonts registered once a window exists make that window drop every font
// engine at its first frame and lay out all its text again.
using RootViewPreparation = std::function<void(QQmlEngine& engine, const ProjectInfo& project)>;
void setRootViewPreparation(RootViewPreparation preparation);
void prepareRootView(QQmlEngine& engine, const ProjectInfo& project);

// The installed loader's root view; without one, the QML file named by the
// entry point.
bool loadRootView(QQuickView& view, const ProjectInfo& project);
// The QML file named by the entry point; false without one or when it does
// not load.
bool loadEntryPoint(QQuickView& view, const ProjectInfo& project);

} // namespace zm::embedding
