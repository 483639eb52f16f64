/*
 * Drives the app's root view through a real QML scene: start-up, session failures, wide-window
 * layout, keyboard focus, snack messages and the update prompt. Most tests build a RootView,
 * settle the held session read with answer() or fail(), wait for the page that follows and then
 * act on items by object name. Stores and clock are fakes put in as provider overrides, so a test
 * decides when the session arrives and when timed messages end. Waiting matters throughout,
 * because pages and overlays come and go over several frames.
 */
#include "app/shell/app_shell.h"
#include "app/shell/router.h"
#include "app/shell/update_prompt.h"
#include "core/async/completion.h"
#include "core/async/virtual_clock.h"
#include "core/providers/core_providers.h"
#include "core/storage/session.h"
#include "core/ui/overlay_host.h"
#include "features/account/presentation/change_password_model.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/selection/selected_node.h"
#include "features/session/state/session_reset_hooks.h"
#include "features/update/state/update_providers.h"
#include "tests/support/fake_stores.h"
#include "tests/support/qml_scene.h"
#include "tests/support/scene_checks.h"
#include "tests/support/temp_files.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace zm::shell {
namespace {

using test::sceneRect;

using test::GatedSecureStore;
using test::storedSession;

// The app's root view in an offscreen window, on fakes of the stores and a
// virtual clock.
struct RootView {
    explicit RootView(QSize size = {440, 860})
        : scene(size) {
        // The overrides go in at construction, before load() brings up the QML that reads these
        // providers.
        shell = new AppShell(scene.view(), {secureStoreProvider.overrideWithValue(secure),
                                            preferencesStoreProvider.overrideWithValue(prefs),
                                            clockProvider.overrideWithValue(clockOwner)});
        // EXPECT and not ASSERT, since ASSERT returns from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(shell->load());
        scene.show();
    }

    // Gives false when the item does not turn up in time, so tests assert on it before they use
    // the item.
    bool shows(const QString& objectName) {
        return scene.waitFor([&] { return scene.find(objectName) != nullptr; });
    }
    bool gone(const QString& objectName) {
        return scene.waitFor([&] { return scene.find(objectName) == nullptr; });
    }
    // The page stack takes no input while a page moves in or out.
    bool still() {
        // Needs the page stack to be in the scene already, because the found item is used at once.
        // Call it before clicking on a page that has just arrived, or the click is lost.
        return scene.waitFor(
            [&] { return !scene.find(QStringLiteral("pageStack"))->property("busy").toBool(); });
    }

