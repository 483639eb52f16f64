#include "app/embedding/view_controller.h"

#include "app/self_check/register_smoke.h"

#include "app/embedding/exit_wait.h"
#include "app/embedding/host_window.h"
#include "app/embedding/plugin_registry.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

namespace zm::embedding {

namespace {
// The page background, so nothing else shows before the first frame.
const QColor kSand(0xF5, 0xF0, 0xE6);
} // namespace

bool ensureGuiApplication() {
    if (auto* existing = QCoreApplication::instance())
        return qobject_cast<QGuiApplication*>(existing) != nullptr;
    // The entry point: the self-check branch runs before any display is
    // needed and ends the process.
    runSelfCheckIfRequested();
    static int argc = 1;
    static char name[] = "zomel";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv); // lives as long as the process
    return true;
}

Engine::Engine(QQuickView& window)
    : m_window(window) {
    // frameSwapped may come from the render thread; the host hears of it on
    // its own thread.
    connect(&m_window, &QQuickWindow::frameSwapped, this, &Engine::frameDrawn, Qt::QueuedConnection);
}

Engine::~Engine() = default;

ZmPluginRegistrar* Engine::registrarFor(const std::string& pluginName) {
    auto& registrar = m_registrars[pluginName];
    if (!registrar) {
        registrar = std::make_unique<Registrar>();
        registrar->pluginName = pluginName;
        registrar->publish = [](ZmPluginRegistrar* self, std::uint32_t version, const void* service) {
            publishPluginService(static_cast<Registrar*>(self)->pluginName, version, service);
        };
    }
    return registrar.get();
}

void Engine::setNextFrameCallback(ZmFrameCallback callback, void* context) {
    m_callback = callback;
    m_context = context;
    // A child of a still hidden top-level window is never exposed and cannot
    // draw until the host shows it: the content is loaded, so call back at
    // the next turn of the loop instead of waiting forever.
    if (!host::topLevelShown(m_window.winId()))
        QMetaObject::invokeMethod(this, &Engine::frameDrawn, Qt::QueuedConnection);
}

void Engine::frameDrawn() {
    const auto callback = std::exchange(m_callback, nullptr);
    const auto context = std::exchange(m_context, nullptr);
    // Last statement: the host may destroy this engine from its callback.
    if (callback)
        callback(context);
}

void Engine::reloadSystemFonts() {
    // Re-setting the application font makes every text item shape its text
    // again against the font database as it is now.
    QGuiApplication::setFont(QGuiApplication::font());
    m_window.update();
}

void* View::nativeWindow() const {
    return reinterpret_cast<void*>(m_window.winId());
}

std::unique_ptr<ViewController> ViewController::create(QSize physicalSize, ProjectInfo project) {
    if (!ensureGuiApplication())
        return nullptr;
    std::unique_ptr<ViewController> controller(new ViewController);
    controller->m_qml = std::make_unique<QQmlEngine>();
    prepareRootView(*controller->m_qml, project);
    controller->m_window = std::make_unique<QQuickView>(controller->m_qml.get(), nullptr);
    QQuickView& window = *controller->m_window;
    window.setColor(kSand);
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setFlag(Qt::FramelessWindowHint);
    const qreal ratio =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1;
    window.setGeometry(0, 0, qRound(physicalSize.width() / ratio), qRound(physicalSize.height() / ratio));

    QQuickView* raw = &window;
    QObject::connect(window.engine(), &QQmlEngine::quit, raw, [raw] { host::quit(*raw); });
    QObject::connect(window.engine(), &QQmlEngine::exit, raw, [](int code) { QCoreApplication::exit(code); });

    controller->m_engine = std::make_unique<Engine>(window);
    controller->m_view = std::make_unique<View>(window);
    controller->m_loaded = loadRootView(window, project);
    window.create();
    return controller;
}

ViewController::~ViewController() {
    // The window goes at once; the teardowns that disposing the root view
    // starts (a connected tunnel's) then run out before the host ends the
    // process, within their bound.
    if (m_window)
        m_window->hide();
    m_engine.reset();
    m_window.reset();
    waitForExitWork(systemClock());
}

void ViewController::forceRedraw() {
    adoptForeignParent();
    m_window->update();
}

void ViewController::adoptForeignParent() {
    // The host made the view's window a child of its own: tell Qt, so it
    // treats the window as a child (coordinates, focus) and shows it there.
    if (!m_foreignParent)
        m_foreignParent = host::adoptHostParent(*m_window);
}

std::optional<std::intptr_t> ViewController::handleTopLevelMessage(void*, std::uint32_t, std::uintptr_t,
                                                                   std::intptr_t) {
    // Qt sees the messages of its own window; the host's top-level ones it
    // leaves to the host.
    return std::nullopt;
}

} // namespace zm::embedding

#include "moc_view_controller.cpp"
