// The app module's side of the embedding interface, on Qt.

#include "app/embedding/host_window.h"
#include "app/embedding/view_controller.h"
#include "runner/embedding/zm_embedding.h"

#include <QGuiApplication>
#include <QQuickView>

namespace zm::embedding {
namespace {

// A null pointer becomes an empty string, so a null entry point counts as none when the root view
// is chosen.
QString text(const char* utf8) {
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

ViewController* controllerOf(ZmViewController* controller) {
    return static_cast<ViewController*>(controller);
}

uint32_t monitorDpi(void* monitor) {
    return host::monitorDpi(monitor);
}

ZmViewController* createViewController(int32_t width, int32_t height, const ZmProject* project) {
    if (project == nullptr || width <= 0 || height <= 0)
        return nullptr;
    ProjectInfo info{text(project->dataFolder),   text(project->appModule),  text(project->icuDataFile),
                     text(project->assetsFolder), text(project->entryPoint), {}};
    // With a null array no argument is read, whatever the count says.
    for (int32_t i = 0; i < project->argumentCount && project->arguments; ++i)
        info.arguments.push_back(text(project->arguments[i]));
    // Ownership passes to the host, which hands the controller back through destroyViewController.
    return ViewController::create(QSize(width, height), std::move(info)).release();
}

void destroyViewController(ZmViewController* controller) {
    // The cast matters: ZmViewController has no virtual destructor, so only a delete through
    // ViewController hides the window and waits for the exit work. Null does nothing.
    delete controllerOf(controller);
}

ZmEngine* engine(ZmViewController* controller) {
    return controller ? controllerOf(controller)->engine() : nullptr;
}

ZmView* view(ZmViewController* controller) {
    // Also null when the root view did not load; the controller still exists then and has to be
    // destroyed.
    return controller ? controllerOf(controller)->view() : nullptr;
}

void* viewNativeWindow(ZmView* view) {
    return view ? static_cast<View*>(view)->nativeWindow() : nullptr;
}

ZmPluginRegistrar* registrarForPlugin(ZmEngine* engine, const char* pluginName) {
    if (engine == nullptr || pluginName == nullptr)
        return nullptr;
    // ZmEngine is the second base of Engine, after QObject, so the two addresses can differ and
    // static_cast has to adjust the pointer. The engine owns the registrar and returns the same
    // one for a repeated name.
    return static_cast<Engine*>(engine)->registrarFor(pluginName);
}

void setNextFrameCallback(ZmEngine* engine, ZmFrameCallback callback, void* context) {
    if (engine)
        static_cast<Engine*>(engine)->setNextFrameCallback(callback, context);
}

void forceRedraw(ZmViewController* controller) {
    if (controller)
        controllerOf(controller)->forceRedraw();
}

int32_t handleTopLevelMessage(ZmViewController* controller, void* window, uint32_t message, uintptr_t wparam,
                              intptr_t lparam, intptr_t* result) {
    if (controller == nullptr)
        return 0;
    const auto handled = controllerOf(controller)->handleTopLevelMessage(window, message, wparam, lparam);
    if (!handled)
        return 0;
    // Written only for a handled message, so after a return of 0 the caller's value is untouched.
    if (result)
        *result = *handled;
    return 1;
}

void reloadSystemFonts(ZmEngine* engine) {
    if (engine)
        static_cast<Engine*>(engine)->reloadSystemFonts();
}

void resyncOutputStreams() {
    host::resyncOutputStreams();
}

void showView(ZmView* view) {
    if (view)
        static_cast<View*>(view)->window().show();
}

int32_t runEventLoop() {
    // Here 1 is the exit code for a process whose application object is not a GUI one.
    if (!ensureGuiApplication())
        return 1;
    return QGuiApplication::exec();
}

// Filled by position, so the entries must keep the field order of ZmEmbeddingV1. The launcher
// checks version and size before it calls through the table.
constexpr ZmEmbeddingV1 kTable{
    ZM_EMBEDDING_VERSION,
    sizeof(ZmEmbeddingV1),
    monitorDpi,
    createViewController,
    destroyViewController,
    engine,
    view,
    viewNativeWindow,
    registrarForPlugin,
    setNextFrameCallback,
    forceRedraw,
    handleTopLevelMessage,
    reloadSystemFonts,
    resyncOutputStreams,
    showView,
    runEventLoop,
};

} // namespace
} // namespace zm::embedding

extern "C" ZM_EMBEDDING_EXPORT const ZmEmbeddingV1* zm_embedding_v1(void) {
    return &zm::embedding::kTable;
}
