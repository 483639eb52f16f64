/*
 * Tests the password reset model, which first asks for a challenge for an address and then polls
 * until the service has seen the transfer. Time comes from the fixture's clock and moves only when
 * a test advances it, so retries and the time limit can be checked to the millisecond. Each poll
 * is a held completeReset call: the test answers it, then advances the clock to bring on the next.
 * The steps build on each other, since waiting needs a challenge and two matching passwords.
 */
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "features/auth/presentation/reset_password_model.h"
#include "tests/features/auth/presentation/auth_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zm::auth {
namespace {

using namespace std::chrono_literals;
using test::kValidAddress;

const QString kPassword = QStringLiteral("new-secret-9");
const QString kNotSeen = QStringLiteral("还没查到转账，链上确认一般需要 1 分钟左右，正在自动重试…");
const QString kTooLong =
    QStringLiteral("等了很久还没查到转账。请确认是从注册地址转出、金额完全一致，然后再点一次。");

// The model is built in the constructor's body, after the fixture's parts exist, and receives its
// address the way a route would hand it over.
struct ResetTest : ::testing::Test, test::AuthFixture {
    std::unique_ptr<ResetPasswordModel> model;

    ResetTest() {
        // The double copies the challenge at the moment a reset starts, so it has to be filled in
        // before start() is called.
        signIn->challenge = {QStringLiteral("ch-1"), QStringLiteral("TPayToAddress1111111111111111111"),
                             QStringLiteral("12.345600"), QDateTime(QDate(2026, 5, 1), QTime(9, 5))};
        model = std::make_unique<ResetPasswordModel>(scope(), QVariant(kValidAddress));
    }
    // Reaches the transfer step with matching passwords typed in.
    void toTransferStep() {
        // Leaves no call running: the challenge request is answered here, so the next answer a
        // test gives goes to the first poll.
        model->start();
        ASSERT_EQ(signIn->calls.back().operation, QStringLiteral("startReset"));
        signIn->succeed();
        ASSERT_TRUE(model->hasChallenge());
        model->setNewPassword(kPassword);
        model->setRepetition(kPassword);
    }
    // The list also holds the startReset calls, so its size would count more than the polls.
    std::size_t completions() const {
        return std::count_if(signIn->calls.begin(), signIn->calls.end(),
                             [](const auto& c) { return c.operation == QStringLiteral("completeReset"); });
    }
    // Code 40910 is the answer that keeps the wait going; the other failures tested here end it.
    void notSeen() { signIn->fail(ApiException(40910, "not yet")); }
};

TEST_F(ResetTest, TheAddressStepChecksTrimsAndMapsEveryFailure) {
    model->setAddress(QString());
    model->start();
    EXPECT_EQ(model->message(), QStringLiteral("请填写你的 USDT（TRC20）地址"));
    EXPECT_TRUE(signIn->calls.empty());

    struct Case {
        std::function<void(test::FakeSignIn&)> fail;
        QString shown;
    } cases[] = {
        {[](auto& s) { s.fail(ApiException(40401, "x")); }, "这个地址还没有注册"},
        {[](auto& s) { s.fail(ApiException(42901, "x")); }, "找回请求太多，请稍后再试"},
        {[](auto& s) { s.fail(ApiException(50303, "x")); }, "找回密码暂未开放，请联系客服"},
        {[](auto& s) { s.fail(ApiException(40001, "服务说不行")); }, "服务说不行"},
        {[](auto& s) { s.fail(TransportError(TransportError::Kind::Refused, "x")); },
         "网络不可用，请稍后再试"},
        {[](auto& s) { s.fail(std::runtime_error("bad answer")); }, "网络不可用，请稍后再试"},
    };
    model->setAddress(QStringLiteral(" ") + kValidAddress + QStringLiteral("  "));
    // One model takes all the cases, so the empty message after start() shows that the text of the
    // previous failure is cleared before the new request is answered.
    for (const auto& c : cases) {
        model->start();
        EXPECT_TRUE(model->starting());
        EXPECT_EQ(model->message(), QString());
        // Enter again while starting: no second challenge.
        model->start();
        EXPECT_EQ(signIn->calls.size(), 1u);
        EXPECT_EQ(signIn->calls[0].first, kValidAddress);
        c.fail(*signIn);
        EXPECT_EQ(model->message(), c.shown);
        EXPECT_FALSE(model->starting());
        EXPECT_FALSE(model->hasChallenge());
        // Empties the record so that the size and the first entry checked in the next round belong
        // to that round.
        signIn->calls.clear();
    }
}

TEST_F(ResetTest, TheTransferStepShowsTheChallengeAndCopiesIt) {
    toTransferStep();
    EXPECT_EQ(model->amount(), QStringLiteral("12.345600"));
    // The deadline is taken from the challenge's time of day, 9 hours and 5 minutes, and shown
    // with a leading zero.
    EXPECT_EQ(model->deadline(), QStringLiteral("请在 09:05 前转账。只转 TRX，不要转 USDT。"));
    model->copyAmount();
    EXPECT_EQ(clipboard->last(), QStringLiteral("12.345600"));
    EXPECT_EQ(overlays.snackText(), QStringLiteral("金额已复制"));
    clock.advance(5s);
    model->copyPayTo();
    EXPECT_EQ(clipboard->last(), QStringLiteral("TPayToAddress1111111111111111111"));
    EXPECT_EQ(overlays.snackText(), QStringLiteral("收款地址已复制"));
    // Lets the last notice run out. Otherwise it would still be showing when the refused copy is
    // checked for showing none.
    clock.advance(5s);
    clipboard->refuse = true;
    model->copyAmount();
    EXPECT_FALSE(overlays.snackShown());

    // Differing passwords: the message, nothing sent, no wait.
    model->setRepetition(QStringLiteral("other-secret-9"));
    // The passwords are compared before anything is sent, so a mismatch neither starts the wait
    // nor uses up a request.
    model->beginWaiting();
    EXPECT_EQ(model->message(), QStringLiteral("两次输入的密码不一样"));
    EXPECT_FALSE(model->waiting());
    EXPECT_EQ(completions(), 0u);

    // "重新发起" returns to the address step with the address kept.
    model->restart();
    EXPECT_FALSE(model->hasChallenge());
    EXPECT_EQ(model->message(), QString());
    EXPECT_EQ(model->address(), kValidAddress);
}

TEST_F(ResetTest, TheWaitRetriesEverySixSecondsUntilSuccess) {
    toTransferStep();
    model->beginWaiting();
    EXPECT_TRUE(model->waiting());
    EXPECT_EQ(model->status(), QStringLiteral("正在查询链上转账…"));
    ASSERT_EQ(completions(), 1u);
    EXPECT_EQ(signIn->calls.back().first, QStringLiteral("ch-1"));
    EXPECT_EQ(signIn->calls.back().second, kPassword);
    model->restart(); // disabled while waiting
    EXPECT_TRUE(model->hasChallenge());

    // A round takes 9 seconds: 3 until the answer and 6 from there to the next request. One
    // millisecond short of those 6 the count must not have moved, which rules out counting from
    // the request.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        clock.advance(3s); // a slow answer: the next try counts from the answer
        notSeen();
        EXPECT_EQ(model->status(), kNotSeen);
        clock.advance(5999ms);
        EXPECT_EQ(completions(), std::size_t(attempt));
        clock.advance(1ms);
        EXPECT_EQ(completions(), std::size_t(attempt + 1));
    }
    signIn->succeed();
    EXPECT_EQ(overlays.snackText(), QStringLiteral("密码已重设，已登录"));
    EXPECT_EQ(wentTo(), QStringList{"go /home"});
    // No retry may be left over after the success, so a further minute adds nothing to the three
    // requests.
    clock.advance(60s);
    EXPECT_EQ(completions(), 3u);
}

