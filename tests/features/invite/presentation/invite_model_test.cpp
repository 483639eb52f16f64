/*
 * Drives InviteModel with a scripted service and clipboard, a virtual clock and an overlay host
 * whose dialogs the tests answer themselves. A submission passes its guards, opens a dialog, reads
 * the info again and then sends the bind; counts of info reads and recorded binds show how far it
 * got. Work runs detached on the Qt event loop, so a test must settle before it looks at the
 * outcome. The last test checks the view texts without a model.
 */
#include "core/async/virtual_clock.h"
#include "core/providers/core_providers.h"
#include "features/common/data/api_calls_provider.h"
#include "features/invite/data/invite_providers.h"
#include "features/invite/presentation/invite_model.h"
#include "features/invite/presentation/invite_texts.h"
#include "tests/features/invite/presentation/invite_fakes.h"
#include "tests/support/fake_ui.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace zm::invite {
namespace {

// Differs from the fake service's own ABC234, so it gets past the check against binding one's own
// code.
const QString kFriend = QStringLiteral("XYZ789");
const QString kNotConfirmed = QStringLiteral("绑定结果暂未确认，请检查网络后重试。");

// The order of the members matters: they are destroyed from the last to the first, so the model
// goes before the overlays, navigator and container it was given, and the container before the
// service it points to.
class InviteModelTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::FakeInviteService service;
    std::shared_ptr<test::FakeInviteClipboard> clipboard = std::make_shared<test::FakeInviteClipboard>();
    // The service pointer is built from an empty owner, so it never deletes the fixture's member.
    // The clipboard is truly shared, since the fixture keeps its own pointer to it.
    ProviderContainer container{{
        data::apiCallsProvider.overrideWithValue(
            std::shared_ptr<data::ApiCalls>(std::shared_ptr<void>(), &service)),
        inviteClipboardProvider.overrideWithValue(std::shared_ptr<InviteClipboard>(clipboard)),
    }};
    test::FakeNavigator navigator;
    ui::OverlayHost overlays{clock};
    std::unique_ptr<InviteModel> model;

    // Returns after the model's first info read has had time to finish; a test that submits
    // straight away relies on that.
    void open() {
        model = std::make_unique<InviteModel>(ui::PageScope{&container, &navigator, &overlays});
        settle();
    }
    // Handling one event can post another, for instance when a resumed coroutine reaches its next
    // step, so a single pass may not finish the work.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // Starts the work without waiting for its end. A submission stays suspended until its dialog
    // is answered, so waiting here would never return to the test that has to answer it.
    void run(Task<void> work) {
        startDetached(std::move(work));
        settle();
    }
    // Types a code, submits, and answers the dialog.
    void bindTyped(const QString& code, bool confirm = true) {
        // Editing marks the code as typed, even when the text equals a pasted one. Tests that want
        // to keep the method and its key call submitCode() directly instead.
        model->edit(code);
        run(model->submitCode());
        ASSERT_NE(overlays.top(), nullptr);
        overlays.top()->close(confirm);
        settle();
    }
    void answerDialog(const QVariant& answer) {
        ASSERT_NE(overlays.top(), nullptr);
        overlays.top()->close(answer);
        settle();
    }
};

