/*
 * Drives the account page's model through its summary, its sign-out and its password dialog, with
 * the services replaced by fakes that a test completes by hand. Calls on the model open overlays;
 * the test reads their properties and closes them with an answer, which lets the model go on.
 * Sign-out then moves from step to step as finish() releases each one that waits, and the fake's
 * list shows how far it got. Nothing waits for real time: snacks and other delays run on a virtual
 * clock.
 */
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "core/state/qml/qml_value.h"
#include "features/account/presentation/account_model.h"
#include "features/account/presentation/change_password_model.h"
#include "features/session/state/session_controller.h"
#include "tests/features/account/presentation/fake_sign_out.h"
#include "tests/features/auth/presentation/fake_sign_in.h"
#include "tests/support/fake_ui.h"

#include "core/async/virtual_clock.h"
#include "core/ui/ui_providers.h"

#include <gtest/gtest.h>

namespace zm::account {
namespace {

const QString kFailed = QStringLiteral("退出未完成，请检查网络后重试。账户仍保留在本设备。");

// The order of the members matters. The fakes and the clock come before the container and overlays
// that are built from them, and the model comes last because it is given pointers to the
// container, the navigator and the overlays. Destruction runs the other way, so the model goes
// first.
struct AccountTest : ::testing::Test {
    VirtualClock clock;
    // Read when the provider builds and not when it is overridden, so a test can assign another
    // summary and call retry() to get a new view.
    json::Json summary = json::Json{{"account_no", "ZM123456"}, {"status", "ACTIVE"}};
    int meBuilds = 0;
    std::shared_ptr<test::FakeSignOut> steps = std::make_shared<test::FakeSignOut>();
    std::shared_ptr<test::FakeSignIn> signIn = std::make_shared<test::FakeSignIn>();
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    ProviderContainer container{{accountSignOutProvider.overrideWithValue(steps),
                                 auth::signInServiceProvider.overrideWithValue(signIn),
                                 ui::clipboardProvider.overrideWithValue(clipboard),
                                 meProvider.overrideWith([this](Ref&) -> Task<json::Json> {
                                     ++meBuilds;
                                     co_return summary;
                                 })}};
    test::FakeNavigator navigator;
    ui::OverlayHost overlays{clock};
    // Held by pointer so that a test can destroy the model while a sign-out is still under way.
    std::unique_ptr<AccountModel> model =
        std::make_unique<AccountModel>(ui::PageScope{&container, &navigator, &overlays});

