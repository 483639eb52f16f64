/*
 * Tests the registration model without a screen, on the same fixture as the sign-in model. A valid
 * submit passes through two calls, first the invite hint and then the registration itself. The
 * double answers the hint at once unless a test sets holdInviteHint, so usually the call left
 * running is the registration. Ending a call resumes the model before the next check runs.
 */
#include "core/network/api/api_exception.h"
#include "core/network/http/transport_error.h"
#include "features/auth/presentation/register_model.h"
#include "tests/features/auth/presentation/auth_fixture.h"

#include <gtest/gtest.h>

namespace zm::auth {
namespace {

using test::kValidAddress;

// The fixture is a base class and therefore ready before the model is built from its scope.
struct RegisterTest : ::testing::Test, test::AuthFixture {
    std::unique_ptr<RegisterModel> model = std::make_unique<RegisterModel>(scope());

    void fill(const QString& address, const QString& password, const QString& repetition) {
        model->setAddress(address);
        model->setPassword(password);
        model->setRepetition(repetition);
    }
    // The password serves as its own repetition. The call left running is the registration, or the
    // invite hint when holdInviteHint is set.
    void submitValid(const QString& password = QStringLiteral("abc12345")) {
        fill(kValidAddress, password, password);
        model->submit();
        ASSERT_TRUE(signIn->running());
    }
};

// Address and password are judged in the same submit, so the first and third cases show two errors
// together. In the second only the last digit of the repetition differs; in the third eight
// letters meet the length but lack a digit.
TEST_F(RegisterTest, BothChecksShowAtOnceAndNothingIsSent) {
    struct Case {
        QString address, password, repetition, addressError, passwordError;
    } cases[] = {
        {"", "", "", "请填写你的 USDT（TRC20）地址", "密码至少 8 位"},
        {kValidAddress, "abc12345", "abc12346", "", "两次输入的密码不一样"},
        {"T123", "abcdefgh", "abcdefgh", "TRC20 地址以 T 开头，共 34 位", "密码需要同时包含字母和数字"},
    };
    for (const auto& c : cases) {
        fill(c.address, c.password, c.repetition);
        model->submit();
        EXPECT_EQ(model->addressError(), c.addressError);
        EXPECT_EQ(model->passwordError(), c.passwordError);
        EXPECT_FALSE(model->busy());
    }
    EXPECT_TRUE(signIn->calls.empty());
}

TEST_F(RegisterTest, RegistersTheTrimmedAddressAfterTheInviteHintAndGoesHome) {
    // Holding the hint makes the order visible: the registration may not be recorded until the
    // hint has been answered.
    signIn->holdInviteHint = true;
    // The address loses its outer spaces, while the password keeps its leading one.
    fill(QStringLiteral(" ") + kValidAddress + QStringLiteral("  "), QStringLiteral(" abc12345"),
         QStringLiteral(" abc12345"));
    model->submit();
    EXPECT_TRUE(model->busy());
    ASSERT_EQ(signIn->calls.size(), 1u);
    EXPECT_EQ(signIn->calls[0].operation, QStringLiteral("inviteHint"));
    // Answers the hint, and the model sends the registration before this returns. The next
    // succeed() therefore ends the registration.
    signIn->succeed();
    ASSERT_EQ(signIn->calls.size(), 2u);
    EXPECT_EQ(signIn->calls[1].operation, QStringLiteral("register"));
    EXPECT_EQ(signIn->calls[1].first, kValidAddress);
    EXPECT_EQ(signIn->calls[1].second, QStringLiteral(" abc12345"));
    model->submit(); // Enter while busy
    EXPECT_EQ(signIn->calls.size(), 2u);
    EXPECT_EQ(model->formError(), QString());
    signIn->succeed();
    EXPECT_EQ(wentTo(), QStringList{"go /home"});
    EXPECT_FALSE(model->busy());
}

// Of these failures only 40909 marks the address as already registered. The transport error is the
// one that goes to the log.
TEST_F(RegisterTest, ServiceAndUnexpectedFailuresShowInTheFooter) {
    struct Case {
        std::function<void(test::FakeSignIn&)> fail;
        QString shown;
        bool alreadyRegistered;
        QString logged;
    } cases[] = {
        {[](auto& s) { s.fail(ApiException(40909, "taken")); }, "这个地址已经注册过了，请直接登录。", true,
         ""},
        {[](auto& s) { s.fail(ApiException(42901, "slow")); }, "操作太频繁，请稍后再试", false, ""},
        {[](auto& s) { s.fail(ApiException(40001, "地址格式不正确")); }, "地址格式不正确", false, ""},
        {[](auto& s) { s.fail(TransportError(TransportError::Kind::Tls, "bad certificate")); },
         "网络不可用，请稍后再试", false, "register TransportError"},
    };
    const QString password = QStringLiteral("Very-secret-42");
    for (const auto& c : cases) {
        submitValid(password);
        // The hint was not held, so this ends the registration call.
        c.fail(*signIn);
        EXPECT_EQ(model->formError(), c.shown);
        EXPECT_EQ(model->alreadyRegistered(), c.alreadyRegistered);
        EXPECT_FALSE(model->busy());
        EXPECT_EQ(model->repetition(), password);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(logText().contains(c.logged));
        }
    }
    EXPECT_FALSE(logText().contains(password));
    EXPECT_TRUE(navigator.steps.empty());
}

TEST_F(RegisterTest, AnAddressAlreadyRegisteredIsHandedToTheSignInScreenUntilTheNextSubmit) {
    // No address has been refused yet, so the sign-in screen is given nothing, an invalid QVariant
    // and not an empty string.
    model->toLogin();
    submitValid();
    signIn->fail(ApiException(40909, "taken"));
    // Editing the address after the refusal does not clear the flag, and the address is handed
    // over as it now stands, trimmed.
    model->setAddress(QStringLiteral(" ") + kValidAddress);
    model->toLogin();
    ASSERT_EQ(navigator.steps.size(), 2u);
    EXPECT_EQ(navigator.steps[0].extra, QVariant());
    EXPECT_EQ(navigator.steps[1].location, QStringLiteral("/onboarding/login"));
    EXPECT_EQ(navigator.steps[1].extra, QVariant(kValidAddress));

    // A new submit clears the footer and the flag before it runs.
    model->submit();
    EXPECT_FALSE(model->alreadyRegistered());
    EXPECT_EQ(model->formError(), QString());
    model->toLogin(); // busy: ignored
    EXPECT_EQ(navigator.steps.size(), 2u);
    // A failure with another code leaves the flag cleared, so the address is no longer handed
    // over.
    signIn->fail(ApiException(40001, "x"));
    model->toLogin();
    EXPECT_EQ(navigator.steps.back().extra, QVariant());
}

TEST_F(RegisterTest, ClosingTheScreenDuringEitherWaitLeavesEverythingAlone) {
    signIn->holdInviteHint = true;
    submitValid();
    model.reset();
    signIn->succeed(); // the hint: registration never starts
    EXPECT_EQ(signIn->calls.size(), 1u);

    // From here the hint is answered at once, so the wait in which the screen closes is the
    // registration's.
    signIn->holdInviteHint = false;
    for (int outcome = 0; outcome < 3; ++outcome) {
        model = std::make_unique<RegisterModel>(scope());
        submitValid();
        model.reset();
        if (outcome == 0)
            signIn->succeed();
        else if (outcome == 1)
            signIn->fail(ApiException(40909, "taken"));
        else
            signIn->fail(std::runtime_error("odd"));
    }
    EXPECT_TRUE(navigator.steps.empty());
}

TEST_F(RegisterTest, PasteReplacesTheAddressOnlyWithText) {
    model->setAddress(QStringLiteral("typed"));
    // Spaces and tabs alone count as no text and leave the typed address in place.
    clipboard->held = QStringLiteral(" \t");
    model->paste();
    EXPECT_EQ(model->address(), QStringLiteral("typed"));
    clipboard->held = QStringLiteral("  ") + kValidAddress;
    model->paste();
    EXPECT_EQ(model->address(), kValidAddress);
}

} // namespace
} // namespace zm::auth
