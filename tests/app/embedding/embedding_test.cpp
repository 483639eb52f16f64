// A test host of the app module: everything goes through the exported
// embedding table, as the Windows program and the Linux launcher do.

#include "app/embedding/plugin_registry.h"
#include "app/embedding/root_view.h"
#include "app/embedding/view_controller.h"
#include "runner/embedding/zm_embedding.h"
#include "runner/embedding/zm_plugin_services.h"
#include "tests/support/process/eventually.h"
#include "tests/support/temp_files.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

const ZmEmbeddingV1& embedding() {
    return *zm_embedding_v1();
}

// The struct only borrows its pointers: the entry point string and the argument vector must
// outlive its use. An empty entry point becomes null, which asks for the app's own root view.
ZmProject projectFor(const std::string& entryPoint, const std::vector<const char*>& arguments) {
    return {"/opt/zomel/data",
            "/opt/zomel/data/app.so",
            "/opt/zomel/data/icudtl.dat",
            "/opt/zomel/data/assets",
            entryPoint.empty() ? nullptr : entryPoint.c_str(),
            static_cast<int32_t>(arguments.size()),
            arguments.data()};
}

// The default of 60 seconds is a ceiling for conditions expected to come true; a wait that is
// meant to run out passes its own short time.
template <class Done> bool processEventsUntil(Done done, int milliseconds = 60000) {
    return zm::test::eventually(done, milliseconds);
}

// What the frame callback saw: how often it ran, and on which thread.
struct FrameSeen {
    int calls = 0;
    std::thread::id thread;
};

void onFrame(void* context) {
    auto* seen = static_cast<FrameSeen*>(context);
    ++seen->calls;
    seen->thread = std::this_thread::get_id();
}

TEST(Embedding, TheTableSaysItsVersionAndSize) {
    EXPECT_EQ(embedding().version, ZM_EMBEDDING_VERSION);
    EXPECT_EQ(embedding().size, sizeof(ZmEmbeddingV1));
    EXPECT_EQ(embedding().monitorDpi(nullptr), 96u);
}

// Follows one controller through its life: creation with a test root, the handles the table gives
// out, the first frame, a message and destruction. A temporary root view loader records the
// ProjectInfo that the C struct was turned into.
TEST(Embedding, CreatesTheViewForTheProjectAndCallsBackOnceAfterItsFirstFrame) {
    zm::test::TempFiles files;
    const std::string qml =
        files.write("Root.qml", "import QtQuick\nRectangle { objectName: \"testRoot\"; color: \"teal\" }")
            .toLocalFile()
            .toStdString();
    // The blanks, the non-ASCII text and the empty last entry must all arrive unchanged, so the
    // list has to be read by its count and as UTF-8.
    const std::vector<const char*> arguments{"with blanks", "中文参数", ""};
    const ZmProject project = projectFor(qml, arguments);

    zm::embedding::ProjectInfo seen;
    const auto appLoader = zm::embedding::rootViewLoader();
    zm::embedding::setRootViewLoader([&](QQuickView& view, const zm::embedding::ProjectInfo& info) {
        seen = info;
        // Replaces the loader that is running right now, so seen is filled before this line and
        // only the parameters are used after it.
        zm::embedding::setRootViewLoader(appLoader);
        return zm::embedding::loadRootView(view, info);
    });
    ZmViewController* controller = embedding().createViewController(400, 300, &project);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(seen.arguments, (QStringList{"with blanks", "中文参数", ""}));
    EXPECT_EQ(seen.dataFolder, "/opt/zomel/data");
    EXPECT_EQ(seen.entryPoint, QString::fromStdString(qml));

    ZmEngine* engine = embedding().engine(controller);
    ZmView* view = embedding().view(controller);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(embedding().viewNativeWindow(view), nullptr);
    QQuickView& window = static_cast<zm::embedding::View*>(view)->window();
    EXPECT_EQ(window.size(), QSize(400, 300));
    ASSERT_NE(window.rootObject(), nullptr);
    EXPECT_EQ(window.rootObject()->objectName(), "testRoot");

    FrameSeen frames;
    embedding().showView(view);
    // Registered before the redraw is requested, so the frame that follows cannot be missed. The
    // callback writes to frames on this stack, which lives until after the controller is
    // destroyed.
    embedding().setNextFrameCallback(engine, onFrame, &frames);
    embedding().forceRedraw(controller);
    ASSERT_TRUE(processEventsUntil([&] { return frames.calls > 0; }));
    // The callback must come on the thread that runs the event loop, because a host shows its
    // window from it.
    EXPECT_EQ(frames.thread, std::this_thread::get_id());
    // Later frames do not call again.
    window.update();
    // The condition is never true, so the full 300 ms pass and a second call would have time to
    // show up.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(frames.calls, 1);

    intptr_t result = 0;
    // Zero means the view did not consume the message; HostWindow then leaves it to its own
    // handling.
    EXPECT_EQ(embedding().handleTopLevelMessage(controller, nullptr, 0x001D, 0, 0, &result), 0);
    embedding().reloadSystemFonts(engine);
    embedding().destroyViewController(controller);
}