// The limit is measured from the tap, not from the latest request, and it takes effect when a
// not-seen answer arrives. Exactly 600 seconds still allows a retry; the answer at 606 does not.
TEST_F(ResetTest, TheFirstNotSeenAnswerAfterSixHundredSecondsEndsTheWait) {
    toTransferStep();
    model->beginWaiting();
    // The first request stays unanswered all this time, and no second one is sent meanwhile, as a
    // retry is planned only once an answer is in.
    clock.advance(594s);
    notSeen(); // 594 s after the tap: one more try
    clock.advance(6s);
    ASSERT_EQ(completions(), 2u);
    notSeen(); // exactly 600 s: still within the limit
    clock.advance(6s);
    ASSERT_EQ(completions(), 3u);
    notSeen(); // 606 s
    EXPECT_FALSE(model->waiting());
    EXPECT_EQ(model->status(), QString());
    EXPECT_EQ(model->message(), kTooLong);
    clock.advance(60s);
    EXPECT_EQ(completions(), 3u);
    // The challenge and the passwords stay for another tap.
    EXPECT_TRUE(model->hasChallenge());
    EXPECT_EQ(model->newPassword(), kPassword);
}

// Code 40401 means something else here than at the address step: there the address is not
// registered, here the reset has expired.
TEST_F(ResetTest, EveryOtherFailureEndsTheWaitWithItsText) {
    struct Case {
        std::function<void(test::FakeSignIn&)> fail;
        QString shown;
    } cases[] = {
        {[](auto& s) { s.fail(ApiException(40401, "x")); }, "这次找回已过期，请返回重新发起"},
        {[](auto& s) { s.fail(ApiException(50303, "x")); }, "链上查询暂时不可用，请稍后再点一次"},
        {[](auto& s) { s.fail(ApiException(40001, "别的原因")); }, "别的原因"},
        {[](auto& s) { s.fail(TransportError(TransportError::Kind::Refused, "x")); },
         "网络不可用，请稍后再点一次"},
    };
    toTransferStep();
    // The same challenge serves all four taps, so each failure must leave the model ready to begin
    // waiting again.
    for (const auto& c : cases) {
        model->beginWaiting();
        c.fail(*signIn);
        EXPECT_EQ(model->message(), c.shown);
        EXPECT_FALSE(model->waiting());
        EXPECT_EQ(model->status(), QString());
    }
    clock.advance(60s);
    // Four requests for four taps: none of these failures planned a retry.
    EXPECT_EQ(completions(), 4u);
    EXPECT_TRUE(navigator.steps.empty());
}

