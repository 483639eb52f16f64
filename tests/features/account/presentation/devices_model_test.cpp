/*
 * Steps DevicesModel through a removal without a page: confirmation, user verification, delete
 * request, then a fresh fetch of the summary and the list. HeldApi and HeldLocalAuth park the
 * model's coroutine until the test ends the stage, so the state between stages can be checked. A
 * test calls confirmRemoval() first, then ends the verification, and after a positive answer ends
 * the request. The fixture counts how often the two providers are built, which is how a reload is
 * noticed.
 */
#include "core/async/virtual_clock.h"
#include "core/security/local_auth/local_authenticator.h"
#include "core/state/qml/qml_value.h"
#include "core/views/refresh_action.h"
#include "features/account/data/account_providers.h"
#include "features/account/presentation/devices_model.h"
#include "features/session/state/session_controller.h"
#include "tests/support/fake_ui.h"

#include <gtest/gtest.h>

namespace zm::account {
namespace {

// The service's calls of the account API, each held until the test ends it.
class HeldApi final : public data::ApiCalls {
public:
    // The request is recorded before the wait, so a test sees it while it is still pending. The
    // local copy shares its state with m_running and keeps the wait valid after succeed() or
    // fail() has emptied the member. One call may be pending at a time, because a second would
    // replace the Completion through which the first is ended.
    Task<json::Json> call(QString method, QString path, data::CallOptions) override {
        calls.push_back(method + QLatin1Char(' ') + path);
        m_running = Completion<void>();
        auto done = m_running;
        co_await done.wait();
        co_return json::Json::object();
    }
    Task<data::ConditionalData> getIfChanged(QString, std::optional<QString>) override {
        co_return data::ConditionalData{json::Json::object(), std::nullopt};
    }
    qint64 clockOffset() const override { return 0; }
    // The member is emptied before the value is set. The waiting coroutine resumes inside
    // setValue() and may start another call, whose new Completion must not be overwritten
    // afterwards.
    void succeed() { std::exchange(m_running, {}).setValue(); }
    void fail() {
        std::exchange(m_running, {}).setError(std::make_exception_ptr(std::runtime_error("refused")));
    }
    // The pointer is built on an empty owner, so it refers to this object without owning it and
    // deletes nothing. The fixture's member must therefore outlive the container that uses the
    // source.
    data::ApiSource source() {
        return [this] { return std::shared_ptr<data::ApiCalls>(std::shared_ptr<void>(), this); };
    }
    QStringList calls;

private:
    Completion<void> m_running;
};

// The operating system's user verification, answered by the test.
class HeldLocalAuth final : public LocalAuthenticator {
public:
    Task<bool> authenticate(LocalAuthRequest) override {
        ++asked;
        m_answer = Completion<bool>();
        auto answer = m_answer;
        co_return co_await answer.wait();
    }
    void answer(bool verified) { std::exchange(m_answer, {}).setValue(verified); }
    // An error stands for a verification that could not be carried out, while answer(false) is one
    // that was carried out and refused. The model has a separate text for each.
    void fail() {
        std::exchange(m_answer, {}).setError(std::make_exception_ptr(std::runtime_error("no lock")));
    }
    int asked = 0;

private:
    Completion<bool> m_answer;
};

// The first two texts state that the device was not removed, as no request has been sent by then.
// The third cannot promise that, because the delete may have taken effect, so it asks the user to
// refresh the list and check.
const QString kVerifyRefused = QStringLiteral("身份验证未完成，设备未移除。");
const QString kVerifyImpossible =
    QStringLiteral("无法进行身份验证，请确认已设置设备锁屏密码后重试。设备未移除。");
const QString kRemoveFailed = QStringLiteral("暂时无法完成操作，请刷新设备列表核实后重试。");

// The order of the members matters. The overrides use the api, the counters and the list through
// this, so those stand before the container, and the model comes last so that it is destroyed
// before the container, navigator and overlays it points to.
struct DevicesTest : ::testing::Test {
    VirtualClock clock;
    HeldApi api;
    std::shared_ptr<HeldLocalAuth> localAuth = std::make_shared<HeldLocalAuth>();
    DeviceList list = DeviceList::fromJson(json::Json{
        {"devices", json::Json::array(
                        {json::Json{{"id", "here"}, {"display_name", "This PC"}, {"is_current", true}},
                         json::Json{{"id", "phone"}, {"display_name", "Pixel"}, {"platform", "ANDROID"}}})},
        {"device_limit", 0}});
    int listBuilds = 0;
    int meBuilds = 0;
    bool listFails = false;
    ProviderContainer container{
        {accountApiProvider.overrideWith([this](Ref&) { return std::make_shared<AccountApi>(api.source()); }),
         deviceRemovalAuthProvider.overrideWith(
             [this](Ref&) { return std::make_shared<DeviceRemovalAuthenticator>(localAuth); }),
         devicesProvider.overrideWith([this](Ref&) -> Task<DeviceList> {
             // Counted before the possible throw, so a failed fetch counts as a build too. The
             // flag is read on each build, which lets a test make just the reload after a removal
             // fail.
             ++listBuilds;
             if (listFails)
                 throw std::runtime_error("offline");
             co_return list;
         }),
         meProvider.overrideWith([this](Ref&) -> Task<json::Json> {
             ++meBuilds;
             co_return json::Json::object();
         })}};
    test::FakeNavigator navigator;
    ui::OverlayHost overlays{clock};
    // Another screen that keeps the summary and the list watched (the
    // settings screen under this one).
    QObject watcher;
    QmlAsyncValue* meWatch = bindAsync(
        container, meProvider, [](const json::Json&) { return QVariant(); }, &watcher);
    QmlAsyncValue* listWatch = bindAsync(
        container, devicesProvider, [](const DeviceList&) { return QVariant(); }, &watcher);
    // Held by pointer so that a test can destroy the model in the middle of a removal, as closing
    // the screen does, and then create another on the same container.
    std::unique_ptr<DevicesModel> model =
        std::make_unique<DevicesModel>(ui::PageScope{&container, &navigator, &overlays});

