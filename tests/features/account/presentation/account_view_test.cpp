/*
 * Shows the account page and the devices page one at a time in a PageHarness, with the providers
 * behind them overridden. Each test loads the QML with a model bound to the harness scope, lets
 * the scene settle so that the supplied data reaches it, then clicks items by object name and
 * checks what is shown. The sign-out goes to a FakeSignOut that holds its awaited steps, and the
 * device removal to an authenticator that refuses. Settling after a click comes before the next
 * check, because the page reacts asynchronously.
 */
#include "core/async/completion.h"
#include "core/security/local_auth/local_authenticator.h"
#include "core/views/palette.h"
#include "features/account/data/account_providers.h"
#include "features/account/presentation/account_model.h"
#include "features/account/presentation/devices_model.h"
#include "features/session/state/session_controller.h"
#include "tests/features/account/presentation/fake_sign_out.h"
#include "tests/support/page_scene.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::account {
namespace {

// Answers at once with false, which is a completed refusal and not an error. The two lead to
// different texts in the devices model, and a refusal ends the removal before a delete request is
// sent.
class RefusingLocalAuth final : public LocalAuthenticator {
public:
    Task<bool> authenticate(LocalAuthRequest) override { co_return false; }
};

TEST(AccountView, TheKeyAccountViewSignsOutAfterTheWarning) {
    // The test keeps its own pointer to the object that the provider hands out, so it can read the
    // recorded order and end the step that is waiting.
    auto steps = std::make_shared<test::FakeSignOut>();
    test::PageHarness harness({accountSignOutProvider.overrideWithValue(steps),
                               meProvider.overrideWith([](Ref&) -> Task<json::Json> {
                                   // An account with gaps: the empty number shows as a dash and
                                   // disables its copy button, the absent status reads as
                                   // suspended, and the unacknowledged backup brings up the
                                   // reminder to keep the key.
                                   co_return json::Json{{"account_no", ""}, {"backup_acknowledged", false}};
                               })});
    ASSERT_NE(harness.showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Account/AccountPage.qml")),
                               new AccountModel(harness.scope())),
              nullptr);
    auto& scene = harness.scene();
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("—")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("账户状态 · 暂停使用")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("请妥善保存账户密钥")));
    EXPECT_FALSE(scene.find(QStringLiteral("copyAccountNoButton"))->isEnabled());
    // A disabled button still has to explain itself on hover.
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("copyAccountNoButton"))),
              QStringLiteral("复制账户号"));
    scene.click(QStringLiteral("signOutButton"));
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("已保存密钥，退出")));
    scene.click(QStringLiteral("confirmSignOut"));
    scene.settle();
    // The reset returned at once and the disconnect is now held, so the list stops at two entries.
    // No later step may start while the disconnect is pending.
    EXPECT_EQ(steps->steps, (QStringList{"reset", "disconnect"}));
    EXPECT_TRUE(scene.showsText(QStringLiteral("正在退出…")));
    // finish() compares failAt with the last recorded step. Both are "disconnect" here, so the
    // held step ends with an error, and the name has to be set before finish() is called.
    steps->failAt = QStringLiteral("disconnect");
    steps->finish();
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("退出未完成，请检查网络后重试。账户仍保留在本设备。")));
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
}

TEST(AccountView, TheAddressAccountOpensThePasswordDialog) {
    test::PageHarness harness({meProvider.overrideWith([](Ref&) -> Task<json::Json> {
        co_return json::Json{{"login_address", "TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t"}, {"status", "ACTIVE"}};
    })});
    ASSERT_NE(harness.showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Account/AccountPage.qml")),
                               new AccountModel(harness.scope())),
              nullptr);
    auto& scene = harness.scene();
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("账户状态 · 正常")));
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("copyAddressButton"))),
              QStringLiteral("复制地址"));
    scene.click(QStringLiteral("changePasswordButton"));
    scene.settle();
    ASSERT_NE(scene.find(QStringLiteral("changePasswordDialog")), nullptr);
    // The fields are still empty, so this save is expected to leave the dialog open. The next
    // click needs its cancel button.
    scene.click(QStringLiteral("saveButton"));
    scene.settle();
    scene.click(QStringLiteral("cancelButton"));
    scene.settle();
    EXPECT_EQ(scene.find(QStringLiteral("changePasswordDialog")), nullptr);
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
}

TEST(AccountView, TheDevicesPageListsAndRefusesAnUnverifiedRemoval) {
    test::PageHarness harness(
        {devicesProvider.overrideWith([](Ref&) -> Task<DeviceList> {
             // The list goes through the JSON parser with keys left out: the first device has no
             // platform and the second no is_current. Two entries and a limit of 3 give the "2 /
             // 3" checked below.
             co_return DeviceList::fromJson(json::Json{
                 {"devices",
                  json::Json::array(
                      {json::Json{{"id", "here"}, {"display_name", "This PC"}, {"is_current", true}},
                       json::Json{{"id", "phone"}, {"display_name", "iPhone"}, {"platform", "IOS"}}})},
                 {"device_limit", 3}});
         }),
         deviceRemovalAuthProvider.overrideWith([](Ref&) {
             return std::make_shared<DeviceRemovalAuthenticator>(std::make_shared<RefusingLocalAuth>());
         })});
    ASSERT_NE(harness.showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Account/DevicesPage.qml")),
                               new DevicesModel(harness.scope())),
              nullptr);
    auto& scene = harness.scene();
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("2 / 3")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("当前设备")));
    // The row of the current device offers no remove button. The model ignores such a request as
    // well, so the rule does not rest on the page alone.
    EXPECT_EQ(scene.find(QStringLiteral("remove-device-here")), nullptr);
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("refreshDevicesButton"))),
              QStringLiteral("刷新设备"));
    // Removal reads in signal red, on the row and in the confirmation.
    EXPECT_GT(
        test::pixelsOf(scene.grab(), *scene.find(QStringLiteral("remove-device-phone")), palette::kSignalRed),
        0);
    scene.click(QStringLiteral("remove-device-phone"));
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("「iPhone」将退出当前账户。再次登录需要账户密钥。")));
    // The pixel checks look for one exact colour, and a frame that is still fading in would blend
    // it with the page behind. The null check covers the time before the frame exists.
    ASSERT_TRUE(scene.waitFor([&] {
        const auto* frame = scene.find(QStringLiteral("dialogFrame"));
        return frame && frame->opacity() == 1;
    }));
    // One image serves both checks, so the two buttons are compared in the same state: the
    // confirming one carries the red and the cancelling one has none.
    const QImage dialog = scene.grab();
    EXPECT_GT(test::pixelsOf(dialog, *scene.find(QStringLiteral("confirmRemoval")), palette::kSignalRed), 0);
    EXPECT_EQ(test::pixelsOf(dialog, *scene.find(QStringLiteral("cancelRemoval")), palette::kSignalRed), 0);
    // The page under the dialog gives no hints through it.
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("refreshDevicesButton"))), QString());
    scene.click(QStringLiteral("confirmRemoval"));
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("身份验证未完成，设备未移除。")));
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
}

} // namespace
} // namespace zm::account
