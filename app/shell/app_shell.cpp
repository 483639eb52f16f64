#include "app/shell/app_shell.h"

#include "app/shell/app_routes.h"
#include "app/shell/frame_layout.h"
#include "app/shell/router.h"
#include "app/shell/update_prompt.h"
#include "core/providers/core_providers.h"
#include "core/theme/fonts.h"
#include "core/ui/overlay_host.h"
#include "core/ui/ui_qml.h"
#include "features/update/state/update_providers.h"
#include "features/update/state/update_scheduler.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <algorithm>

// Each QML module's registration of its C++ types, which qmltyperegistrar
// writes into the module's static library. The unit holding it also hands it
// to the QML engine for the module's first import, so it only has to be in
// the program; a static library leaves out a unit that nothing refers to.
void qml_register_types_Zomel_Theme();
void qml_register_types_Zomel_Ui();
void qml_register_types_Zomel_Views();
void qml_register_types_Zomel_Scenes();
void qml_register_types_Zomel_App();
void qml_register_types_Zomel_Auth();
void qml_register_types_Zomel_Onboarding();
void qml_register_types_Zomel_Home();
void qml_register_types_Zomel_Nodes();
void qml_register_types_Zomel_Traffic();
void qml_register_types_Zomel_Plans();
void qml_register_types_Zomel_Orders();
void qml_register_types_Zomel_Settings();
void qml_register_types_Zomel_Account();
void qml_register_types_Zomel_Invite();
void qml_register_types_Zomel_Ledger();
void qml_register_types_Zomel_Redeem();

namespace zm::shell {

QVariantMap FrameMetrics::layout(qreal width, qreal height) const {
    const FrameLayout frame = frameLayout(width, height, height);
    return {
        {QStringLiteral("width"), frame.width},
        {QStringLiteral("height"), frame.height},
        {QStringLiteral("side"), frame.side},
        {QStringLiteral("edgeLines"), frame.edgeLines},
        {QStringLiteral("decorated"), frame.decorated},
        {QStringLiteral("taglineSize"), frame.taglineSize},
        {QStringLiteral("mascotHeight"), frame.mascotHeight},
    };
}

void useAppQmlModules() {
    using Registration = void (*)();
    const Registration modules[] = {
        &qml_register_types_Zomel_Theme,      &qml_register_types_Zomel_Ui,
        &qml_register_types_Zomel_Views,      &qml_register_types_Zomel_Scenes,
        &qml_register_types_Zomel_App,        &qml_register_types_Zomel_Auth,
        &qml_register_types_Zomel_Onboarding, &qml_register_types_Zomel_Home,
        &qml_register_types_Zomel_Nodes,      &qml_register_types_Zomel_Traffic,
        &qml_register_types_Zomel_Plans,      &qml_register_types_Zomel_Orders,
        &qml_register_types_Zomel_Settings,   &qml_register_types_Zomel_Account,
        &qml_register_types_Zomel_Invite,     &qml_register_types_Zomel_Ledger,
        &qml_register_types_Zomel_Redeem,
    };
    // Stored through a volatile: a reference the compiler may drop keeps
    // nothing in.
    for (const Registration module : modules) {
        volatile Registration kept = module;
        Q_UNUSED(kept)
    }
    theme::registerAppFonts();
}

namespace {

QUrl rootDocument() {
    return QUrl(QStringLiteral("qrc:/qt/qml/Zomel/App/ZomelApp.qml"));
}

// A window that is not shown by then counts as shown.
constexpr int kShownBoundMs = 3000;

std::vector<Override> withShownGate(std::vector<Override> overrides, const Completion<>& shown) {
    const bool given = std::any_of(overrides.begin(), overrides.end(),
                                   [](const Override& o) { return &o.provider() == &appShownProvider; });
    if (!given)
        overrides.push_back(appShownProvider.overrideWithValue(shown));
    return overrides;
}

} // namespace

void startLoadingAppShell(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    new QQmlComponent(&engine, rootDocument(), QQmlComponent::Asynchronous, &engine);
}

AppShell::AppShell(QQuickView& view, std::vector<Override> overrides)
    : QObject(&view)
    , m_view(view)
    , m_container(std::make_unique<ProviderContainer>(
          withConnectionWiring(withShownGate(std::move(overrides), m_shown)))) {}

AppShell::~AppShell() {
    // Timers and dialogs first; the container, which owns what they use, last.
    m_scheduler.reset();
    if (m_updateView)
        m_updateView->unmount();
    m_overlays.reset();
    m_navigator.reset();
    m_keep.clear();
    // What still waits for the first frame runs now (it keeps what it uses).
    m_shown.setValue();
}

bool AppShell::load() {
    ProviderContainer& container = *m_container;
    // Opened in a later turn of the event loop than the frame that opens it.
    auto firstFrame = std::make_shared<QMetaObject::Connection>();
    *firstFrame = connect(
        &m_view, &QQuickWindow::frameSwapped, this,
        [this, firstFrame] {
            disconnect(*firstFrame);
            m_shown.setValue();
        },
        Qt::QueuedConnection);
    QTimer::singleShot(kShownBoundMs, this, [this] { m_shown.setValue(); });
    watchSelectedLineRestore(container, m_keep);
    useAppQmlModules();

    Clock& clock = *container.read(clockProvider);
    m_router = container.read(routerProvider);
    m_overlays = std::make_unique<ui::OverlayHost>(clock);
    m_navigator = std::make_unique<ui::NavigatorBridge>(*m_router);
    connect(m_router.get(), &Router::stackChanged, m_navigator.get(), &ui::NavigatorBridge::changed);
    // A replaced page stack takes the dialogs and sheets of its pages along.
    connect(m_router.get(), &Router::replaced, m_overlays.get(), &ui::OverlayHost::closeAll);
    m_router->setScope(ui::PageScope{&container, m_router.get(), m_overlays.get()});

    // Every page stands in the update scheduler, handed the engine.
    const update::EngineDisconnect engine = watchVpnEngine(container, m_keep);
    m_updateView = std::make_shared<RootUpdateView>(*m_overlays);
    try {
        m_scheduler = std::make_unique<update::UpdateScheduler>(
            clock, *container.read(update::updateFlowProvider), m_updateView, engine);
    } catch (...) {
        // Without an update flow the app still runs; no check is offered.
        qWarning("root view: the update scheduler could not start");
    }

    m_view.setTitle(QStringLiteral("ZomelVPN"));
    QQmlEngine& engine_ = *m_view.engine();
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    ui::attachToEngine(engine_, m_overlays.get(), m_navigator.get());
    m_view.setInitialProperties({{QStringLiteral("router"), QVariant::fromValue<QObject*>(m_router.get())}});
    m_router->start();
    // The first page loads on the loader thread while the root view's
    // objects are made here.
    const QUrl firstPage = m_router->topPage().value(QStringLiteral("page")).toUrl();
    const std::unique_ptr<QQmlComponent> loading =
        firstPage.isEmpty()
            ? nullptr
            : std::make_unique<QQmlComponent>(&engine_, firstPage, QQmlComponent::Asynchronous);
    m_view.setSource(rootDocument());
    if (m_view.status() != QQuickView::Ready) {
        for (const QQmlError& error : m_view.errors())
            qWarning("root view: %s", qPrintable(error.toString()));
        return false;
    }
    return true;
}

} // namespace zm::shell

#include "moc_app_shell.cpp"