    QVariantMap view() { return qobject_cast<QmlAsyncValue*>(model->devices())->value().toMap(); }
    // Brings a removal up to the pending verification: remove() opens one dialog, and closing it
    // with true makes the model ask HeldLocalAuth before this returns. A failed ASSERT leaves this
    // helper only, and the calling test goes on.
    void confirmRemoval(const QString& id = QStringLiteral("phone")) {
        model->remove(id);
        ASSERT_EQ(overlays.entries().size(), 1);
        overlays.top()->close(true);
    }
};

TEST_F(DevicesTest, TheListShowsCountCurrentDeviceAndMissingTimes) {
    // A limit of 0 is shown as it stands, giving "2 / 0" for the two devices.
    EXPECT_EQ(view().value("count").toString(), QStringLiteral("2 / 0"));
    const auto devices = view().value("devices").toList();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_TRUE(devices[0].toMap().value("current").toBool());
    EXPECT_EQ(devices[1].toMap().value("lastSeen").toString(), QStringLiteral("最近活跃 · 暂无记录"));
    EXPECT_EQ(devices[1].toMap().value("created").toString(), QStringLiteral("登录时间 · 暂无记录"));
}

TEST_F(DevicesTest, TheCurrentDeviceAndACancelledConfirmationDoNothing) {
    model->remove(QStringLiteral("here"));
    EXPECT_TRUE(overlays.entries().isEmpty());
    // Covers both ways of not confirming: an explicit false, and an invalid QVariant that carries
    // no answer. Neither may count as consent.
    for (const QVariant& answer : {QVariant(false), QVariant()}) {
        model->remove(QStringLiteral("phone"));
        ASSERT_EQ(overlays.entries().size(), 1);
        EXPECT_EQ(overlays.top()->properties().value("message").toString(),
                  QStringLiteral("「Pixel」将退出当前账户。再次登录需要账户密钥。"));
        overlays.top()->close(answer);
        clock.advance(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(localAuth->asked, 0);
    EXPECT_TRUE(api.calls.isEmpty());
    EXPECT_FALSE(model->removing());
}

TEST_F(DevicesTest, ARemovalVerifiesRemovesReloadsAndBlocksTheRest) {
    confirmRemoval();
    EXPECT_EQ(model->removingId(), QStringLiteral("phone"));
    EXPECT_EQ(localAuth->asked, 1);
    // Blocked while it runs: another removal, the refresh and the pull.
    const int builds = listBuilds;
    model->remove(QStringLiteral("phone"));
    model->reload();
    qobject_cast<RefreshAction*>(model->refresh())->start();
    EXPECT_EQ(overlays.entries().size(), 0);
    EXPECT_EQ(listBuilds, builds);

    // Each stage continues inside the call that ends the one before it, so its effects can be
    // checked on the next line without running an event loop.
    localAuth->answer(true);
    EXPECT_EQ(api.calls, QStringList{"DELETE /v1/devices/phone"});
    // Taken while the delete is still pending, so an increase can be put down to its success. The
    // checks ask for growth and not for an exact number of builds.
    const int me = meBuilds;
    api.succeed();
    EXPECT_GT(meBuilds, me);
    EXPECT_GT(listBuilds, builds);
    EXPECT_EQ(overlays.snackText(), QStringLiteral("设备已移除"));
    EXPECT_FALSE(model->removing());
    EXPECT_EQ(model->error(), QString());
}

TEST_F(DevicesTest, EachStageFailsWithItsOwnText) {
    // run takes over with the verification pending and drives the removal to its failure, and
    // deletes is the number of requests made by then. A refused or impossible verification gives
    // 0, and a failed delete or reload gives 1.
    struct Case {
        std::function<void(DevicesTest&)> run;
        QString shown;
        int deletes;
    } cases[] = {
        {[](DevicesTest& t) { t.localAuth->answer(false); }, kVerifyRefused, 0},
        {[](DevicesTest& t) { t.localAuth->fail(); }, kVerifyImpossible, 0},
        {[](DevicesTest& t) {
             t.localAuth->answer(true);
             t.api.fail();
         },
         kRemoveFailed, 1},
        {[](DevicesTest& t) {
             t.localAuth->answer(true);
             t.listFails = true; // removed, but the list does not come back
             t.api.succeed();
         },
         kRemoveFailed, 1},
    };
    for (const auto& c : cases) {
        // The cases share one fixture, so the recorded calls and the failure flag are cleared
        // before each. Without that, the fourth case would count the third one's request and find
        // 2 instead of 1.
        api.calls.clear();
        listFails = false;
        confirmRemoval();
        // From the second case on, this shows that starting a removal clears the error left by the
        // one before.
        EXPECT_EQ(model->error(), QString());
        c.run(*this);
        EXPECT_EQ(model->error(), c.shown);
        EXPECT_EQ(api.calls.size(), c.deletes);
        EXPECT_FALSE(model->removing());
        EXPECT_FALSE(overlays.snackShown());
        clock.advance(std::chrono::milliseconds(1));
    }
}

TEST_F(DevicesTest, ClosingTheScreenDuringARemoval) {
    // During the verification: nothing is sent.
    confirmRemoval();
    model.reset();
    // The answer is positive, so the absence of a request comes from the closed screen and not
    // from a refusal.
    localAuth->answer(true);
    EXPECT_TRUE(api.calls.isEmpty());

    // During the removal: the summary and the list are still fetched again,
    // so the count is right wherever it shows; no snack.
    model = std::make_unique<DevicesModel>(ui::PageScope{&container, &navigator, &overlays});
    confirmRemoval();
    localAuth->answer(true);
    model.reset();
    // Counted after the model is gone, so a build caused by closing it cannot pass for the reload.
    // The fixture's watchers still use both providers, which is why they are built again with no
    // devices screen open.
    const int me = meBuilds;
    const int builds = listBuilds;
    api.succeed();
    EXPECT_GT(meBuilds, me);
    EXPECT_GT(listBuilds, builds);
    EXPECT_FALSE(overlays.snackShown());
}

} // namespace
} // namespace zm::account
