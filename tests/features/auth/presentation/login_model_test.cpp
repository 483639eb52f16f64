/*
 * Tests the sign-in model without a screen, with the sign-in double, overlays, navigator,
 * clipboard and log of the shared fixture around it. Submitting a valid form leaves a call held in
 * the double; the test then ends it and checks the model straight away, with no waiting in
 * between. A device limit lengthens the path: the model waits for the sheet in the overlays and
 * then for a replacement call. The double ends its oldest call first, so a call left running would
 * take the answer meant for the next one.
 */
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/presentation/login_model.h"
#include "tests/features/auth/presentation/auth_fixture.h"

#include <gtest/gtest.h>

namespace zm::auth {
namespace {

using test::kValidAddress;

// AuthFixture is a base class, so the scope exists before the model is built and outlives it when
// the test ends.
struct LoginTest : ::testing::Test, test::AuthFixture {
    // Held by pointer so that a test can destroy the model at a chosen moment, which stands for
    // closing the screen.
    std::unique_ptr<LoginModel> model = std::make_unique<LoginModel>(scope());

    void fill(const QString& address, const QString& password) {
        model->setAddress(address);
        model->setPassword(password);
    }
    // Fills in a valid form and submits it; the sign-in call is left running.
    void submitValid(const QString& password = QStringLiteral("secret-pass-1")) {
        fill(kValidAddress, password);
        model->submit();
        // A fatal check needs a function returning void, and it leaves this helper, not the test
        // that called it.
        ASSERT_TRUE(signIn->running());
    }
    static json::Json device(const char* id, const char* name) {
        return json::Json{{"id", id}, {"display_name", name}, {"last_seen_at", "2026-05-01T08:00:00Z"}};
    }
    // The stated maximum stays 2 whatever the length of the list, so zero devices gives a limit
    // error with nothing to choose from. The ids differ for the first two devices; further ones
    // would repeat dev-2.
    DeviceLimitReached limit(QString ticket = QStringLiteral("ticket-1"), int devices = 2) {
        std::vector<json::Json> list;
        for (int i = 0; i < devices; ++i)
            list.push_back(device(i == 0 ? "dev-1" : "dev-2", i == 0 ? "Office PC" : "Laptop"));
        return DeviceLimitReached(ticket, list, 2);
    }
};

// The address is checked first: with both fields empty only its error shows, and the missing
// password is not mentioned.
TEST_F(LoginTest, LocalChecksGateTheAttemptAndOnlyTheAddressIsTrimmed) {
    const QString addressMissing = QStringLiteral("请填写你的 USDT（TRC20）地址");
    struct Case {
        QString address;
        QString password;
        QString addressError;
        QString passwordError;
    } cases[] = {
        {"", "", addressMissing, ""},
        {"", "secret-pass-1", addressMissing, ""},
        {kValidAddress, "", "", "请输入密码"},
        {"0x12", "", "这是以太坊格式的地址，请填写 T 开头的 TRC20 地址", ""},
    };
    // One model runs through all the cases, so each submit must also clear what the one before
    // left. The third case expects no address error right after two that set it, and the fourth no
    // password error after the third.
    for (const auto& c : cases) {
        fill(c.address, c.password);
        model->submit();
        EXPECT_EQ(model->addressError(), c.addressError) << c.address.toStdString();
        EXPECT_EQ(model->passwordError(), c.passwordError) << c.address.toStdString();
        EXPECT_FALSE(model->busy());
    }
    EXPECT_TRUE(signIn->calls.empty());

    // The spaces around the address are dropped, but those around the password may belong to it
    // and have to reach the service.
    fill(QStringLiteral("  ") + kValidAddress + QStringLiteral(" "), QStringLiteral(" secret pass 1 "));
    model->submit();
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(model->addressError(), QString());
    ASSERT_EQ(signIn->calls.size(), 1u);
    EXPECT_EQ(signIn->calls[0].first, kValidAddress);
    EXPECT_EQ(signIn->calls[0].second, QStringLiteral(" secret pass 1 "));

    signIn->succeed();
    // Compares the whole history, so a second navigation would fail the test as well.
    EXPECT_EQ(wentTo(), QStringList{"go /home"});
    EXPECT_FALSE(model->busy());
}

// Three service codes get the app's own wording, while 40901 shows the message that came with it.
// The failures that are not an ApiException get a general text and a line in the log.
TEST_F(LoginTest, EveryFailureShowsUnderThePasswordAndClearsBusy) {
    struct Case {
        std::function<void(test::FakeSignIn&)> fail;
        QString shown;
        QString logged; // the log's label line, or empty when nothing is logged
    } cases[] = {
        {[](auto& s) { s.fail(ApiException(40113, "wrong")); }, "地址或密码错误", ""},
        {[](auto& s) { s.fail(ApiException(40305, "disabled")); }, "账户已停用，请联系客服", ""},
        {[](auto& s) { s.fail(ApiException(42901, "slow down")); }, "尝试次数过多，请稍后再试", ""},
        {[](auto& s) { s.fail(ApiException(40901, "正在登录，请稍候")); }, "正在登录，请稍候", ""},
        {[](auto& s) { s.fail(TransportError(TransportError::Kind::Refused, "no route")); },
         "网络不可用，请稍后再试", "login TransportError"},
        {[](auto& s) { s.fail(StateError("no base address")); },
         "客户端配置有误，暂时无法连接服务器。详情已写入本机日志。", "login StateError"},
        {[](auto& s) { s.fail(std::runtime_error("odd")); }, "出现问题，详情已写入本机日志。", "login "},
    };
    const QString password = QStringLiteral("hunter2-Secret");
    for (const auto& c : cases) {
        // The same model is used again for each case, which works because the failure before it
        // ended the running call and cleared busy.
        submitValid(password);
        c.fail(*signIn);
        EXPECT_EQ(model->passwordError(), c.shown);
        EXPECT_FALSE(model->busy());
        // The typed values stay for another try.
        EXPECT_EQ(model->address(), kValidAddress);
        EXPECT_EQ(model->password(), password);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(logText().contains(c.logged)) << c.shown.toStdString();
        }
    }
    EXPECT_TRUE(navigator.steps.empty());
    // Answers from the service are ordinary outcomes and stay out of the log. Checked after the
    // loop, this covers all the cases at once.
    EXPECT_FALSE(logText().contains(QStringLiteral("ApiException")));
    // The typed password must not reach the log by way of any of these failures.
    EXPECT_FALSE(logText().contains(password));
}

TEST_F(LoginTest, EnterWhileBusyStartsNoSecondAttempt) {
    submitValid();
    // The first call is still held, so the model is busy and this submit must return without
    // recording another.
    model->submit();
    EXPECT_EQ(signIn->calls.size(), 1u);
    EXPECT_EQ(model->passwordError(), QString());
    EXPECT_TRUE(model->busy());
    signIn->fail(ApiException(40113, "wrong"));
    EXPECT_FALSE(model->busy());
    // Nothing is typed again: the values kept after the failure are enough for a second attempt.
    model->submit();
    EXPECT_EQ(signIn->calls.size(), 2u);
}

TEST_F(LoginTest, DeviceLimitOpensTheSheetAndReplacesTheChosenDevice) {
    submitValid();
    signIn->fail(limit());
    // The sheet is open by the time fail() returns, so no waiting is needed here.
    ASSERT_EQ(overlays.entries().size(), 1);
    auto* sheet = overlays.top();
    EXPECT_EQ(sheet->properties().value("title").toString(), QStringLiteral("设备数量已达上限（最多 2 台）"));
    EXPECT_EQ(sheet->properties().value("devices").toList().size(), 2);
    EXPECT_TRUE(model->busy()); // while the sheet is open

    // Closing the sheet with an id resumes the model, which at once sends the replacement with the
    // ticket from the error and the chosen id.
    sheet->close(QStringLiteral("dev-2"));
    ASSERT_EQ(signIn->calls.size(), 2u);
    EXPECT_EQ(signIn->calls[1].operation, QStringLiteral("replace"));
    EXPECT_EQ(signIn->calls[1].first, QStringLiteral("ticket-1"));
    EXPECT_EQ(signIn->calls[1].second, QStringLiteral("dev-2"));
    // Busy spans all three waits, for the sign-in, the sheet and the replacement, and ends only
    // with the last.
    EXPECT_TRUE(model->busy());
    signIn->succeed();
    EXPECT_EQ(wentTo(), QStringList{"go /home"});
    EXPECT_FALSE(model->busy());
}

TEST_F(LoginTest, AnUnresolvedDeviceLimitShowsItsMessage) {
    // All the cases below expect this one text, so it must not depend on the ticket or on how many
    // devices were listed.
    const QString message = limit().message();
    struct Case {
        const char* name;
        DeviceLimitReached answer;
        std::function<void(ui::OverlayHost&)> onSheet; // null: no sheet may open
    } cases[] = {
        {"no ticket", limit(QString()), nullptr},
        {"no devices", limit(QStringLiteral("ticket-1"), 0), nullptr},
        {"dismissed", limit(), [](ui::OverlayHost& o) { EXPECT_TRUE(o.top()->dismiss()); }},
        {"a device without id", limit(), [](ui::OverlayHost& o) { o.top()->close(QString()); }},
    };
    for (const auto& c : cases) {
        submitValid();
        signIn->fail(c.answer);
        if (c.onSheet) {
            ASSERT_EQ(overlays.entries().size(), 1) << c.name;
            // Dismissing the sheet and closing it with an empty id both count as choosing nothing.
            c.onSheet(overlays);
        }
        EXPECT_TRUE(overlays.entries().isEmpty()) << c.name;
        EXPECT_EQ(model->passwordError(), message) << c.name;
        EXPECT_FALSE(model->busy()) << c.name;
        // The calls pile up over the cases, so the last one is looked at instead of the count. It
        // must still be the sign-in, which means no replacement was sent.
        EXPECT_EQ(signIn->calls.back().operation, QStringLiteral("login")) << c.name;
    }
}

TEST_F(LoginTest, AFailedReplacementShowsWhyAndIsLoggedWhenUnexpected) {
    submitValid();
    signIn->fail(limit());
    // This starts the replacement before it returns, so the next fail() ends the replacement and
    // not the sign-in.
    overlays.top()->close(QStringLiteral("dev-1"));
    signIn->fail(ApiException(40403, "设备不存在"));
    EXPECT_EQ(model->passwordError(), QStringLiteral("设备不存在"));
    EXPECT_FALSE(model->busy());

    // Address and password are still in the model after the failed replacement, so the second
    // attempt needs no filling in.
    model->submit();
    signIn->fail(limit());
    overlays.top()->close(QStringLiteral("dev-1"));
    signIn->fail(TransportError(TransportError::Kind::ReceiveTimeout, "no answer"));
    EXPECT_EQ(model->passwordError(), QStringLiteral("网络不可用，请稍后再试"));
    EXPECT_FALSE(model->busy());
    // The label login.replace tells a failure at this stage from one of the sign-in call, which is
    // logged as login.
    EXPECT_TRUE(logText().contains(QStringLiteral("login.replace TransportError")));
    EXPECT_TRUE(navigator.steps.empty());
}

TEST_F(LoginTest, ClosingTheScreenDuringAnyWaitLeavesEverythingAlone) {
    // Closed while signing in: no sheet, no navigation.
    submitValid();
    // The held call belongs to the double and outlives the model. Ending it afterwards resumes the
    // work with its model gone, and that must do nothing further.
    model.reset();
    signIn->fail(limit());
    EXPECT_TRUE(overlays.entries().isEmpty());

    // Closed while the sheet is open, then a device is chosen.
    model = std::make_unique<LoginModel>(scope());
    submitValid();
    signIn->fail(limit());
    model.reset();
    // The sheet is still in the overlays after the model has gone, so a choice can still be made;
    // it must not send a replacement.
    overlays.top()->close(QStringLiteral("dev-1"));
    EXPECT_EQ(signIn->calls.back().operation, QStringLiteral("login"));

    // Closed while replacing, for each outcome.
    for (int outcome = 0; outcome < 3; ++outcome) {
        // A new model for each outcome, closed only once the replacement is running. That the late
        // answer passes quietly is the point; the shared checks stand at the end.
        model = std::make_unique<LoginModel>(scope());
        submitValid();
        signIn->fail(limit());
        overlays.top()->close(QStringLiteral("dev-1"));
        model.reset();
        if (outcome == 0)
            signIn->succeed();
        else if (outcome == 1)
            signIn->fail(ApiException(40403, "gone"));
        else
            signIn->fail(std::runtime_error("odd"));
    }
    // And closed while the sign-in fails or succeeds.
    for (int outcome = 0; outcome < 2; ++outcome) {
        model = std::make_unique<LoginModel>(scope());
        submitValid();
        model.reset();
        if (outcome == 0)
            signIn->succeed();
        else
            signIn->fail(ApiException(40113, "wrong"));
    }
    // The steps add up over all the rounds, so one check at the end covers every closing above.
    EXPECT_TRUE(navigator.steps.empty());
    EXPECT_FALSE(signIn->running());
}

TEST_F(LoginTest, PasteForgotPasswordAndRegistrationLinks) {
    // The second argument is what a route hands over. The fixture's own model was built without it
    // and starts with an empty address.
    LoginModel handed(scope(), QVariant(QStringLiteral("Tprefilled")));
    EXPECT_EQ(handed.address(), QStringLiteral("Tprefilled"));
    EXPECT_EQ(model->address(), QString());

    model->setAddress(QStringLiteral("typed"));
    // An empty or blank clipboard must not wipe out what was typed.
    for (const char* blank : {"", "  \n"}) {
        clipboard->held = QString::fromLatin1(blank);
        model->paste();
        EXPECT_EQ(model->address(), QStringLiteral("typed"));
    }
    clipboard->held = QStringLiteral(" ") + kValidAddress + QStringLiteral("\n");
    model->paste();
    EXPECT_EQ(model->address(), kValidAddress);

    model->setAddress(QStringLiteral("  "));
    model->forgotPassword();
    model->setAddress(QStringLiteral(" Tabc "));
    model->forgotPassword();
    ASSERT_EQ(navigator.steps.size(), 2u);
    EXPECT_EQ(navigator.steps[0].location, QStringLiteral("/onboarding/reset"));
    // A blank address is handed over as an empty string, which is not the same as handing over
    // nothing.
    EXPECT_EQ(navigator.steps[0].extra, QVariant(QString()));
    EXPECT_EQ(navigator.steps[1].extra, QVariant(QStringLiteral("Tabc")));

    // Registration takes this page's place: back still leads below it.
    model->toRegistration();
    // The first two entries are the visits to the reset page, so mid(2) leaves the registration
    // steps. An entry is the action, a space and the location, which is why a pop ends in a space.
    EXPECT_EQ(wentTo().mid(2), (QStringList{"pop ", "push /onboarding/register"}));
    // After go the model takes its other path: it replaces the location with go instead of popping
    // and pushing.
    navigator.go(QStringLiteral("/onboarding/login"));
    model->toRegistration();
    EXPECT_EQ(wentTo().back(), QStringLiteral("go /onboarding/register"));
}

} // namespace
} // namespace zm::auth
