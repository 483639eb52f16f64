/*
 * Tests the restore model without a page: submit() starts a fake sign-in call, the test answers
 * it, and the model's error, busy flag and navigation are checked. A device-limit failure adds a
 * second stage, where a sheet opens and closing it with a device id starts a replace call. The
 * model stays busy across both stages, which is what blocks a second submit. The final test
 * destroys the model at each of the three waits and then lets the late answer arrive.
 */
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/presentation/restore_model.h"
#include "tests/features/auth/presentation/auth_fixture.h"

#include <gtest/gtest.h>

namespace zm::auth {
namespace {

// The fixture base is constructed before the members, so scope() is usable when the model is
// created.
struct RestoreTest : ::testing::Test, test::AuthFixture {
    std::unique_ptr<RestoreModel> model = std::make_unique<RestoreModel>(scope());

    // Builds the failure that opens the device sheet, listing one device, dev-1. The ticket given
    // here is the one a later replace call must carry.
    static DeviceLimitReached limit(QString ticket = QStringLiteral("ticket-1")) {
        return DeviceLimitReached(ticket, {json::Json{{"id", "dev-1"}, {"display_name", "Office PC"}}}, 2);
    }
};

TEST_F(RestoreTest, TheKeyIsSentAsTypedAndSuccessGoesHome) {
    // The second key has blanks at both ends, and they must reach the call unchanged.
    for (const QString& key : {QString(), QStringLiteral(" zm1234abcd5678efgh9012ijkl ")}) {
        model->setKey(key);
        model->submit();
        EXPECT_TRUE(model->busy());
        // Enter while the restore runs starts no second one.
        model->submit();
        ASSERT_EQ(signIn->calls.size(), 1u);
        EXPECT_EQ(signIn->calls[0].operation, QStringLiteral("restore"));
        EXPECT_EQ(signIn->calls[0].first, key);
        signIn->succeed();
        EXPECT_FALSE(model->busy());
        // Emptied so that the size of 1 and index 0 hold again in the next round.
        signIn->calls.clear();
    }
    // The second restore finds the home screen already shown.
    EXPECT_EQ(wentTo(), QStringList{"go /home"});
}

TEST_F(RestoreTest, EveryFailureShowsUnderTheKeyAndKeepsIt) {
    // Code 42902 maps to a fixed text, while 40901 shows the message that came with it. Transport
    // errors and unknown exceptions share the network text. A limit failure without a ticket ends
    // at once with its own message, leaving the model idle instead of waiting on a sheet.
    struct Case {
        std::function<void(test::FakeSignIn&)> fail;
        QString shown;
    } cases[] = {
        {[](auto& s) { s.fail(ApiException(42902, "slow")); }, "尝试次数过多，请稍后再试"},
        {[](auto& s) { s.fail(ApiException(40901, "正在登录，请稍候")); }, "正在登录，请稍候"},
        {[](auto& s) { s.fail(TransportError(TransportError::Kind::Refused, "x")); },
         "网络不可用，请稍后再试"},
        {[](auto& s) { s.fail(std::runtime_error("odd")); }, "网络不可用，请稍后再试"},
        {[](auto& s) { s.fail(limit(QString())); }, limit().message()},
    };
    model->setKey(QStringLiteral("ZM-AAAA"));
    // One model runs through all the cases, so each round also shows that a failed attempt leaves
    // it ready for another submit.
    for (const auto& c : cases) {
        model->submit();
        c.fail(*signIn);
        EXPECT_EQ(model->error(), c.shown);
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(model->key(), QStringLiteral("ZM-AAAA"));
    }
    // The next attempt clears the error while it runs.
    model->submit();
    EXPECT_EQ(model->error(), QString());
    EXPECT_TRUE(navigator.steps.empty());
}

TEST_F(RestoreTest, DeviceLimitReplacesTheChosenDeviceOrShowsWhy) {
    struct Case {
        QVariant chosen; // what the sheet closes with
        // Null where the sheet closes without a choice, in which case no replace call is expected.
        std::function<void(test::FakeSignIn&)> replace;
        QString shown;
        QStringList wentTo;
    } cases[] = {
        {QStringLiteral("dev-1"), [](auto& s) { s.succeed(); }, "", {"go /home"}},
        {QVariant(), nullptr, limit().message(), {}},
        {QStringLiteral("dev-1"),
         [](auto& s) { s.fail(ApiException(40404, "设备不存在")); },
         "设备不存在",
         {}},
        // Not a service error: the screen's own text, never a blank error.
        {QStringLiteral("dev-1"),
         [](auto& s) { s.fail(TransportError(TransportError::Kind::SendTimeout, "t")); },
         "网络不可用，请稍后再试",
         {}},
    };
    for (const auto& c : cases) {
        // Calls and navigation are cleared each round because the counts and the wentTo comparison
        // below cover a single case.
        signIn->calls.clear();
        navigator.steps.clear();
        model->submit();
        signIn->fail(limit());
        // Exactly one entry also shows that the sheet of the previous round is gone.
        ASSERT_EQ(overlays.entries().size(), 1);
        EXPECT_TRUE(model->busy());
        model->submit(); // Enter while the sheet is open
        EXPECT_EQ(signIn->calls.size(), 1u);
        // Closing hands the value to the waiting model. "dev-1" leads to a replace call, while an
        // invalid QVariant ends the attempt with the limit message as the error.
        overlays.top()->close(c.chosen);
        if (c.replace) {
            ASSERT_EQ(signIn->calls.size(), 2u);
            EXPECT_EQ(signIn->calls[1].operation, QStringLiteral("replace"));
            EXPECT_EQ(signIn->calls[1].first, QStringLiteral("ticket-1"));
            EXPECT_EQ(signIn->calls[1].second, QStringLiteral("dev-1"));
            c.replace(*signIn);
        }
        EXPECT_EQ(model->error(), c.shown);
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(wentTo(), c.wentTo);
    }
}

TEST_F(RestoreTest, ClosingTheScreenDuringAnyWaitLeavesEverythingAlone) {
    // During the restore.
    model->submit();
    // Destroys the model while its call is unanswered; the success that follows must not navigate.
    model.reset();
    signIn->succeed();
    // During the sheet.
    model = std::make_unique<RestoreModel>(scope());
    model->submit();
    signIn->fail(limit());
    model.reset();
    overlays.top()->close(QStringLiteral("dev-1"));
    // Two restores have been started so far. A replace call sent after the model was gone would
    // make this three.
    EXPECT_EQ(signIn->calls.size(), 2u);
    // During the replacement.
    model = std::make_unique<RestoreModel>(scope());
    model->submit();
    signIn->fail(limit());
    overlays.top()->close(QStringLiteral("dev-1"));
    model.reset();
    // Answers the replace call that outlived its model. The navigation check below covers all
    // three stages, as the steps are never cleared in this test.
    signIn->fail(std::runtime_error("late"));
    EXPECT_TRUE(navigator.steps.empty());
}

} // namespace
} // namespace zm::auth
