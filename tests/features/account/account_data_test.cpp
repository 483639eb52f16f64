/*
 * Covers how account data is read from JSON, turned into labels and guarded before a device is
 * removed. The parsing tests start from one valid object and change a member at a time, which
 * separates values that are tolerated from those that reject the whole object. The label tests are
 * tables of input and shown text. The removal tests fix the key derived from a device id and run
 * the identity check against a fake that records what it was asked.
 */
#include "core/security/local_auth/local_authenticator.h"
#include "features/account/data/account_device.h"
#include "features/account/data/account_labels.h"
#include "features/account/data/device_removal.h"
#include "platform/standin/local_auth/refusing_local_authenticator.h"
#include "tests/features/support/json_cases.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace zm;
using namespace zm::account;
using zm::test::kNull;
using zm::test::with;
using Json = json::Json;

namespace {

Json validDevice() {
    return Json::parse(R"({"id":"dev-1","display_name":"办公室电脑","platform":"WINDOWS","model":"ThinkPad",
        "is_current":true,"last_seen_at":"2024-05-01T08:00:00Z","created_at":"2024-04-01T08:00:00Z"})");
}

// Answers at once with whatever the answer field holds at that moment, and keeps each request for
// inspection. It refuses until a test says otherwise.
class FakeAuthenticator final : public LocalAuthenticator {
public:
    bool answer = false;
    std::vector<LocalAuthRequest> requests;
    Task<bool> authenticate(LocalAuthRequest request) override {
        requests.push_back(request);
        co_return answer;
    }
};

} // namespace

TEST(AccountDevice, MissingTextsAreEmptyAndBadTimesNone) {
    const AccountDevice full = AccountDevice::fromJson(validDevice());
    EXPECT_TRUE(full.isCurrent);
    EXPECT_EQ(full.lastSeenAt, QDateTime(QDate(2024, 5, 1), QTime(8, 0), QTimeZone::utc()));

    // Each member is unusable in its own way: a null name and an absent model become empty texts,
    // and a time that cannot be parsed or is null becomes no time.
    const AccountDevice bare = AccountDevice::fromJson(Json::parse(
        R"({"id":"dev-2","display_name":null,"is_current":"true","last_seen_at":"yesterday","created_at":null})"));
    EXPECT_TRUE(bare.displayNameText.isEmpty());
    EXPECT_TRUE(bare.model.isEmpty());
    EXPECT_FALSE(bare.isCurrent); // only the JSON value true counts
    EXPECT_FALSE(bare.lastSeenAt);
    EXPECT_FALSE(bare.createdAt);

    // A wrong type is an error where a bad text is not: last_seen_at of "yesterday" above reads as
    // no time, while the number 1 rejects the device.
    test::expectEachRejected(validDevice(),
                             {{"id", std::nullopt}, {"id", 7}, {"model", 1}, {"last_seen_at", 1}},
                             "设备数据无效", AccountDevice::fromJson);
    // Members nobody names are the service's business; no length is asked of a text.
    test::expectEachAccepted(validDevice(), {{"os_version", "10.0.22631"}, {"id", ""}},
                             AccountDevice::fromJson);
}

TEST(AccountDevice, DisplayNameFallsBackByPlatform) {
    // The first text that is not empty wins, the display name before the model; the platform is
    // asked last. Its match is exact, so "Ios" gets the general label and not the one for "IOS".
    const struct {
        const char* display;
        const char* model;
        const char* platform;
        const char* shown;
    } cases[] = {
        {"办公室电脑", "ThinkPad", "IOS", "办公室电脑"},
        {"", "ThinkPad", "IOS", "ThinkPad"},
        {"", "", "IOS", "iPhone / iPad"},
        {"", "", "ANDROID", "Android 设备"},
        {"", "", "Ios", "我的设备"},
        {"", "", "WINDOWS", "我的设备"},
    };
    for (const auto& c : cases) {
        AccountDevice d;
        d.displayNameText = QString::fromUtf8(c.display);
        d.model = QString::fromUtf8(c.model);
        d.platform = QString::fromUtf8(c.platform);
        EXPECT_EQ(d.displayName(), QString::fromUtf8(c.shown)) << c.platform;
    }
}