// Creates from three projects: one without an entry point gives the app's root, a broken root
// gives a controller without a view, and a zero width gives no controller at all.
TEST(Embedding, TheAppsRootViewWithoutEntryPointAndNoViewWhenTheRootCannotLoad) {
    // The app's fonts are in place before its window exists: fonts added
    // later make the window drop every font engine its first screen loaded
    // and lay all its text out again at the first frame.
    int fontChanges = 0;
    QMetaObject::Connection counting;
    const auto appLoader = zm::embedding::rootViewLoader();
    zm::embedding::setRootViewLoader([&](QQuickView& view, const zm::embedding::ProjectInfo& info) {
        // Counts from the moment the loader starts until createViewController has returned, where
        // the connection is cut. The count must stay 0.
        counting = QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, [&] { ++fontChanges; });
        // Putting the app's loader back ends this one: nothing of it is used after.
        const auto app = appLoader;
        zm::embedding::setRootViewLoader(app);
        return app(view, info);
    });
    const ZmProject placeholder = projectFor("", {});
    ZmViewController* controller = embedding().createViewController(200, 200, &placeholder);
    QObject::disconnect(counting);
    EXPECT_EQ(fontChanges, 0);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(embedding().view(controller), nullptr);
    EXPECT_EQ(
        static_cast<zm::embedding::View*>(embedding().view(controller))->window().rootObject()->objectName(),
        "zomelApp");
    embedding().destroyViewController(controller);

    zm::test::TempFiles files;
    // Rectangle has no property named colour, so this component cannot be created.
    const std::string broken =
        files.write("Broken.qml", "import QtQuick\nRectangle { colour: 1 }").toLocalFile().toStdString();
    const ZmProject brokenProject = projectFor(broken, {});
    controller = embedding().createViewController(200, 200, &brokenProject);
    ASSERT_NE(controller, nullptr);
    // The controller and its engine survive a failed root and only the view is null. That is why a
    // host must check the view separately, and must still destroy the controller.
    EXPECT_NE(embedding().engine(controller), nullptr);
    EXPECT_EQ(embedding().view(controller), nullptr);
    embedding().destroyViewController(controller);

    EXPECT_EQ(embedding().createViewController(0, 200, &placeholder), nullptr);
}

TEST(Embedding, PluginsPublishTheirServicesThroughTheirRegistrar) {
    const ZmProject project = projectFor("", {});
    ZmViewController* controller = embedding().createViewController(100, 100, &project);
    ASSERT_NE(controller, nullptr);
    ZmEngine* engine = embedding().engine(controller);

    // A registrar belongs to a plug-in name: asking twice gives the same pointer, and another name
    // gives a different one.
    ZmPluginRegistrar* registrar = embedding().registrarForPlugin(engine, ZM_URL_LAUNCHER_PLUGIN);
    ASSERT_NE(registrar, nullptr);
    EXPECT_EQ(embedding().registrarForPlugin(engine, ZM_URL_LAUNCHER_PLUGIN), registrar);
    EXPECT_NE(embedding().registrarForPlugin(engine, ZM_SHARE_PLUGIN), registrar);

    // Static because the registry hands back this very address, even after the controller is gone.
    static const ZmUrlLauncherServiceV1 service{[](const char*) { return int32_t(1); }};
    // Asking for a registrar publishes nothing; the lookup stays null until publish is called.
    EXPECT_EQ(zm::embedding::pluginService<ZmUrlLauncherServiceV1>(ZM_URL_LAUNCHER_PLUGIN,
                                                                   ZM_PLUGIN_SERVICE_VERSION),
              nullptr);
    registrar->publish(registrar, ZM_PLUGIN_SERVICE_VERSION, &service);
    embedding().destroyViewController(controller);

    // Services outlive the engine that registered them.
    EXPECT_EQ(zm::embedding::pluginService<ZmUrlLauncherServiceV1>(ZM_URL_LAUNCHER_PLUGIN,
                                                                   ZM_PLUGIN_SERVICE_VERSION),
              &service);
    // The version has to match too: a service published under ZM_PLUGIN_SERVICE_VERSION is not
    // given to a caller that asks for 2.
    EXPECT_EQ(zm::embedding::pluginService<ZmUrlLauncherServiceV1>(ZM_URL_LAUNCHER_PLUGIN, 2), nullptr);
}

} // namespace
