#pragma once

#include "app/embedding/root_view.h"
#include "runner/embedding/zm_embedding.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QQmlEngine;
class QQuickView;
class QWindow;

// The interface's opaque handles are the bases of the classes behind them.
struct ZmEngine {};
struct ZmView {};
struct ZmViewController {};

namespace zm::embedding {

// The engine side of one view: the plug-in registrars, the next-frame
// callback and font reloads.
class Engine final : public QObject, public ZmEngine {
    Q_OBJECT
public:
    explicit Engine(QQuickView& window);
    ~Engine() override;

    ZmPluginRegistrar* registrarFor(const std::string& pluginName);
    void setNextFrameCallback(ZmFrameCallback callback, void* context);
    void reloadSystemFonts();

private:
    struct Registrar : ZmPluginRegistrar {
        std::string pluginName;
    };

    void frameDrawn();

    QQuickView& m_window;
    std::map<std::string, std::unique_ptr<Registrar>> m_registrars;
    ZmFrameCallback m_callback = nullptr;
    void* m_context = nullptr;
};

class View final : public ZmView {
public:
    explicit View(QQuickView& window)
        : m_window(window) {}
    QQuickView& window() const { return m_window; }
    void* nativeWindow() const;

private:
    QQuickView& m_window;
};

// One root view and its engine, created for the host's project.
class ViewController final : public ZmViewController {
public:
    // None when no GUI application can exist in this process.
    static std::unique_ptr<ViewController> create(QSize physicalSize, ProjectInfo project);
    ~ViewController();

    Engine* engine() const { return m_engine.get(); }
    // None when the root view could not be loaded.
    View* view() const { return m_loaded ? m_view.get() : nullptr; }
    void forceRedraw();
    std::optional<std::intptr_t> handleTopLevelMessage(void* window, std::uint32_t message,
                                                       std::uintptr_t wparam, std::intptr_t lparam);

private:
    ViewController() = default;
    void adoptForeignParent();

    // The window's QML engine, made first so the root view can start loading
    // before the window exists; it outlives the window.
    std::unique_ptr<QQmlEngine> m_qml;
    std::unique_ptr<QQuickView> m_window;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<View> m_view;
    std::unique_ptr<QWindow> m_foreignParent;
    bool m_loaded = false;
};

// Creates the process's one GUI application on first use; false when another
// kind of application object already exists.
bool ensureGuiApplication();

} // namespace zm::embedding
