#include "features/auth/presentation/reset_password_model.h"
#include "features/auth/presentation/restore_model.h"
#include "tests/features/support/standin_pages.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zm::auth {
namespace {

const QUrl kResetPage{QStringLiteral("qrc:/qt/qml/Zomel/Auth/ResetPasswordPage.qml")};
const QUrl kRestorePage{QStringLiteral("qrc:/qt/qml/Zomel/Auth/RestorePage.qml")};
constexpr auto kComplete = "/v1/auth/password-reset/complete";

// The sign-in pages against the service stand-in, signed out on this device.
struct AuthStandinRoad : test::StandinPages {
    void SetUp() override {
        startStandin({});
        harness = std::make_unique<test::PageHarness>(standinOverrides());
    }
    standin::AuthBook::Account& account() { return auth->accounts.front(); }
    // Waits (real network) while the virtual clock moves on in small steps.
    bool runUntil(const std::function<bool()>& done) {
        return scene().waitFor(
            [&] {
                // Moves the clock 100 ms per check, so a six-second delay passes after about 60
                // checks while real replies still get time to arrive.
                harness->clock().advance(std::chrono::milliseconds(100));
                return done();
            },
            15000);
    }
    bool landedHome() {
        // The empty check must come first, since back() on an empty container is undefined.
        return !harness->navigator().steps.empty() &&
               harness->navigator().steps.back().location == QStringLiteral("/home");
    }
    QString storedAccount() {
        // Without a stored session the result is a null string, so comparing it with an account
        // number fails cleanly instead of dereferencing nothing.
        const auto stored = test::await(harness->container().read(sessionStoreProvider)->session());
        return stored ? stored->accountNo : QString();
    }
};

TEST_F(AuthStandinRoad, AResetWaitsForTheTransferAndSignsInWithTheNewPassword) {
    // Two polls are answered as unpaid and the third succeeds, which gives the three requests
    // counted at the end.
    standin.withState([&](standin::State&) { return auth->resetPollsUntilPaid = 2; });
    // The page checks the address's checksum before it sends it.
    auto* model = new ResetPasswordModel(harness->scope(), kAccountAddress);
    ASSERT_NE(harness->showPage(kResetPage, model), nullptr);
    scene().click(QStringLiteral("nextButton"));
    // A failed wait prints the model's message, which tells why no challenge came.
    ASSERT_TRUE(scene().waitFor([&] { return model->hasChallenge(); })) << model->message().toStdString();
    scene().settle();
    EXPECT_TRUE(scene().showsText(QStringLiteral("转账验证")));
    type(QStringLiteral("newPasswordField"), QStringLiteral("new-secret-9"));
    type(QStringLiteral("repetitionField"), QStringLiteral("new-secret-9"));
    scene().click(QStringLiteral("paidButton"));
    ASSERT_TRUE(shows(QStringLiteral("statusText"),
                      QStringLiteral("还没查到转账，链上确认一般需要 1 分钟左右，正在自动重试…")));
    EXPECT_EQ(standin.count("POST", kComplete), 1);
    // The next attempt waits its six seconds.
    harness->clock().advance(std::chrono::milliseconds(5900));
    scene().settle(100);
    EXPECT_EQ(standin.count("POST", kComplete), 1);

    // The first step of this wait brings the virtual clock to six seconds and releases the second
    // poll.
    ASSERT_TRUE(runUntil([&] { return landedHome(); }));
    const auto polls = sent("POST", kComplete);
    ASSERT_EQ(polls.size(), 3u);
    EXPECT_EQ(polls[0].answeredCode, 40910);
    EXPECT_EQ(polls[1].answeredCode, 40910);
    EXPECT_EQ(polls[2].answeredStatus, 200);
    EXPECT_EQ(harness->overlays().snackText(), QStringLiteral("密码已重设，已登录"));
    EXPECT_EQ(storedAccount(), kAccount);
    EXPECT_EQ(standin.withState([&](standin::State&) { return account().password; }), "new-secret-9");
    EXPECT_TRUE(scene().richTextItems().isEmpty());
    EXPECT_TRUE(scene().warnings().isEmpty()) << scene().warnings().join('\n').toStdString();
}

TEST_F(AuthStandinRoad, ARestoreAtTheDeviceLimitReplacesTheDevicePickedInTheSheet) {
    // Gives the second device a model and a last-active time so that its row has known text.
    // withState hands back the lambda's result; there is nothing to report here, hence the 0.
    standin.withState([&](standin::State&) {
        account().deviceLimit = 2;
        account().devices[1].model = "ThinkPad X1";
        account().devices[1].lastSeenAt = "2026-05-01 08:00";
        return 0;
    });
    ASSERT_NE(harness->showPage(kRestorePage, new RestoreModel(harness->scope())), nullptr);
    type(QStringLiteral("keyField"), QString::fromStdString(account().secret));
    scene().click(QStringLiteral("restoreButton"));
    // Finding the row is not enough: its bottom edge must also lie within the view, or the later
    // click could land while the sheet is still moving in.
    ASSERT_TRUE(scene().waitFor([&] {
        const auto* row = scene().find(QStringLiteral("deviceRow1"));
        return row && test::sceneRect(*row).bottom() <= scene().view().height();
    }));
    scene().settle(300);
    shot(QStringLiteral("restore-device-limit"));
    for (const char* text : {"设备数量已达上限（最多 2 台）", "办公室电脑", "家里的笔记本", "从未活跃",
                             "最近活跃 2026-05-01 08:00"})
        EXPECT_TRUE(scene().showsText(QString::fromUtf8(text))) << text;

    scene().click(QStringLiteral("deviceRow1"));
    ASSERT_TRUE(scene().waitFor([&] { return landedHome(); }));
    const auto replaced = sent("POST", "/v1/auth/restore/replace-device");
    ASSERT_EQ(replaced.size(), 1u);
    // The default makes a missing field fail the comparison instead of throwing. Row index 1
    // corresponds to the device dev-2.
    EXPECT_EQ(standin::Json::parse(replaced[0].body).value("remove_device_id", ""), "dev-2");
    // Copies the ids out inside withState, so the checks below work on a snapshot rather than on
    // live server data.
    const auto devices = standin.withState([&](standin::State&) {
        std::vector<std::string> ids;
        for (const auto& d : account().devices)
            ids.push_back(d.deviceId);
        return ids;
    });
    // Still two: dev-2 has left and the device signing in has taken its place, while dev-1 is
    // untouched.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], "dev-1");
    EXPECT_EQ(storedAccount(), kAccount);
    EXPECT_TRUE(scene().warnings().isEmpty()) << scene().warnings().join('\n').toStdString();
}

} // namespace
} // namespace zm::auth