    // Shared with what the container builds: work an engine leaves running
    // after the test may still cancel its timers on it.
    std::shared_ptr<VirtualClock> clockOwner = std::make_shared<VirtualClock>();
    // Bound to the object clockOwner holds, so it must stay declared after it.
    VirtualClock& clock = *clockOwner;
    // Session reads stay pending until the test calls answer() or fail(), which is what keeps the
    // splash on screen.
    std::shared_ptr<GatedSecureStore> secure = std::make_shared<GatedSecureStore>();
    // Starts with a stored line selection, so the first-page test can see that it was restored.
    std::shared_ptr<test::FakePreferencesStore> prefs = []() {
        auto stored = std::make_shared<test::FakePreferencesStore>();
        stored->values.insert(QStringLiteral("selected_node_id_v1"), QStringLiteral("jp-7"));
        return stored;
    }();
    // Declared after the fakes and so destroyed before them: the window and the shell it owns go
    // while this struct still holds the clock and stores.
    test::QmlScene scene;
    AppShell* shell = nullptr; // owned by the window
};

TEST(RootView, WorkHeldForTheFirstFrameStartsOnceItIsDrawn) {
    // The engine's removal of a tunnel left by an earlier run waits for it.
    test::QmlScene scene({440, 860});
    // Built by hand because RootView shows its window in the constructor, and this test needs the
    // time between load() and the first frame.
    auto* shell = new AppShell(
        scene.view(),
        {secureStoreProvider.overrideWithValue(std::make_shared<GatedSecureStore>()),
         preferencesStoreProvider.overrideWithValue(std::make_shared<test::FakePreferencesStore>()),
         clockProvider.overrideWithValue(std::make_shared<VirtualClock>())});
    ASSERT_TRUE(shell->load());
    const Completion<> shown = shell->container().read(appShownProvider);
    // Gives pending events a chance to run, so the next check shows that loading alone does not
    // complete it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown.isDone());
    scene.show();
    EXPECT_TRUE(scene.waitFor([&] { return shown.isDone(); }));
}

TEST(RootView, SplashThenOnboardingWhenSignedOutOrHomeWhenSignedIn) {
    // Each round builds a new RootView, so the read count starts again from zero.
    for (const bool signedIn : {false, true}) {
        RootView root;
        ASSERT_TRUE(root.shows(QStringLiteral("splash")));
        EXPECT_TRUE(root.scene.showsText(QStringLiteral("ZomelVPN")));
        EXPECT_TRUE(root.scene.showsText(QStringLiteral("ZOMEL VPN · 为Zomel社区而生")));
        // An empty answer is a read that succeeded and found no session; it leads to onboarding,
        // while fail() leads to the unavailable page.
        root.secure->answer(signedIn ? std::optional(storedSession()) : std::nullopt);
        const QString expected = signedIn ? QStringLiteral("homePage") : QStringLiteral("onboardingPage");
        EXPECT_TRUE(root.shows(expected)) << signedIn;
        EXPECT_TRUE(root.gone(QStringLiteral("splash")));
        // Everything that starts with the first page shares the one read.
        root.scene.settle();
        // Counted only after the scene has settled, so a second read started late by the page
        // would show up here.
        EXPECT_EQ(root.secure->reads, 1) << signedIn;
        EXPECT_TRUE(root.scene.richTextItems().isEmpty());
        // The root view started the restore of the stored line selection.
        EXPECT_EQ(root.shell->container().read(connection::selectedNodeProvider), QStringLiteral("jp-7"));
    }
}

TEST(RootView, SessionUnavailablePageRetriesOrSignsInAgain) {
    RootView root;
    // A failed read must not pass for being signed out, so the user is offered a retry first.
    root.secure->fail();
    ASSERT_TRUE(root.shows(QStringLiteral("sessionUnavailablePage")));
    EXPECT_TRUE(root.scene.showsText(QStringLiteral("暂时无法读取登录状态")));

    ASSERT_TRUE(root.still());
    root.scene.click(QStringLiteral("retryButton"));
    EXPECT_TRUE(root.shows(QStringLiteral("splash"))); // while the second read runs
    // Waits until the retry has reached the store, so that the fail() below meets the second read
    // and does not come ahead of it.
    ASSERT_TRUE(root.scene.waitFor([&] { return root.secure->reads == 2; }));
    root.secure->fail();
    ASSERT_TRUE(root.shows(QStringLiteral("sessionUnavailablePage")));

    ASSERT_TRUE(root.still());
    root.scene.click(QStringLiteral("signInAgainButton"));
    EXPECT_TRUE(root.shows(QStringLiteral("onboardingPage")));
    // Signing in again drops the stored entry that could not be read.
    EXPECT_TRUE(root.secure->removed.contains(QStringLiteral("session")));
}

// A small body for both overlays. Its implicit width of 360 is what the dialog's width is checked
// against below, and it is narrower than the 480 column.
const char kBody[] = R"(
import QtQuick
import Zomel.Theme
Rectangle {
    property var overlay
    objectName: "overlayBody"
    implicitWidth: 360
    implicitHeight: 200
    color: Theme.paper
    ZmText { text: "内容" }
}
)";

