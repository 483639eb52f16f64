/*
 * Drives the connection settings page through its real QML and model, with the storage and the
 * platform channel replaced. A click or key press reaches the model, which starts a save;
 * GatedStorage holds that save until the test calls finish with success or failure. The tests can
 * thus look at the page during a save as well as after it. Switches and the protocol row show what
 * is stored, not what was just pressed, so a test has to finish a save before it expects a new
 * value on the screen.
 */
#include "core/async/completion.h"
#include "core/async/detached.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/settings/presentation/connection_settings_model.h"
#include "tests/support/page_scene.h"
#include "tests/support/scene_checks.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::settings {
namespace {

using connection::ConnectionPreferences;
using connection::ProtocolPreference;

const QUrl kConnectionSettingsPage(QStringLiteral("qrc:/qt/qml/Zomel/Settings/ConnectionSettingsPage.qml"));

// Stored preferences whose writes wait until the test ends them.
class GatedStorage final : public connection::ConnectionPreferencesStorage {
public:
    // The count goes up before the failure is raised, so a failed read is counted as well.
    Task<ConnectionPreferences> load() override {
        ++loads;
        if (failLoads)
            throw StateError(QStringLiteral("secure store"));
        co_return stored;
    }
    // The value is taken by copy because the coroutine is suspended at the gate while the caller
    // moves on. If the gate ends with an error, co_await throws and stored keeps its old value.
    Task<void> save(ConnectionPreferences value) override {
        ++saves;
        Completion<void> gate;
        // The list gets a copy of the gate that shares its state with the local one: completing
        // the copy in finish wakes the wait below.
        m_pending.push_back(gate);
        co_await gate.wait();
        stored = value;
    }
    void finish(bool ok = true) {
        // The list is emptied before the gates are completed. A save started by code that resumes
        // here lands in the fresh list and waits for the next finish, instead of changing the
        // vector being walked. With nothing pending the call does nothing.
        for (auto& gate : std::exchange(m_pending, {})) {
            if (ok)
                gate.setValue();
            else
                gate.setError(std::make_exception_ptr(StateError(QStringLiteral("write refused"))));
        }
    }

    // What counts as written to the device. Tests compare the page with it and read its initial
    // value instead of assuming defaults.
    ConnectionPreferences stored;
    bool failLoads = false;
    int loads = 0;
    int saves = 0;

private:
    std::vector<Completion<void>> m_pending;
};

// Stands for a host that has no handler: it notes the call as "channel:method" and then fails. The
// co_return after the throw makes the method a coroutine, so the error reaches the caller through
// the Task.
class RecordingChannel final : public PlatformChannel {
public:
    Task<QVariant> invokeMethod(QString channel, QString method) override {
        calls.push_back(channel + QLatin1Char(':') + method);
        throw StateError(QStringLiteral("no handler"));
        co_return QVariant();
    }
    QStringList calls;
};

struct ConnectionScene {
    explicit ConnectionScene(bool failLoads = false) {
        // Set before the harness exists, because showing the page starts the first read and that
        // read must already see the flag.
        storage->failLoads = failLoads;
        harness = std::make_unique<test::PageHarness>(
            std::vector<Override>{connection::connectionPreferencesStoreProvider.overrideWithValue(storage),
                                  platformChannelProvider.overrideWithValue(channel)},
            QSize(440, 1200));
        model = new ConnectionSettingsModel(harness->scope());
        page = harness->showPage(kConnectionSettingsPage, model);
    }

    test::QmlScene& scene() { return harness->scene(); }
    ui::OverlayHost& overlays() { return harness->overlays(); }
    QQuickItem* item(const char* name) { return scene().find(QString::fromLatin1(name)); }
    // The page's controls appear only once the preferences have been read, so tests wait here
    // before they touch one.
    bool shows(const char* name) {
        return scene().waitFor([&] { return item(name) != nullptr; });
    }
    // Needs the item to be on the page already, as it reads the property without a null check.
    bool checked(const char* key) { return item(key)->property("checked").toBool(); }
    void click(const char* name) { scene().click(QString::fromLatin1(name)); }
    // Opens the protocol sheet and lets it slide in.
    void openProtocols() {
        click("select-connection-protocol");
        ASSERT_TRUE(shows("protocol-AUTO"));
        // The sheet's rows exist before the slide has ended. Waiting for it to come to rest makes
        // a following click hit the row where it will stay.
        scene().settle(300);
    }

