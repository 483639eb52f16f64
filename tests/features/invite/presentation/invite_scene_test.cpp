// The invitation screen against the service stand-in: a friend's code typed,
// confirmed and bound.
#include "features/invite/presentation/invite_model.h"
#include "features/invite/presentation/rewards_model.h"
#include "tests/features/support/standin_pages.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace zm::invite {
namespace {

const QUrl kPage(QStringLiteral("qrc:/qt/qml/Zomel/Invite/InvitePage.qml"));

using InviteScene = test::StandinPages;

TEST_F(InviteScene, BindsAFriendsCodeOnce) {
    const std::string inviter = "A300002";
    std::string code;
    standin.withState([&](auto&) {
        book->setBalance(inviter, "0"); // the inviter's account exists
        code = book->inviteCodeOf(inviter);
    });
    ASSERT_NE(harness->showPage(kPage, new InviteModel(harness->scope())), nullptr);
    ASSERT_TRUE(shows("inviteCardTitle", QStringLiteral("绑定好友邀请码")));
    EXPECT_TRUE(shows("inviteOwnCode", book->inviteCodeOf(kAccount.toStdString()).c_str()));

    shot(QStringLiteral("invite"));
    // findChildren walks the whole subtree, so hidden glyphs can turn up as well; the visibility
    // test keeps one of those from satisfying the check. The icon is recognised by its text, which
    // is the glyph's name.
    const auto copyGlyphs = scene().find("inviteCopyCode")->findChildren<QQuickItem*>();
    EXPECT_TRUE(std::any_of(copyGlyphs.begin(), copyGlyphs.end(), [](const QQuickItem* item) {
        return item->isVisible() && item->property("text").toString() == u"content_copy";
    })) << "the copy button leads with its icon";
    // The code is typed in lower case, yet the dialog below must quote it exactly as the book
    // spells it. The comparison therefore also covers the change of case between the field and the
    // confirmation.
    type("invite-bind-code", QString::fromStdString(code).toLower());
    reveal(QStringLiteral("inviteSubmit"));
    shot(QStringLiteral("invite-typed"));
    scene().click("inviteSubmit");
    // The dialog appears some time after the click. Its message is read through the pointer that
    // find returns, so its presence has to be asserted first.
    ASSERT_TRUE(scene().waitFor([&] { return scene().find("confirmDialogConfirm") != nullptr; }));
    EXPECT_TRUE(scene()
                    .find("confirmDialog")
                    ->property("message")
                    .toString()
                    .startsWith(QStringLiteral("将绑定邀请码 ") + QString::fromStdString(code) +
                                QStringLiteral("。")));
    shot(QStringLiteral("invite-confirm"));
    scene().click("confirmDialogConfirm");

    ASSERT_TRUE(shows("inviteSuccessText", QStringLiteral("绑定成功，好友首次付费后双方各得 3 天会员")));
    EXPECT_EQ(scene().find("inviteBindingCard"), nullptr);
    shot(QStringLiteral("invite-bound"));
    // The size is asserted before binds[0] is touched, and exactly one request shows that
    // confirming did not send the bind twice. A missing idempotency key fails through the
    // exception from at(), an empty one through the expectation.
    const auto binds = sent("POST", "/v1/invite/bind");
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_NE(binds[0].body.find("\"MANUAL\""), std::string::npos);
    EXPECT_FALSE(binds[0].headers.at("idempotency-key").empty());
    // The information was read again after the bind: the account is bound now.
    EXPECT_TRUE(scene().waitFor([&] { return sent("GET", "/v1/invite").size() >= 3; }));
    EXPECT_TRUE(scene().richTextItems().isEmpty());
}

TEST_F(InviteScene, TheRewardRecordsOfTheAccount) {
    ASSERT_NE(harness->showPage(kPage, new InviteModel(harness->scope())), nullptr);
    ASSERT_TRUE(shows("inviteCardTitle", QStringLiteral("绑定好友邀请码")));
    reveal(QStringLiteral("inviteOpenRewards"));
    scene().click(QStringLiteral("inviteOpenRewards"));
    // back() on an empty list would be undefined, hence the assertion. The click is judged by the
    // recorded navigation step alone; the test then opens the rewards page itself.
    ASSERT_FALSE(harness->navigator().steps.empty());
    EXPECT_EQ(harness->navigator().steps.back().location, QStringLiteral("/invite/rewards"));

    ASSERT_NE(harness->showPage(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Invite/RewardsPage.qml")),
                                new RewardsModel(harness->scope())),
              nullptr);
    // The object name ends with the account, so finding this card ties the record shown to
    // kAccount.
    const QString card = QStringLiteral("invite-reward-rw-example-") + kAccount;
    ASSERT_TRUE(scene().waitFor([&] { return scene().find(card) != nullptr; }));
    ASSERT_TRUE(scene().waitFor([&] { return scene().find(QStringLiteral("rewardsEnd")) != nullptr; }));
    shot(QStringLiteral("rewards"));
    EXPECT_TRUE(scene().showsText(QStringLiteral("3 天")));
    // The book's example is released six days after it was made.
    EXPECT_TRUE(scene().showsText(QStringLiteral("冻结中")));
    EXPECT_FALSE(scene().showsText(QStringLiteral("奖励还没开放，以前的记录还能看。")));
    const QStringList texts = scene().visibleTexts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString& t) { return t.startsWith(QStringLiteral("示例记录 · ")); }));
    // This single request is the baseline for the refresh below, which must bring the count to
    // two.
    EXPECT_EQ(sent("GET", "/v1/invite/rewards").size(), 1u);
    // A week on, on the page's clock (the harness's virtual one), the release
    // time has passed.
    harness->clock().advance(std::chrono::days(7));
    // Release lies six days after creation and the clock has moved seven, so the label has to turn
    // from 冻结中 to 待发放. The request is awaited first, then the text, because the page updates only
    // after the click has been handled.
    scene().click(QStringLiteral("rewardsRefresh"));
    EXPECT_TRUE(scene().waitFor([&] { return sent("GET", "/v1/invite/rewards").size() == 2u; }));
    EXPECT_TRUE(scene().waitFor([&] { return scene().showsText(QStringLiteral("待发放")); }));
    EXPECT_TRUE(scene().richTextItems().isEmpty());
}

} // namespace
} // namespace zm::invite