TEST(RootView, AtAWideWindowThePagesSheetsAndDialogsStayInTheCentredColumn) {
    RootView root(QSize(1280, 860));
    root.secure->answer(storedSession());
    ASSERT_TRUE(root.shows(QStringLiteral("homePage")));
    auto& scene = root.scene;
    auto* column = scene.find(QStringLiteral("contentColumn"));
    ASSERT_TRUE(column);
    // (1280 - 480) / 2 = 400 on each side, so the column runs from 400 to 880 over the full
    // height.
    EXPECT_EQ(sceneRect(*column), QRectF(400, 0, 480, 860));
    EXPECT_TRUE(scene.find(QStringLiteral("leftEdge")) && scene.find(QStringLiteral("rightEdge")));
    // Margins of 400: the tagline, the tags and the mascot.
    EXPECT_TRUE(scene.find(QStringLiteral("tagline")));
    EXPECT_TRUE(scene.find(QStringLiteral("tags")));
    auto* mascot = scene.find(QStringLiteral("mascot"));
    ASSERT_TRUE(mascot);
    // 880 is the column's right edge, so the mascot stands wholly in the right margin.
    EXPECT_GE(sceneRect(*mascot).left(), 880);
    // 0.8 × 860 = 688, below the margin's limit of 2.4 × 400 = 960.
    EXPECT_DOUBLE_EQ(mascot->height(), 688);

    test::TempFiles files;
    const QUrl body = files.write(QStringLiteral("Body.qml"), kBody);
    root.shell->overlays().openSheet(body, {}, {.dismissible = true, .dragHandle = true});
    ASSERT_TRUE(root.shows(QStringLiteral("sheetFrame")));
    auto* sheet = scene.find(QStringLiteral("sheetFrame"));
    // The sheet moves in from below; its place is compared only once its bottom edge has reached
    // the window's, within half a pixel.
    ASSERT_TRUE(scene.waitFor([&] { return qAbs(sceneRect(*sheet).bottom() - 860) < 0.5; }));
    EXPECT_EQ(sceneRect(*sheet).left(), 400);
    EXPECT_EQ(sceneRect(*sheet).width(), 480);
    const QRectF sheetBarrier = sceneRect(*scene.find(QStringLiteral("sheetBarrier")));
    // The barrier covers the column and not the margins beside it.
    EXPECT_EQ(sheetBarrier, QRectF(400, 0, 480, 860));

    root.shell->overlays().openDialog(body, {}, true);
    ASSERT_TRUE(root.shows(QStringLiteral("dialogFrame")));
    const QRectF dialog = sceneRect(*scene.find(QStringLiteral("dialogFrame")));
    EXPECT_GE(dialog.left(), 400);
    EXPECT_LE(dialog.right(), 880);
    // Keeps the body's own width, where the sheet was stretched to the column's 480.
    EXPECT_EQ(dialog.width(), 360);
    scene.settle(400);
    scene.grab();

    // Esc closes the top overlay first, then the next.
    scene.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(root.gone(QStringLiteral("dialogFrame")));
    scene.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(root.gone(QStringLiteral("sheetFrame")));
}