    std::shared_ptr<GatedStorage> storage = std::make_shared<GatedStorage>();
    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
    std::unique_ptr<test::PageHarness> harness;
    ConnectionSettingsModel* model = nullptr;
    QQuickItem* page = nullptr;
};

TEST(ConnectionSettings, EverySwitchStoresItsValueAndConfirms) {
    struct Case {
        const char* key;
        const char* snack;
        // Filled with pointers to the getters; std::function calls such a pointer on the object it
        // is given, so no lambda is needed for each row.
        std::function<bool(const ConnectionPreferences&)> value;
    };
    const Case cases[] = {
        {"reduce-connection-motion", "动画设置已保存", &ConnectionPreferences::reduceMotion},
        {"automatic-connect", "自动连接已保存", &ConnectionPreferences::autoConnect},
        {"auto-recover", "自动重连已保存", &ConnectionPreferences::autoRecover},
        {"leak-protect", "断网保护已保存", &ConnectionPreferences::leakProtect},
    };
    ConnectionScene s;
    ASSERT_TRUE(s.shows("automatic-connect"));
    EXPECT_TRUE(s.scene().showsText(QStringLiteral("自动选择")));
    EXPECT_TRUE(s.scene().richTextItems().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Taken from the storage, so the loop works for switches that start on as well as for
        // those that start off.
        const bool before = c.value(s.storage->stored);
        EXPECT_EQ(s.checked(c.key), before);
        s.click(c.key);
        // The click must already have started the save, as finish only completes saves that are
        // waiting at this moment.
        s.storage->finish();
        ASSERT_TRUE(s.scene().waitFor([&] { return s.checked(c.key) != before; }));
        EXPECT_EQ(c.value(s.storage->stored), !before);
        EXPECT_EQ(s.overlays().snackText(), QString::fromUtf8(c.snack));
        // Lets the notice expire, so the next round cannot mistake the old one for its own.
        s.harness->clock().advance(std::chrono::seconds(4));
    }
    EXPECT_EQ(s.storage->saves, 4);

    // The two unfinished switches never change and never store.
    for (const char* key : {"split-tunnel-unavailable", "bypass-mainland-unavailable"}) {
        EXPECT_FALSE(s.item(key)->isEnabled()) << key;
        s.click(key);
        EXPECT_FALSE(s.checked(key)) << key;
    }
    // Still the four saves of the loop above, one for each working switch.
    EXPECT_EQ(s.storage->saves, 4);
}

TEST(ConnectionSettings, OneSaveAtATimeAndAFailedOneSnapsBackWithTheErrorLine) {
    ConnectionScene s;
    ASSERT_TRUE(s.shows("automatic-connect"));
    s.click("automatic-connect");
    EXPECT_EQ(s.storage->saves, 1);
    EXPECT_TRUE(s.model->saving());
    EXPECT_TRUE(s.shows("savingLine"));
    EXPECT_TRUE(s.scene().showsText(QStringLiteral("正在保存…")));
    EXPECT_FALSE(s.checked("automatic-connect")); // the stored value until it is stored
    EXPECT_FALSE(s.item("select-connection-protocol")->property("tappable").toBool());

    // A second change while the first saves: no call, no snack.
    s.click("leak-protect");
    // These two calls go straight to the model, past the locked controls, so the model itself must
    // turn them down while it is saving.
    s.model->setAutoRecover(false);
    s.model->chooseProtocol();
    EXPECT_EQ(s.storage->saves, 1);
    // An empty list also shows that chooseProtocol did not open its sheet.
    EXPECT_TRUE(s.overlays().entries().isEmpty());

    // The refused write leaves stored untouched. The switch was never moved ahead of the storage,
    // so it simply stays off.
    s.storage->finish(false);
    ASSERT_TRUE(s.scene().waitFor([&] { return !s.model->saving(); }));
    EXPECT_EQ(s.model->error(), ConnectionSettingsModel::kSaveFailed);
    EXPECT_TRUE(s.shows("errorLine"));
    EXPECT_FALSE(s.checked("automatic-connect"));
    EXPECT_FALSE(s.overlays().snackShown());
    EXPECT_FALSE(s.storage->stored.autoConnect());

    // The next save clears the line when it starts.
    s.click("automatic-connect");
    // Checked before finish, so the line has to go when the new save starts and not when it
    // succeeds.
    EXPECT_TRUE(s.model->error().isEmpty());
    EXPECT_FALSE(s.item("errorLine"));
    s.storage->finish();
    ASSERT_TRUE(s.scene().waitFor([&] { return s.checked("automatic-connect"); }));
    EXPECT_EQ(s.overlays().snackText(), "自动连接已保存");
}

TEST(ConnectionSettings, TheProtocolSheetStoresOnlyANewChoice) {
    ConnectionScene s;
    ASSERT_TRUE(s.shows("select-connection-protocol"));
    s.openProtocols();
    EXPECT_TRUE(s.scene().showsText(QStringLiteral("选择协议偏好")));
    const std::pair<const char*, const char*> rows[] = {
        {"protocol-AUTO", "优先使用当前设备能连上的线路"},
        {"protocol-VLESS_REALITY", "Reality：把流量伪装成访问普通网站，适合限制较严的网络"},
        {"protocol-TROJAN", "Trojan：伪装成普通网页访问"},
        {"protocol-SS2022", "Shadowsocks 2022：轻量代理"},
        {"protocol-WIREGUARD", "WireGuard：自建节点用的加密隧道"},
    };
    for (const auto& [key, subtitle] : rows) {
        EXPECT_TRUE(s.item(key)) << key;
        EXPECT_TRUE(s.scene().showsText(QString::fromUtf8(subtitle))) << key;
    }
    // Exactly one row may carry the mark, the one for the stored choice.
    EXPECT_EQ(s.scene().findAll(QStringLiteral("selectedMark")).size(), 1);

    // The current one closes the sheet and stores nothing.
    s.click("protocol-AUTO");
    EXPECT_TRUE(s.scene().waitFor([&] { return s.overlays().entries().isEmpty(); }));
    // Picking the value that is already stored ends the choice without a write, so the counts
    // below start from zero.
    EXPECT_EQ(s.storage->saves, 0);

    // A refused write leaves the row on the stored value.
    s.openProtocols();
    s.click("protocol-TROJAN");
    EXPECT_EQ(s.storage->saves, 1);
    s.storage->finish(false);
    ASSERT_TRUE(s.shows("errorLine"));
    EXPECT_EQ(s.item("select-connection-protocol")->property("subtitle").toString(), "自动选择");

    // The same choice is made again after the refusal. It must lead to a second write, because
    // Trojan was never stored and so still counts as new.
    s.openProtocols();
    s.click("protocol-TROJAN");
    EXPECT_EQ(s.storage->saves, 2);
    s.storage->finish();
    ASSERT_TRUE(s.scene().waitFor(
        [&] { return s.item("select-connection-protocol")->property("subtitle").toString() == "Trojan"; }));
    EXPECT_EQ(s.storage->stored.protocol(), ProtocolPreference::trojan);
    EXPECT_EQ(s.overlays().snackText(), "已保存。真正连接时会按这个偏好。");

    // Dismissed: nothing.
    s.openProtocols();
    // Closing the sheet without a choice must leave the count at 2: one refused write and one that
    // went through.
    s.overlays().top()->dismiss();
    s.scene().settle();
    EXPECT_EQ(s.storage->saves, 2);
}

TEST(ConnectionSettings, TheGuidanceButtonCallsTheHostAndIgnoresItsFailure) {
    ConnectionScene s;
    ASSERT_TRUE(s.shows("kill-switch-guidance"));
    // This save is left open on purpose, so the guidance row is pressed while the switches and the
    // protocol row are locked.
    s.click("automatic-connect"); // the guidance row stays active while saving
    s.click("kill-switch-guidance");
    ASSERT_TRUE(s.shows("open-vpn-settings"));
    s.scene().settle(300);
    EXPECT_TRUE(s.scene().showsText(QStringLiteral("断网保护")));
    s.click("open-vpn-settings");
    EXPECT_EQ(s.channel->calls, QStringList{"zomel/vpn:openVpnSettings"});
    // The recorded call failed, and the user sees nothing of it: the sheet stays and no notice
    // appears.
    EXPECT_EQ(s.overlays().entries().size(), 1); // the sheet stays open
    EXPECT_FALSE(s.overlays().snackShown());
    s.storage->finish();
}

// In a window 480 high the sheet stays inside it: its text scrolls and its
// button stays in view below the text, pressable without scrolling.
TEST(ConnectionSettings, TheGuidanceSheetKeepsItsButtonInViewInAShortWindow) {
    ConnectionScene s;
    s.click("kill-switch-guidance");
    ASSERT_TRUE(s.shows("open-vpn-settings"));
    // The window shrinks while the sheet is open, so the sheet has to adapt its layout and not
    // just open at the right size.
    s.scene().resize(QSize(440, 480));
    const QRectF window(0, 0, 440, 480);
    const QRectF frame = s.scene().restingRect(*s.item("sheetFrame"));
    EXPECT_TRUE(window.contains(frame)) << frame.top() << " " << frame.bottom();
    const QRectF button = test::sceneRect(*s.item("open-vpn-settings"));
    EXPECT_TRUE(frame.contains(button)) << button.top() << " " << button.bottom();
    // Keeps at least 20 units free under the button: if the frame ends at 480, the button may
    // reach 460 at most.
    EXPECT_LE(button.bottom(), frame.bottom() - 20);
    QQuickItem* body = s.item("fitBody"); // the text's own scrolling part
    ASSERT_TRUE(body);
    // The text must be scrollable at this height, and the next check makes it end above the
    // button, so neither covers the other.
    EXPECT_TRUE(body->property("interactive").toBool());
    EXPECT_LE(test::sceneRect(*body).bottom(), button.top());
    s.click("open-vpn-settings");
    EXPECT_EQ(s.channel->calls, QStringList{"zomel/vpn:openVpnSettings"});
    s.storage->finish();
}

// The rows that are not switches are reached by Tab, show their focus ring,
// and Enter and Space press them as a click does.
TEST(ConnectionSettings, TheKeyboardPressesTheGuidanceRowAndAProtocolOption) {
    struct Case {
        const char* control;
        Qt::Key key;
    };
    const Case guidance[] = {{"kill-switch-guidance", Qt::Key_Return},
                             {"kill-switch-guidance", Qt::Key_Space}};
    for (const Case& c : guidance) {
        SCOPED_TRACE(c.key == Qt::Key_Space ? "Space" : "Enter");
        // Each key gets a fresh scene, because the sheet opened by the first one would still cover
        // the row for the second.
        ConnectionScene s;
        ASSERT_TRUE(s.shows("kill-switch-guidance"));
        ASSERT_TRUE(test::tabTo(s.scene(), QString::fromLatin1(c.control)));
        EXPECT_TRUE(test::focusRing(s.scene()));
        s.scene().pressKey(c.key);
        EXPECT_TRUE(s.shows("open-vpn-settings"));
    }

    // Each entry has to differ from the choice stored before it, since picking the current one
    // writes nothing: automatic to Trojan, then Trojan to WireGuard.
    const Case options[] = {{"protocol-TROJAN", Qt::Key_Return}, {"protocol-WIREGUARD", Qt::Key_Space}};
    ConnectionScene s;
    int saves = 0;
    for (const Case& c : options) {
        SCOPED_TRACE(c.control);
        s.openProtocols();
        ASSERT_TRUE(test::tabTo(s.scene(), QString::fromLatin1(c.control)));
        EXPECT_TRUE(test::focusRing(s.scene()));
        s.scene().pressKey(c.key);
        // The counter is raised in the comparison itself, so one save is expected after the first
        // key and two after the second.
        EXPECT_EQ(s.storage->saves, ++saves);
        s.storage->finish();
        // The protocol row cannot be pressed during a save, so the next round may start only when
        // the sheet is closed and the row takes presses again.
        ASSERT_TRUE(s.scene().waitFor([&] {
            return s.overlays().entries().isEmpty() &&
                   s.item("select-connection-protocol")->property("tappable").toBool();
        }));
    }
}

TEST(ConnectionSettings, AFailedReadOffersToReadAgain) {
    ConnectionScene s(true);
    ASSERT_TRUE(s.shows("preferencesError"));
    EXPECT_TRUE(s.scene().showsText(QStringLiteral("暂时无法读取本机设置，请重试")));
    EXPECT_FALSE(s.item("automatic-connect"));
    // The storage is repaired before the retry. The second read then succeeds, which makes two
    // reads in all, and the switches take the place of the error.
    s.storage->failLoads = false;
    s.click("reloadPreferences");
    EXPECT_TRUE(s.shows("automatic-connect"));
    EXPECT_EQ(s.storage->loads, 2);
}

TEST(ConnectionSettings, ASaveOutlivingItsScreenShowsNothing) {
    test::PageHarness harness;
    auto* model = new ConnectionSettingsModel(harness.scope());
    Completion<void> gate;
    // The save runs detached, so no Task held by the test keeps it tied to the model. The inner
    // lambda takes the gate as a parameter, which places a copy in the coroutine's own frame where
    // it does not depend on the outer lambda's capture.
    startDetached(model->save(
        [gate]() -> Task<void> { return [](Completion<void> g) -> Task<void> { co_await g.wait(); }(gate); },
        QStringLiteral("已保存")));
    EXPECT_TRUE(model->saving());
    // The model goes while its save still waits. Completing the gate then resumes that save, which
    // must neither use the deleted model nor show the success notice.
    delete model;
    gate.setValue();
    EXPECT_FALSE(harness.overlays().snackShown());
}

} // namespace
} // namespace zm::settings