TEST_F(ResetTest, StoppingAndTappingAgainKeepsOneRequestInFlight) {
    toTransferStep();
    model->beginWaiting();
    notSeen();
    // Stopping cancels the pending retry.
    model->stopWaiting();
    EXPECT_FALSE(model->waiting());
    EXPECT_EQ(model->message(), QString());
    clock.advance(60s);
    EXPECT_EQ(completions(), 1u);

    // Stop while a request is out, then tap again: the answer to the one
    // request drives the new wait; no second request is sent.
    model->beginWaiting();
    ASSERT_EQ(completions(), 2u);
    model->stopWaiting();
    model->beginWaiting();
    EXPECT_EQ(completions(), 2u);
    EXPECT_TRUE(model->waiting());
    // Answers the request sent before the stop. The wait begun by the second tap takes it as its
    // own and plans the next try 6 seconds later.
    notSeen();
    EXPECT_EQ(model->status(), kNotSeen);
    clock.advance(6s);
    EXPECT_EQ(completions(), 3u);

    // A not-seen answer after a stop schedules nothing.
    model->stopWaiting();
    notSeen();
    clock.advance(60s);
    EXPECT_EQ(completions(), 3u);
    EXPECT_FALSE(model->waiting());
}

// "停止等待" while a request is out: the request still carries the passwords
// typed before, so they stay on screen, unchangeable, until it is answered.
TEST_F(ResetTest, AfterAStopTheRequestStillOutKeepsThePasswordsItCarries) {
    const QString other = QStringLiteral("other-secret-7");
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen);
        // The double is shared by both rounds, so its list still holds the calls of the first.
        // That is why the checks look at the last call.
        model = std::make_unique<ResetPasswordModel>(scope(), QVariant(kValidAddress));
        toTransferStep();
        model->beginWaiting();
        model->stopWaiting();
        EXPECT_FALSE(model->waiting());
        // The lock follows the request and not the wait: waiting has ended, but the request is
        // still unanswered.
        EXPECT_TRUE(model->locked());
        // These changes and the restart must all be ignored, or the screen would show a password
        // other than the one being set.
        model->setNewPassword(other);
        model->setRepetition(other);
        model->restart();
        EXPECT_EQ(model->newPassword(), kPassword);
        EXPECT_EQ(model->repetition(), kPassword);
        EXPECT_TRUE(model->hasChallenge());
        ASSERT_EQ(signIn->calls.back().second, kPassword);
        if (seen) {
            // Signed in with the password the screen shows.
            signIn->succeed();
            ASSERT_FALSE(navigator.steps.empty());
            EXPECT_EQ(navigator.steps.back().location, QStringLiteral("/home"));
            continue;
        }
        notSeen();
        // The answer releases the lock, and the next wait must send the newly typed password
        // instead of the old one.
        EXPECT_FALSE(model->locked());
        model->setNewPassword(other);
        model->setRepetition(other);
        model->beginWaiting();
        EXPECT_EQ(signIn->calls.back().second, other);
        signIn->succeed();
    }
}

TEST_F(ResetTest, ClosingTheScreenStopsTheWait) {
    toTransferStep();
    model->beginWaiting();
    notSeen();
    model.reset(); // the pending retry goes with the screen
    clock.advance(60s);
    EXPECT_EQ(completions(), 1u);

    // A new model starts at the address step, here with an empty address handed over, so the
    // challenge has to be requested again.
    model = std::make_unique<ResetPasswordModel>(scope(), QVariant(QString()));
    EXPECT_EQ(model->address(), QString());
    model->setAddress(kValidAddress);
    toTransferStep();
    model->beginWaiting();
    // This time a request is out when the screen closes, where the first half of the test closed
    // it between two tries.
    model.reset();
    signIn->succeed(); // signed in by the session; the closed screen shows nothing
    EXPECT_FALSE(overlays.snackShown());
    EXPECT_TRUE(navigator.steps.empty());
}

} // namespace
} // namespace zm::auth