// Every dialog and sheet of the app, opened over the home screen while one
// of its buttons holds the focus: the overlay takes the focus (its first
// field, else its first control), Tab and Shift+Tab go round its own controls
// only, Esc closes it (a forced update refuses, its flow closes it) and the
// focus is back on the button. A dialog over a sheet gives the focus back to
// the sheet, the sheet to the page.
TEST(RootView, EveryDialogAndSheetHoldsTheKeyboardAndGivesItBack) {
    RootView root;
    root.secure->answer(storedSession());
    ASSERT_TRUE(root.shows(QStringLiteral("homePage")));
    ASSERT_TRUE(root.still());
    auto& scene = root.scene;
    auto& overlays = root.shell->overlays();
    // Builds a resource address from module and type, so "Home" and "AccessSheet" give
    // qrc:/qt/qml/Zomel/Home/AccessSheet.qml.
    const auto qml = [](const char* module, const char* name) {
        return QUrl(
            QStringLiteral("qrc:/qt/qml/Zomel/%1/%2.qml").arg(QLatin1String(module), QLatin1String(name)));
    };
    const QVariantMap device{{"id", "d-1"}, {"title", "办公室电脑"}, {"subtitle", "最近活跃 · 昨天"}};
    auto* password = new account::ChangePasswordModel(root.shell->container(), root.shell);
    const QVariantList protocols{
        QVariantMap{{"wire", "auto"}, {"label", "自动"}, {"subtitle", "推荐"}},
        QVariantMap{{"wire", "wireguard"}, {"label", "WireGuard"}, {"subtitle", ""}}};
    const QVariantMap access{{"headline", "还没开通"}, {"body", "开通后即可连接。"},
                             {"trial", true},          {"plansLabel", "看看套餐"},
                             {"redeem", true},         {"support", true}};
    // first is the object name that must hold the focus on opening. sheet picks the opening call
    // and the frame to look for; dismissible is false only for the forced update.
    struct Case {
        QUrl source;
        bool sheet;
        QVariantMap properties;
        const char* first;
        bool dismissible = true;
    };
    // For the confirming dialogs the expected first control is the one that backs out, such as
    // keepSignedIn or cancelRemoval, so a change in the order of their buttons fails here.
    const std::vector<Case> cases = {
        {qml("Auth", "DeviceLimitSheet"),
         true,
         {{"title", "设备已满"}, {"devices", QVariantList{device}}},
         "deviceRow0"},
        {qml("Orders", "CancelOrderDialog"), false, {}, "cancelOrderBack"},
        {qml("Account", "SignOutDialog"), false, {{"confirmText", "退出"}}, "keepSignedIn"},
        {qml("Account", "RemoveDeviceDialog"), false, {}, "cancelRemoval"},
        {qml("Account", "ChangePasswordDialog"),
         false,
         {{"model", QVariant::fromValue<QObject*>(password)}},
         "oldPasswordField"},
        {qml("Settings", "KillSwitchSheet"), true, {}, "open-vpn-settings"},
        {qml("Settings", "ProtocolSheet"),
         true,
         {{"current", "auto"}, {"options", protocols}},
         "protocol-auto"},
        {qml("Home", "AccessSheet"), true, access, "accessTrial"},
        {qml("Invite", "InviteConfirmDialog"),
         false,
         {{"text", "确定？"}, {"cancelText", "取消"}, {"confirmText", "确定"}},
         "confirmDialogCancel"},
        {qml("Views", "SupportSheet"), true, {{"link", "https://t.me/zomel"}}, "copySupportLink"},
        {qml("App", "UpdatePrompt"), false, {{"version", "2.0.0"}, {"hasLater", true}}, "upgradeButton"},
        {qml("App", "UpdatePrompt"),
         false,
         {{"version", "2.0.0"}, {"mandatory", true}},
         "upgradeButton",
         false},
    };

    // The starting point for every round below: each overlay must hand the focus back to this
    // button, and the next case relies on it.
    ASSERT_TRUE(test::tabTo(scene, QStringLiteral("settingsButton")));
    // The focus lies inside the top overlay's frame.
    const auto inside = [&](const char* frameName) {
        // False when nothing has the focus or no frame is open. The frame itself does not count as
        // inside, since an item is not its own ancestor.
        QQuickItem* focused = scene.view().activeFocusItem();
        QQuickItem* top = nullptr;
        for (QQuickItem* frame : scene.findAll(QString::fromLatin1(frameName)))
            top = frame; // the last one made is the top one
        return focused && top && top->isAncestorOf(focused);
    };
    // The name of the focused item or of the nearest ancestor named like it
    // (a field's input is its field's).
    const auto focusedName = [&](const char* expected = nullptr) {
        // Walks up from the focused item. With a name given it looks for that name at any level,
        // so an input inside oldPasswordField counts as the field; without one it takes the
        // nearest item that has a name. No match gives an empty string.
        for (QQuickItem* at = scene.view().activeFocusItem(); at; at = at->parentItem())
            if (expected ? at->objectName() == QLatin1String(expected) : !at->objectName().isEmpty())
                return at->objectName().toStdString();
        return std::string();
    };
    for (const Case& c : cases) {
        const char* frame = c.sheet ? "sheetFrame" : "dialogFrame";
        // The suffix tells the two UpdatePrompt cases apart in failure messages.
        const QString name = c.source.fileName() + (c.dismissible ? "" : " (forced)");
        ui::OverlayEntry* entry = c.sheet ? overlays.openSheet(c.source, c.properties)
                                          : overlays.openDialog(c.source, c.properties, c.dismissible);
        ASSERT_TRUE(root.shows(QString::fromLatin1(frame))) << name.toStdString();
        EXPECT_EQ(focusedName(c.first), c.first) << name.toStdString();
        // Checked after every step, so a focus that slips out to the page and comes back is still
        // caught.
        for (int i = 0; i < 8; ++i) {
            scene.pressKey(Qt::Key_Tab);
            EXPECT_TRUE(inside(frame)) << name.toStdString() << " Tab " << i;
        }
        for (int i = 0; i < 8; ++i) {
            // Qt reports Shift+Tab as a key of its own, Backtab, so that is what is sent, together
            // with the modifier.
            QTest::keyClick(&scene.view(), Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_TRUE(inside(frame)) << name.toStdString() << " Shift+Tab " << i;
        }
        scene.pressKey(Qt::Key_Escape);
        // Only the forced prompt is still there after Esc, so entry is used in this branch alone.
        // It is then closed from code, and both kinds share the checks that follow.
        if (!c.dismissible) {
            EXPECT_TRUE(entry->isOpen()) << name.toStdString();
            EXPECT_TRUE(inside(frame)) << name.toStdString();
            entry->close();
        }
        EXPECT_TRUE(root.gone(QString::fromLatin1(frame))) << name.toStdString();
        EXPECT_EQ(focusedName(), "settingsButton") << name.toStdString();
    }

    // A dialog over a sheet.
    overlays.openSheet(qml("Home", "AccessSheet"), access);
    ASSERT_TRUE(root.shows(QStringLiteral("accessTrial")));
    scene.pressKey(Qt::Key_Tab);
    // One step past the first control on purpose: if the focus were merely reset to the sheet's
    // first button later, the comparison with this name would fail.
    const std::string sheetButton = focusedName();
    EXPECT_EQ(sheetButton, "accessPlans");
    overlays.openDialog(qml("Orders", "CancelOrderDialog"));
    ASSERT_TRUE(root.shows(QStringLiteral("cancelOrderBack")));
    EXPECT_EQ(focusedName(), "cancelOrderBack");
    for (int i = 0; i < 4; ++i) {
        // The sheet stays open underneath with its own buttons, and Tab must not reach them.
        scene.pressKey(Qt::Key_Tab);
        EXPECT_TRUE(inside("dialogFrame")) << i;
    }
    scene.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(root.gone(QStringLiteral("dialogFrame")));
    EXPECT_EQ(focusedName(), sheetButton);
    scene.pressKey(Qt::Key_Escape);
    EXPECT_TRUE(root.gone(QStringLiteral("sheetFrame")));
    EXPECT_EQ(focusedName(), "settingsButton");
}

TEST(RootView, ASnackMessageOutlivesANavigationAndEndsAfterFourSeconds) {
    RootView root;
    root.secure->answer(storedSession());
    ASSERT_TRUE(root.shows(QStringLiteral("homePage")));
    root.shell->overlays().showSnack(QStringLiteral("已复制客服链接"));
    ASSERT_TRUE(root.shows(QStringLiteral("snackBar")));
    // The router is passed as a parameter and not captured: the lambda is a temporary that ends
    // with this statement, and its captures would end with it while the coroutine may still be
    // waiting on push.
    startDetached([](Router& router) -> Task<void> {
        co_await router.push(QStringLiteral("/settings"));
    }(root.shell->router()));
    ASSERT_TRUE(root.shows(QStringLiteral("settingsPage")));
    EXPECT_TRUE(root.scene.showsText(QStringLiteral("已复制客服链接")));
    ASSERT_TRUE(root.still());
    root.scene.click(QStringLiteral("appBarBack"));
    EXPECT_TRUE(root.gone(QStringLiteral("settingsPage")));
    EXPECT_TRUE(root.scene.showsText(QStringLiteral("已复制客服链接")));
    // Only this call moves the virtual clock, so the time spent on the two navigations does not
    // count towards the message's end.
    root.clock.advance(ui::OverlayHost::kSnackDuration);
    EXPECT_TRUE(root.gone(QStringLiteral("snackBar")));
}

TEST(UpdatePrompt, ProgressIsHeldToItsRangeAndRoundedHalfAwayFromZero) {
    struct Case {
        double fraction;
        bool indeterminate;
        qreal value;
        const char* text;
    };
    // Zero and below mean no progress is known yet, and anything above 1 is held at 1. Only the
    // text is rounded: 0.004 is 0.4 % and shows 0%, 0.005 is 0.5 % and shows 1%, and 0.995 shows
    // 100% while the bar's value stays 0.995.
    const Case cases[] = {
        {0, true, 0, "正在准备下载"},         {-0.5, true, 0, "正在准备下载"},
        {0.004, false, 0.004, "正在下载 0%"}, {0.005, false, 0.005, "正在下载 1%"},
        {0.37, false, 0.37, "正在下载 37%"},  {0.995, false, 0.995, "正在下载 100%"},
        {1.7, false, 1, "正在下载 100%"},
    };
    for (const auto& c : cases) {
        const auto shown = promptProgress(c.fraction);
        EXPECT_EQ(shown.indeterminate, c.indeterminate) << c.fraction;
        EXPECT_DOUBLE_EQ(shown.value, c.value) << c.fraction;
        EXPECT_EQ(shown.text, QString::fromUtf8(c.text)) << c.fraction;
    }
}

TEST(UpdatePrompt, OfferAndProgressFormsInTheRootView) {
    RootView root;
    root.secure->answer(std::nullopt);
    ASSERT_TRUE(root.shows(QStringLiteral("onboardingPage")));
    auto& scene = root.scene;
    // Opens its dialogs through the shell's overlays, so it is declared after root and goes first.
    RootUpdateView view(root.shell->overlays());

    int upgrades = 0;
    int laters = 0;
    update::UpdatePromptContent offer;
    offer.version = QStringLiteral("1.2.0");
    offer.upgrade = [&] { ++upgrades; };
    offer.later = [&] { ++laters; };
    auto dialog = view.openDialog(offer, true);
    ASSERT_TRUE(root.shows(QStringLiteral("upgradeButton")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("发现新版本 1.2.0")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("有一个新的安装包可以升级。")));
    EXPECT_FALSE(scene.find(QStringLiteral("mandatoryLine")));
    // The upgrade click leaves the prompt open, which is why the later button can still be clicked
    // after it.
    scene.click(QStringLiteral("upgradeButton"));
    scene.click(QStringLiteral("laterButton"));
    EXPECT_EQ(upgrades, 1);
    EXPECT_EQ(laters, 1);
    dialog->close();
    EXPECT_TRUE(root.gone(QStringLiteral("updatePrompt")));

    // Mandatory with a later action given: no later button.
    offer.mandatory = true;
    dialog = view.openDialog(offer, false);
    ASSERT_TRUE(root.shows(QStringLiteral("mandatoryLine")));
    EXPECT_FALSE(scene.find(QStringLiteral("laterButton")));
    scene.pressKey(Qt::Key_Escape); // refused
    EXPECT_TRUE(scene.find(QStringLiteral("updatePrompt")));
    dialog->close();
    EXPECT_TRUE(root.gone(QStringLiteral("updatePrompt")));

    update::UpdatePromptContent progress;
    progress.version = QStringLiteral("1.2.0");
    // The tags must appear on screen as typed; markup that took effect would make the text check
    // below fail.
    progress.notes = QStringLiteral("<b>修复</b>");
    progress.mandatory = true;
    // An action is given here too, yet the progress form must show no upgrade button.
    progress.upgrade = [] {};
    // Having a value at all, even zero, selects the progress form; the offers above leave it unset
    // and get their buttons.
    progress.progress = 0.0;
    auto downloading = view.openDialog(progress, false);
    ASSERT_TRUE(root.shows(QStringLiteral("downloadBar")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("正在准备下载")));
    EXPECT_TRUE(scene.find(QStringLiteral("downloadBar"))->property("indeterminate").toBool());
    EXPECT_FALSE(scene.find(QStringLiteral("upgradeButton")));
    EXPECT_TRUE(scene.find(QStringLiteral("mandatoryLine")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("<b>修复</b>")));
    // Updates the open dialog in place: the bar leaves its indeterminate state and takes 0.37 as
    // its value.
    downloading->setProgress(0.37);
    EXPECT_TRUE(scene.waitFor([&] { return scene.showsText(QStringLiteral("正在下载 37%")); }));
    EXPECT_FALSE(scene.find(QStringLiteral("downloadBar"))->property("indeterminate").toBool());
    EXPECT_DOUBLE_EQ(scene.find(QStringLiteral("downloadBar"))->property("value").toDouble(), 0.37);
    scene.settle(400);
    scene.grab();
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    downloading->close();
}

// A forced offer with 200 lines of notes in a 440 x 480 window: the title
// and "一键升级" stay inside the window and the button takes the click; only
// the notes scroll.
TEST(UpdatePrompt, LongNotesScrollAndTheButtonsStayInTheWindow) {
    RootView root(QSize(440, 480));
    root.secure->answer(std::nullopt);
    ASSERT_TRUE(root.shows(QStringLiteral("onboardingPage")));
    auto& scene = root.scene;
    RootUpdateView view(root.shell->overlays());

    int upgrades = 0;
    update::UpdatePromptContent offer;
    offer.version = QStringLiteral("2.0.0");
    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << QStringLiteral("修复了第 %1 个问题，并改进了连接的稳定性").arg(i);
    offer.notes = lines.join(QLatin1Char('\n'));
    offer.mandatory = true;
    offer.upgrade = [&] { ++upgrades; };
    auto dialog = view.openDialog(offer, false);
    ASSERT_TRUE(root.shows(QStringLiteral("upgradeButton")));
    // Positions are measured below, so the opening movement has to be over first.
    scene.settle(400);

    const QRectF window(0, 0, 440, 480);
    for (const char* name : {"updateTitle", "mandatoryLine", "upgradeButton"})
        EXPECT_TRUE(window.contains(sceneRect(*scene.find(QString::fromLatin1(name))))) << name;
    // The body can be scrolled only because the notes are taller than the room left for them.
    EXPECT_TRUE(scene.find(QStringLiteral("fitBody"))->property("interactive").toBool());
    // Lists texts that lie over each other, which is how notes pushed into the title or the
    // buttons would show.
    EXPECT_EQ(test::overlappingTexts(*scene.root()), QStringList());
    scene.click(QStringLiteral("upgradeButton"));
    EXPECT_EQ(upgrades, 1);
    dialog->close();
}

TEST(RootView, WiresTheEngineAndTheConnectionResetsIntoItsContainer) {
    RootView root;
    auto& container = root.shell->container();
    // The engine's first use is the root view's; the update flow disconnects
    // through the connection controller, and sign-out resets the connection.
    EXPECT_TRUE(container.read(connection::vpnEngineProvider));
    EXPECT_TRUE(container.read(update::updateEngineDisconnectProvider));
    // An exact count, so a reset that is missing or registered twice fails here; adding one to the
    // connection means raising this number.
    EXPECT_EQ(container.read(sessionResetHooksProvider)->clearConnectionState.size(), 5u);
}

} // namespace
} // namespace zm::shell