TEST(DeviceList, ReadsDevicesAndLimit) {
    Json data = Json::object();
    data["devices"] = Json::array({validDevice(), with(validDevice(), "id", std::string("dev-2"))});
    data["device_limit"] = 3;
    const DeviceList list = DeviceList::fromJson(data);
    ASSERT_EQ(list.devices.size(), 2u);
    EXPECT_EQ(list.devices[1].id, "dev-2");
    EXPECT_EQ(list.deviceLimit, 3);

    // An absent limit reads as 0 and an absent device list as an empty one; neither is an error.
    EXPECT_EQ(DeviceList::fromJson(Json::parse(R"({"devices":[]})")).deviceLimit, 0);
    EXPECT_TRUE(DeviceList::fromJson(Json::object()).devices.empty());
    // The limit must be a JSON integer, so 3.0 is refused although it equals 3. Its range is not
    // checked: -1 is accepted below.
    test::expectEachRejected(
        data,
        {{"devices", "dev-1"}, {"devices", Json::array({1})}, {"device_limit", 3.0}, {"device_limit", "3"}},
        "设备数据无效", DeviceList::fromJson);
    test::expectEachAccepted(data, {{"device_limit", -1}, {"page", 1}}, DeviceList::fromJson);
}

TEST(AccountLabels, BalanceDropsTrailingZeros) {
    // Zeros are dropped only after a decimal point, and the point goes with them when nothing is
    // left: "3.000" gives "3", but "100" stays. A text that is not a plain unsigned decimal shows
    // the dash, while a value that is no text at all, even the number 12.5, shows "0".
    const struct {
        Json value;
        const char* label;
    } cases[] = {{"12.500", "12.5"}, {"3.000", "3"}, {"7", "7"}, {"0.0", "0"}, {"100", "100"},
                 {"1e3", "—"},       {"-1", "—"},    {"", "—"},  {"1.", "—"},  {" 1", "—"},
                 {12.5, "0"},        {nullptr, "0"}, {true, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(accountBalanceLabel(c.value), QString::fromUtf8(c.label)) << c.value.dump();
}

TEST(AccountLabels, DateIsLocalMinutesOrNoRecord) {
    // Seconds are cut off and not rounded: 07:09:59 shows as 07:09.
    EXPECT_EQ(accountDateLabel(QDateTime(QDate(2024, 3, 5), QTime(7, 9, 59))), "2024-03-05 07:09");
    EXPECT_EQ(accountDateLabel(std::nullopt), "暂无记录");
    const QDateTime utc(QDate(2024, 3, 5), QTime(7, 9), QTimeZone::utc());
    // The expected text is worked out through the local zone too, so the test holds wherever it
    // runs.
    EXPECT_EQ(accountDateLabel(utc), utc.toLocalTime().toString("yyyy-MM-dd HH:mm"));
}

TEST(DeviceRemoval, KeyIsTheNameBasedUuidOfTheDevice) {
    // A fixed literal pins the derivation itself; comparing two calls in one run could not show
    // that the key stays the same from one run to the next.
    EXPECT_EQ(deviceRemovalKey("dev-1"), "640f172c-a4f2-5f61-8f03-b5ba36d3e002");
    EXPECT_EQ(deviceRemovalKey("dev-1"), deviceRemovalKey("dev-1"));
    EXPECT_NE(deviceRemovalKey("dev-1"), deviceRemovalKey("dev-2"));
}

TEST(DeviceRemoval, ConfirmsOnlyAVerifiedUser) {
    auto fake = std::make_shared<FakeAuthenticator>();
    // The test keeps its own pointer to the fake, so changing the answer later affects this same
    // authenticator.
    DeviceRemovalAuthenticator auth(fake);
    EXPECT_FALSE(test::await(auth.confirmIdentity()));
    fake->answer = true;
    EXPECT_TRUE(test::await(auth.confirmIdentity()));
    ASSERT_EQ(fake->requests.size(), 2u);
    const LocalAuthRequest& r = fake->requests[0];
    EXPECT_EQ(r.reason, "请验证身份，以移除这台设备");
    EXPECT_TRUE(r.useErrorDialogs);
    EXPECT_FALSE(r.stickyAuth);
    EXPECT_TRUE(r.sensitiveTransaction);
    EXPECT_FALSE(r.biometricOnly);

    DeviceRemovalAuthenticator onLinux(std::make_shared<RefusingLocalAuthenticator>());
    EXPECT_FALSE(test::await(onLinux.confirmIdentity())); // fails closed
}
