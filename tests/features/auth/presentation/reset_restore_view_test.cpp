/*
 * Drives the reset and restore pages as loaded QML scenes, with the sign-in service and clipboard
 * replaced by fakes. A test shows a page with a model, clicks items by object name, and then
 * answers the pending fake call with succeed() or fail(). Settling the scene after an answer lets
 * the page catch up before its texts and buttons are checked. The last test compares layout
 * instead, measuring the same gaps on two pages held in separate harnesses.
 */
#include "core/network/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "core/ui/ui_providers.h"
#include "features/auth/presentation/register_model.h"
#include "features/auth/presentation/reset_password_model.h"
#include "features/auth/presentation/restore_model.h"
#include "tests/features/auth/presentation/fake_sign_in.h"
#include "tests/support/page_scene.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::auth {
namespace {

const QUrl kResetPage{QStringLiteral("qrc:/qt/qml/Zomel/Auth/ResetPasswordPage.qml")};
const QUrl kRestorePage{QStringLiteral("qrc:/qt/qml/Zomel/Auth/RestorePage.qml")};

struct ResetRestoreView : ::testing::Test {
    // Both fakes are declared before the harness because members initialise in declaration order
    // and the harness's overrides take these pointers.
    std::shared_ptr<test::FakeSignIn> signIn = std::make_shared<test::FakeSignIn>();
    std::shared_ptr<test::FakeClipboard> clipboard = std::make_shared<test::FakeClipboard>();
    test::PageHarness harness{{signInServiceProvider.overrideWithValue(signIn),
                               ui::clipboardProvider.overrideWithValue(clipboard)}};
};

TEST_F(ResetRestoreView, TheResetPageWalksBothSteps) {
    // The challenge is set before the first click, since the page later shows its values: 23:07
    // becomes the deadline in the text, and the amount is copied with all six decimals.
    signIn->challenge = {QStringLiteral("ch-1"), QStringLiteral("TPayTo"), QStringLiteral("7.250000"),
                         QDateTime(QDate(2026, 5, 1), QTime(23, 7))};
    // The pointer is kept because the passwords are later set directly on the model instead of
    // being typed into the fields.
    auto* model =
        new ResetPasswordModel(harness.scope(), QStringLiteral("TR8FUisbPDaKKZu7u5DW3jK1jbNmstRn6v"));
    ASSERT_NE(harness.showPage(kResetPage, model), nullptr);
    auto& scene = harness.scene();
    EXPECT_TRUE(scene.showsText(QStringLiteral("输入注册地址")));
    scene.click(QStringLiteral("nextButton"));
    // Asserted first, because succeed() needs a pending call to answer.
    ASSERT_EQ(signIn->calls.size(), 1u);
    signIn->succeed();
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("转账验证")));
    EXPECT_TRUE(scene.showsText(QStringLiteral("请在 23:07 前转账。只转 TRX，不要转 USDT。")));
    scene.click(QStringLiteral("amountRowCopy"));
    EXPECT_EQ(clipboard->last(), QStringLiteral("7.250000"));
    EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("amountRowCopy"))), QStringLiteral("复制"));

    model->setNewPassword(QStringLiteral("new-secret-9"));
    model->setRepetition(QStringLiteral("new-secret-9"));
    scene.click(QStringLiteral("paidButton"));
    scene.settle();
    // While the page waits for the transfer it offers a stop button, and restarting is locked.
    EXPECT_TRUE(scene.find(QStringLiteral("stopButton"))->isVisible());
    EXPECT_FALSE(scene.find(QStringLiteral("restartButton"))->isEnabled());
    scene.click(QStringLiteral("stopButton"));
    scene.settle();
    EXPECT_TRUE(scene.find(QStringLiteral("paidButton"))->isVisible());
    // The request is still out: what it carries stays as shown until it ends.
    for (const char* name : {"newPasswordField", "repetitionField", "restartButton"})
        EXPECT_FALSE(scene.find(QString::fromLatin1(name))->isEnabled()) << name;
    // Code 40910 ends the outstanding request. Since waiting was already stopped, the page unlocks
    // its fields rather than going on with the attempt.
    signIn->fail(ApiException(40910, "not yet"));
    scene.settle();
    for (const char* name : {"newPasswordField", "repetitionField", "restartButton"})
        EXPECT_TRUE(scene.find(QString::fromLatin1(name))->isEnabled()) << name;
    scene.click(QStringLiteral("restartButton"));
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("输入注册地址")));
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
}

TEST_F(ResetRestoreView, TheRestorePageShowsTheErrorUnderTheKey) {
    ASSERT_NE(harness.showPage(kRestorePage, new RestoreModel(harness.scope())), nullptr);
    auto& scene = harness.scene();
    EXPECT_TRUE(scene.showsText(QStringLiteral("输入账户密钥")));
    scene.click(QStringLiteral("restoreButton"));
    // No key was entered, yet the click produces a call: the page does not hold back a blank key.
    ASSERT_EQ(signIn->calls.size(), 1u);
    EXPECT_FALSE(scene.find(QStringLiteral("restoreButton"))->isEnabled());
    // The text expected below belongs to code 42902; the exception's own message "x" is not what
    // the user sees.
    signIn->fail(ApiException(42902, "x"));
    scene.settle();
    EXPECT_TRUE(scene.showsText(QStringLiteral("尝试次数过多，请稍后再试")));
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
}

// The reset page's address step spaces its lead text, picture and field as
// the registration page spaces its lead text, picture and what follows.
TEST_F(ResetRestoreView, TheAddressStepIsSpacedLikeTheRegistrationPage) {
    // The free space between the lead text and the picture, and between the
    // picture and the next item of the column.
    const auto gaps = [](test::QmlScene& scene) {
        QQuickItem* lead = scene.find(QStringLiteral("leadText"));
        QQuickItem* picture = scene.find(QStringLiteral("brandScene"));
        EXPECT_TRUE(lead && picture);
        // EXPECT_TRUE does not stop the lambda, and ASSERT_TRUE cannot be used in one that returns
        // a value, so this check prevents a null dereference.
        if (!lead || !picture)
            return std::pair<qreal, qreal>();
        // Starts far above a real distance, so the first sibling that qualifies replaces it.
        qreal below = 1e9;
        // Takes the nearest visible sibling starting at or below the picture's bottom edge. With
        // the picture at y 76 and height 100, a sibling at 192 gives 192 - 76 - 100 = 16; items no
        // wider than 1 are passed over.
        for (QQuickItem* sibling : picture->parentItem()->childItems())
            if (sibling->isVisible() && sibling->width() > 1 &&
                sibling->y() >= picture->y() + picture->height())
                below = std::min(below, sibling->y() - picture->y() - picture->height());
        return std::pair(picture->y() - lead->y() - lead->height(), below);
    };
    test::PageHarness registration;
    ASSERT_NE(registration.showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Auth/RegisterPage.qml")),
                                    new RegisterModel(registration.scope())),
              nullptr);
    const auto expected = gaps(registration.scene());
    // A minimum for the reference gap, so two pages whose spacing had both collapsed to zero would
    // not pass as equal.
    EXPECT_GE(expected.first, 12);
    ASSERT_NE(harness.showPage(kResetPage, new ResetPasswordModel(harness.scope(), QString())), nullptr);
    const auto reset = gaps(harness.scene());
    EXPECT_DOUBLE_EQ(reset.first, expected.first);
    EXPECT_DOUBLE_EQ(reset.second, expected.second);
}

} // namespace
} // namespace zm::auth