// Covers the reasons to stop before the dialog. When the info is missing or binding is closed
// nothing is said; a faulty code or the account's own gets an error text. ABC10 is too short and
// also holds excluded digits.
TEST_F(InviteModelTest, SubmitGuards) {
    const struct {
        const char* name;
        std::function<void(test::FakeInviteService&)> setUp;
        QString typed;
        QString error;
    } cases[] = {
        {"info not loaded", [](auto& s) { s.infoFails = true; }, kFriend, {}},
        {"bound elsewhere", [](auto& s) { s.info["bind_status"] = "BOUND"; }, kFriend, {}},
        {"binding closed", [](auto& s) { s.info["binding_enabled"] = false; }, kFriend, {}},
        {"no code", [](auto&) {}, QStringLiteral("ABC10"),
         QStringLiteral("请输入 6 位有效邀请码，不包含 0、1、I、L、O。")},
        {"own code, any case", [](auto&) {}, QStringLiteral("ZomelVPN邀请码 abc234"),
         QStringLiteral("不能绑定自己的邀请码。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigned in place because the container holds this object's address. The previous case's
        // model is already gone by then.
        service = test::FakeInviteService();
        c.setUp(service);
        open();
        model->edit(c.typed);
        run(model->submitCode());
        // No dialog and no recorded bind together show that the guard acted before anything was
        // asked or sent.
        EXPECT_TRUE(overlays.entries().isEmpty());
        EXPECT_FALSE(model->confirming());
        EXPECT_EQ(model->errorText(), c.error);
        EXPECT_TRUE(service.binds.empty());
        model.reset();
    }
}

TEST_F(InviteModelTest, TheDialogHoldsOffASecondSubmitAndNoAnswerSendsNothing) {
    open();
    model->edit(kFriend);
    run(model->submitCode());
    ASSERT_EQ(overlays.entries().size(), 1);
    EXPECT_TRUE(model->confirming());
    EXPECT_TRUE(model->busy());
    const QString text = overlays.top()->properties().value(QStringLiteral("text")).toString();
    EXPECT_EQ(text, QStringLiteral("将绑定邀请码 XYZ789。\n\n每个账户只能绑定一次，绑定后不能修改。\n\n"
                                   "奖励以活动规则和实际发放记录为准。"));
    // A second dialog could lead to two binds from one code, so the call must return without
    // adding an entry.
    run(model->submitCode());
    EXPECT_EQ(overlays.entries().size(), 1);

    answerDialog(false); // "再检查一下"
    EXPECT_FALSE(model->confirming());
    EXPECT_TRUE(model->errorText().isEmpty());
    run(model->submitCode());
    // Dismissing the dialog gives no answer at all, and must count as a refusal just like false.
    ASSERT_TRUE(overlays.top()->dismiss()); // the barrier
    settle();
    EXPECT_FALSE(model->confirming());
    EXPECT_TRUE(service.binds.empty());
}

// The info changes after the submission passed its first check. The re-read that follows the
// confirmation must catch this, so the error appears with no bind recorded.
TEST_F(InviteModelTest, AStatusChangedWhileTheDialogWasOpenSendsNoRequest) {
    open();
    model->edit(kFriend);
    run(model->submitCode());
    service.info["bind_status"] = "BOUND";
    service.info["can_bind"] = false;
    answerDialog(true);
    EXPECT_EQ(model->errorText(), QStringLiteral("绑定状态已更新，请刷新后查看。"));
    EXPECT_TRUE(service.binds.empty());
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->bound());
}

// Follows four binds: two pasted ones share a key, two typed ones share another. A failure leaves
// open whether the service acted, so a retry repeats the idempotency key to be recognised as the
// same attempt; a changed method starts a new one.
TEST_F(InviteModelTest, TheAttemptKeyIsRenewedOnlyWhenCodeOrMethodChange) {
    open();
    // Pasted: the shared text of another account's code panel.
    run(model->pasteCode());
    clipboard->answer(QStringLiteral("ZomelVPN邀请码 ") + kFriend);
    settle();
    EXPECT_EQ(model->codeText(), kFriend);
    EXPECT_EQ(model->method(), QStringLiteral("CLIPBOARD"));

    // One failure for each of the two submissions below. With only one queued, the second bind
    // would take the default success.
    service.failBind();
    service.failBind();
    run(model->submitCode());
    answerDialog(true);
    EXPECT_EQ(model->errorText(), kNotConfirmed);
    EXPECT_FALSE(model->binding());
    run(model->submitCode());
    answerDialog(true);
    ASSERT_EQ(service.binds.size(), 2u);
    EXPECT_EQ(service.bindMethod(0), QStringLiteral("CLIPBOARD"));
    // Nothing was edited between the two submissions, so the second is a retry of the first.
    EXPECT_EQ(service.bindKey(1), service.bindKey(0));

    // The same code typed: another attempt.
    service.bindAnswers.push_back([] { return json::Json{{"bound", false}}; }); // unconfirmed
    bindTyped(kFriend);
    ASSERT_EQ(service.binds.size(), 3u);
    EXPECT_EQ(service.bindMethod(2), QStringLiteral("MANUAL"));
    EXPECT_NE(service.bindKey(2), service.bindKey(0));
    // An answer with bound false raises no exception, yet is reported like a lost connection and
    // does not mark the account as bound.
    EXPECT_EQ(model->errorText(), kNotConfirmed);
    EXPECT_FALSE(model->bound());

    const int reads = service.infoReads;
    service.bindAnswers.push_back([] { return json::Json{{"bound", true}, {"reward_description", ""}}; });
    // Submitted without bindTyped(), since the text and method must stay as they are for the key
    // to be kept.
    run(model->submitCode());
    answerDialog(true);
    ASSERT_EQ(service.binds.size(), 4u);
    EXPECT_EQ(service.bindKey(3), service.bindKey(2));
    EXPECT_TRUE(model->bound());
    EXPECT_FALSE(model->binding());
    // The service sent an empty description, so the model falls back to a fixed text.
    EXPECT_EQ(model->successText(), QStringLiteral("邀请关系已确认，绑定后不能修改。"));
    EXPECT_EQ(service.infoReads, reads + 2); // the re-read before, the reload after

    // Bound: nothing more to submit.
    run(model->submitCode());
    EXPECT_TRUE(overlays.entries().isEmpty());
}

// Runs one refusal after another on the same model. The fake's info stays open to binding
// throughout, so even after a reload the next case can submit again.
TEST_F(InviteModelTest, RefusalsByCodeAndTheReloadsTheyCause) {
    const struct {
        int code;
        const char* text;
        bool reloads;
    } cases[] = {
        {40304, "暂时无法绑定，请稍后查看。", true},
        {40402, "没有找到这个邀请码，请核对后重新输入。", false},
        {40901, "本次请求状态不一致，请刷新页面后重试。", false},
        {40903, "该账户已经绑定过邀请码，请刷新查看。", true},
        {40904, "当前账户已超过绑定期限或已完成付费，无法再绑定。", true},
        {42201, "不能绑定自己的邀请码。", false},
        {42901, "操作过于频繁，请稍后再试。", false},
        {50001, "绑定结果暂未确认，请检查网络后重试。", false},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The table is checked against the text function by itself first, then through the model,
        // which tells a wrong text from a refusal handled wrongly.
        EXPECT_EQ(inviteBindErrorText(c.code), QString::fromUtf8(c.text));
        service.refuseBind(c.code);
        const int reads = service.infoReads;
        bindTyped(kFriend);
        EXPECT_EQ(model->errorText(), QString::fromUtf8(c.text));
        EXPECT_FALSE(model->busy());
        // The re-read before the request, and a reload after the refusals
        // that mean the state changed.
        EXPECT_EQ(service.infoReads - reads, c.reloads ? 2 : 1);
    }
}

// The clipboard read is held open so that an edit can fall between its start and its answer. The
// edit wins: neither the late text nor a late error may replace what the user sees.
TEST_F(InviteModelTest, APasteCountsOnlyWhenTheUserDidNotTypeMeanwhile) {
    open();
    // Typed while the clipboard was read: the answer is dropped.
    run(model->pasteCode());
    EXPECT_TRUE(model->pasting());
    // The edit comes while the read is pending. The valid code that arrives afterwards must not
    // overwrite the two letters typed.
    model->edit(QStringLiteral("XY"));
    clipboard->answer(kFriend);
    settle();
    EXPECT_FALSE(model->pasting());
    EXPECT_EQ(model->codeText(), QStringLiteral("XY"));
    EXPECT_EQ(model->method(), QStringLiteral("MANUAL"));
    EXPECT_TRUE(model->errorText().isEmpty());

    // A failed read after typing says nothing either.
    run(model->pasteCode());
    model->edit(QStringLiteral("XYZ"));
    clipboard->fail();
    settle();
    EXPECT_TRUE(model->errorText().isEmpty());

    run(model->pasteCode());
    clipboard->fail();
    settle();
    EXPECT_EQ(model->errorText(), QStringLiteral("无法读取剪贴板，请手动输入邀请码。"));

    // Starting a paste clears the error of the last one at once, before the clipboard has
    // answered.
    run(model->pasteCode());
    EXPECT_TRUE(model->errorText().isEmpty());
    // An empty clipboard is no failure of the read, and gets a message of its own.
    clipboard->answer(std::nullopt);
    settle();
    EXPECT_EQ(model->errorText(), QStringLiteral("剪贴板中没有有效邀请码，请手动输入。"));

    // A pasted code is no edit of the user; changing one character is.
    run(model->pasteCode());
    // Two spaces and lower-case letters still yield XYZ789, as pasted text goes through the same
    // normalising as a shared code.
    clipboard->answer(QStringLiteral("  ") + kFriend.toLower());
    settle();
    EXPECT_EQ(model->codeText(), kFriend);
    EXPECT_EQ(model->method(), QStringLiteral("CLIPBOARD"));
    model->edit(QStringLiteral("XYZ78"));
    EXPECT_EQ(model->method(), QStringLiteral("MANUAL"));

    // No paste while the dialog is open.
    model->edit(kFriend);
    run(model->submitCode());
    const auto readsBefore = clipboard->reads.size();
    run(model->pasteCode());
    // Reads are never removed from the fake, so an equal size proves that none was started.
    EXPECT_EQ(clipboard->reads.size(), readsBefore);
    EXPECT_FALSE(model->pasting());
}

// Takes one submission through its dialog and a held bind, trying a refresh at each stage. Reading
// new info in either would disturb a submission under way, so the refresh must do nothing.
TEST_F(InviteModelTest, RefreshWaitsOutTheDialogAndTheBind) {
    open();
    const int opened = service.infoReads;
    run(model->refreshInfo());
    EXPECT_EQ(service.infoReads, opened + 1);
    EXPECT_FALSE(model->refreshAction()->running());

    model->edit(kFriend);
    run(model->submitCode());
    run(model->refreshInfo());
    EXPECT_EQ(service.infoReads, opened + 1);

    // Set before the dialog is confirmed, so that the bind is recorded and then stops, leaving the
    // model in its binding state.
    service.holdBind.emplace();
    answerDialog(true);
    ASSERT_EQ(service.binds.size(), 1u);
    EXPECT_TRUE(model->binding());
    EXPECT_EQ(model->errorText(), QString());
    // Taken after the re-read that precedes the bind, so any later increase would come from the
    // refresh or the second submission.
    const int reads = service.infoReads;
    run(model->refreshInfo());
    run(model->submitCode());
    EXPECT_EQ(service.infoReads, reads);
    EXPECT_TRUE(overlays.entries().isEmpty());

    // Lets the waiting bind go on. No answer was queued, so it gets the default success, whose
    // description is the text expected below.
    service.holdBind->setValue();
    settle();
    EXPECT_TRUE(model->bound());
    EXPECT_FALSE(model->binding());
    EXPECT_EQ(model->successText(), QStringLiteral("好友首次付费后双方各得 3 天"));
}

TEST_F(InviteModelTest, CopiesTheSharedTextAndTheLinkWithAMessage) {
    open();
    model->copyCode();
    model->copyLink();
    settle();
    // The code is copied with the sharing prefix that the parser accepts, the link exactly as the
    // service sent it.
    EXPECT_EQ(clipboard->written, (QStringList{QStringLiteral("ZomelVPN邀请码 ABC234"),
                                               QStringLiteral("https://zomel.example/i/ABC234")}));
    EXPECT_EQ(overlays.snackText(), QStringLiteral("已复制"));
    // Moves virtual time past the first message, so the failure is shown as a message of its own
    // without a real wait.
    clock.advance(std::chrono::seconds(8));
    clipboard->refuseWrites = true;
    model->copyCode();
    settle();
    EXPECT_EQ(overlays.snackText(), QStringLiteral("复制失败，请手动选择复制"));
}

TEST(InviteInfoView, CardsAndCounters) {
    InviteInfo info;
    info.inviteCode = QStringLiteral("ABC234");
    info.stats = {{"invited", 3}, {"paid", "2"}, {"rewards_pending", 1.5}};
    info.bindStatus = QStringLiteral("AVAILABLE");
    QVariantMap view = inviteInfoView(info);
    QStringList values;
    for (const QVariant& stat : view.value(QStringLiteral("stats")).toList())
        values << stat.toMap().value(QStringLiteral("value")).toString();
    // Only whole numbers are shown: 3 stays, while the string "2", the fraction 1.5 and the absent
    // counter each become 0.
    EXPECT_EQ(values, (QStringList{"3", "0", "0", "0"}));
    // The status is AVAILABLE, but the flags are not set yet, so the card must still say that
    // binding is closed.
    EXPECT_EQ(view.value(QStringLiteral("cardTitle")).toString(), QStringLiteral("邀请码绑定暂未开放"));
    EXPECT_EQ(view.value(QStringLiteral("bindingTitle")).toString(), QStringLiteral("邀请绑定暂未开放"));
    EXPECT_TRUE(view.value(QStringLiteral("deadlineText")).toString().isEmpty());

    const struct {
        const char* status;
        bool accepts;
        const char* title;
    } cards[] = {
        {"BOUND", false, "已绑定邀请码"},      {"PAID", false, "已完成付费，无法补绑"},
        {"EXPIRED", false, "绑定期限已结束"},  {"BLOCKED", false, "暂时无法绑定"},
        {"AVAILABLE", true, "绑定好友邀请码"}, {"DISABLED", false, "邀请码绑定暂未开放"},
    };
    // The title follows the status and the accepting flag together, which is why both are passed
    // in.
    for (const auto& c : cards)
        EXPECT_EQ(inviteBindingCardText(QString::fromUtf8(c.status), c.accepts).title,
                  QString::fromUtf8(c.title))
            << c.status;

    // With both flags set beside the AVAILABLE status the info accepts binding, and the card
    // changes to its open title.
    info.canBind = info.bindingEnabled = true;
    // The formatted time depends on the time zone of the machine, so the checks below compare just
    // the fixed words at both ends.
    info.bindDeadline = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    view = inviteInfoView(info);
    EXPECT_EQ(view.value(QStringLiteral("cardTitle")).toString(), QStringLiteral("绑定好友邀请码"));
    EXPECT_TRUE(
        view.value(QStringLiteral("deadlineText")).toString().startsWith(QStringLiteral("绑定截止 · ")));
    EXPECT_TRUE(
        view.value(QStringLiteral("deadlineText")).toString().endsWith(QStringLiteral("（本地时间）")));
}

} // namespace
} // namespace zm::invite