    QVariantMap view() { return qobject_cast<QmlAsyncValue*>(model->me())->value().toMap(); }
    // Starts a sign-out and answers its confirmation.
    void confirmSignOut(bool backup, bool address, QVariant answer = true) {
        model->logout(backup, address);
        ASSERT_EQ(overlays.entries().size(), 1);
        overlays.top()->close(answer);
    }
};

TEST_F(AccountTest, TheSummaryDecidesTheView) {
    struct Case {
        json::Json summary;
        QString address;
        QString number;
        bool backup;
        bool active;
    } cases[] = {
        {json::Json{{"login_address", "TAddr"}, {"status", "ACTIVE"}}, "TAddr", "", false, true},
        {json::Json{{"account_no", "ZM1"}, {"backup_acknowledged", true}, {"status", "PAUSED"}}, "", "ZM1",
         true, false},
        {json::Json::object(), "", "", false, false},
    };
    for (const auto& c : cases) {
        summary = c.summary;
        // The override returns its summary without waiting, so the new view can be read on the
        // next line with no clock step between.
        model->retry();
        EXPECT_EQ(view().value("loginAddress").toString(), c.address);
        EXPECT_EQ(view().value("accountNo").toString(), c.number);
        EXPECT_EQ(view().value("backupAcknowledged").toBool(), c.backup);
        EXPECT_EQ(view().value("active").toBool(), c.active);
    }
}

TEST_F(AccountTest, TheConfirmationDependsOnTheAccountAndAnythingButYesStops) {
    struct Case {
        bool backup;
        bool address;
        QString message;
        QString confirm;
    } cases[] = {
        {true, true, "退出将断开当前连接并注销本设备。再次使用需要用你的地址和密码登录。", "确认退出"},
        {true, false, "退出将断开当前连接并注销本设备。再次使用需要输入你保存的账户密钥。", "确认退出"},
        {false, false,
         "你还没有确认备份。退出后只能用账户密钥找回账户，请先确认已保存。退出还会断开当前连接。",
         "已保存密钥，退出"},
    };
    for (const auto& c : cases) {
        // False is an explicit no, and the empty variant is a dialog closed without an answer.
        // Neither may start a sign-out.
        for (const QVariant& answer : {QVariant(false), QVariant()}) {
            model->logout(c.backup, c.address);
            ASSERT_EQ(overlays.entries().size(), 1);
            EXPECT_EQ(overlays.top()->properties().value("message").toString(), c.message);
            EXPECT_EQ(overlays.top()->properties().value("confirmText").toString(), c.confirm);
            overlays.top()->close(answer);
            // Lets anything the closed dialog left due on the clock run before the next
            // confirmation opens.
            clock.advance(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(steps->steps.isEmpty());
    EXPECT_FALSE(model->signingOut());
}

TEST_F(AccountTest, SignOutRunsItsStepsInOrder) {
    confirmSignOut(true, false);
    EXPECT_TRUE(model->signingOut());
    // Reset does not hold up the run, so disconnect is already listed before the first finish();
    // disconnect, logout and signOut each wait for one. That makes three calls in all, and drop
    // follows the last of them by itself.
    EXPECT_EQ(steps->steps, (QStringList{"reset", "disconnect"}));
    model->logout(true, false); // a second tap while signing out
    // The call returned without asking, because a sign-out was already running.
    EXPECT_EQ(overlays.entries().size(), 0);
    steps->finish();
    EXPECT_EQ(steps->steps, (QStringList{"reset", "disconnect", "logout"}));
    steps->finish();
    steps->finish();
    EXPECT_EQ(steps->steps, (QStringList{"reset", "disconnect", "logout", "signOut", "drop"}));
    EXPECT_FALSE(model->signingOut());
    EXPECT_EQ(model->error(), QString());
}

TEST_F(AccountTest, AFailingStepStopsTheRestAndShowsOneText) {
    struct Case {
        QString failAt;
        QStringList ran;
    } cases[] = {
        {"reset", {"reset"}},
        {"disconnect", {"reset", "disconnect"}},
        {"logout", {"reset", "disconnect", "logout"}},
        {"signOut", {"reset", "disconnect", "logout", "signOut"}},
    };
    for (const auto& c : cases) {
        steps->steps.clear();
        steps->failAt = c.failAt;
        confirmSignOut(true, true);
        // How many waits have to be released depends on where the failure falls, so the loop goes
        // by the flag. It ends only because the model clears that flag after a failure as well.
        while (model->signingOut())
            steps->finish();
        // The failing step is in the list too, since it is noted when it starts.
        EXPECT_EQ(steps->steps, c.ran) << c.failAt.toStdString();
        EXPECT_EQ(model->error(), kFailed);
        clock.advance(std::chrono::milliseconds(1));
    }
    // A new attempt clears the text.
    steps->failAt.clear();
    steps->steps.clear();
    confirmSignOut(true, true);
    // Read while the new attempt still waits on disconnect: the old text goes when an attempt
    // starts, not when it succeeds.
    EXPECT_EQ(model->error(), QString());
}

TEST_F(AccountTest, ClosingTheScreenMidSignOutSkipsTheDrop) {
    confirmSignOut(true, true);
    steps->finish();
    steps->finish();
    // Two releases have brought the run to signOut. The model goes away while that step waits, and
    // releasing the step must not lead on to drop.
    model.reset();
    steps->finish();
    EXPECT_EQ(steps->steps, (QStringList{"reset", "disconnect", "logout", "signOut"}));
}

TEST_F(AccountTest, CopyShowsWhatWasCopiedOrTheLongPressHint) {
    model->copyAccount(QStringLiteral("ZM123456"));
    EXPECT_EQ(clipboard->last(), QStringLiteral("ZM123456"));
    EXPECT_EQ(overlays.snackText(), QStringLiteral("账户号已复制"));
    clock.advance(std::chrono::seconds(5));
    clipboard->refuse = true;
    // The second argument names the thing copied, and the hint tells the user to long-press that.
    // Without it, as above, the text speaks of the account number.
    model->copyAccount(QStringLiteral("TAddr"), QStringLiteral("地址"));
    EXPECT_EQ(overlays.snackText(), QStringLiteral("复制失败，请长按地址复制"));
}

TEST_F(AccountTest, ThePasswordDialogChecksSavesOnceAndClosesWithTrue) {
    model->changePassword();
    ASSERT_EQ(overlays.entries().size(), 1);
    auto* dialog =
        qobject_cast<ChangePasswordModel*>(overlays.top()->properties().value("model").value<QObject*>());
    ASSERT_NE(dialog, nullptr);
    // The spaces are deliberate: a password must reach the service untrimmed, which is checked
    // with the recorded call below.
    dialog->setOldPassword(QStringLiteral(" old "));
    dialog->setNewPassword(QStringLiteral("new-secret-9"));
    dialog->setRepetition(QStringLiteral("new-secret-8"));
    dialog->submit();
    EXPECT_EQ(dialog->error(), QStringLiteral("两次输入的密码不一样"));
    // Differing entries are caught in the dialog, before any call goes out.
    EXPECT_TRUE(signIn->calls.empty());

    dialog->setRepetition(QStringLiteral("new-secret-9"));
    // One code has its own text whatever the message says, other refusals show the service's
    // message or a general text if there is none, and a transport failure is reported as a network
    // problem.
    struct Case {
        std::function<void(test::FakeSignIn&)> fail;
        QString shown;
    } cases[] = {
        {[](auto& s) { s.fail(ApiException(40113, "x")); }, "原密码不对"},
        {[](auto& s) { s.fail(ApiException(40001, "服务说不行")); }, "服务说不行"},
        // A refusal without words is a refusal all the same.
        {[](auto& s) { s.fail(ApiException(40001, "")); }, "请求失败"},
        {[](auto& s) { s.fail(TransportError(TransportError::Kind::Refused, "x")); },
         "网络不可用，请稍后再试"},
    };
    for (const auto& c : cases) {
        dialog->submit();
        EXPECT_TRUE(dialog->saving());
        dialog->submit(); // Enter while saving
        // Still one call after two submits. The list is cleared at the end of each pass, so the
        // count starts from zero again.
        ASSERT_EQ(signIn->calls.size(), 1u);
        EXPECT_EQ(signIn->calls[0].first, QStringLiteral(" old "));
        EXPECT_EQ(signIn->calls[0].second, QStringLiteral("new-secret-9"));
        c.fail(*signIn);
        EXPECT_EQ(dialog->error(), c.shown);
        EXPECT_FALSE(dialog->saving());
        // A failure leaves the dialog open with its entries intact, which is why the next pass can
        // submit again without filling them in.
        EXPECT_EQ(overlays.entries().size(), 1);
        signIn->calls.clear();
    }
    dialog->submit();
    signIn->succeed();
    EXPECT_EQ(overlays.entries().size(), 0);
    EXPECT_EQ(overlays.snackText(), QStringLiteral("密码已修改"));

    // Dismissed: no snack.
    clock.advance(std::chrono::seconds(5));
    model->changePassword();
    overlays.top()->dismiss();
    // The clock was moved on before this dialog opened so that the success text had run out; a
    // snack seen now could only come from the dismissal.
    EXPECT_FALSE(overlays.snackShown());
}

} // namespace
} // namespace zm::account
