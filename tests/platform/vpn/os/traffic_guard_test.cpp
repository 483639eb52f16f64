/*
 * Runs the traffic guard against a recording platform and checks which filters are in force, in
 * which order the platform was called and what remains after a release or a failure. A successful
 * hold opens one session and installs a sublayer and its filters in one transaction. The tests set
 * failures on the recording platform before calling hold, then read its call list, its installed
 * filters and its count of unreleased application ids.
 */
#include "platform/standin/recording_filtering_platform.h"
#include "platform/vpn/os/traffic_guard.h"
#include "platform/win32/wfp_ids.h"
#include "tests/support/await.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace zm;
using namespace zm::vpn;
using namespace zm::win32;
using zm::standin::RecordingFilteringPlatform;
using zm::test::await;
namespace wfp = zm::win32::wfp;

namespace {

// Has to equal the guard's own sublayer key, since both the recorded sublayer and the filters are
// compared with it.
const WfpGuid kSublayer{0x8f3c1a20, 0x6b7e, 0x4d5a, {0x9c, 0x1e, 0x2a, 0x7b, 0x6e, 0x5d, 0x4c, 0x31}};
const QString kClient = "C:\\Program Files\\ZomelVPN\\zomel_vpn.exe";
const QString kXray = "C:\\Program Files\\ZomelVPN\\xray.exe";

WfpCondition number(const WfpGuid& field, WfpMatchType match, WfpDataType type, std::uint64_t value) {
    return WfpCondition{field, match, type, value, {}};
}

WfpFilter expected(const WfpGuid& layer, WfpAction action, std::uint8_t weight,
                   std::vector<WfpCondition> conditions) {
    return WfpFilter{u"Zomel", layer, kSublayer, weight, action, std::move(conditions)};
}

// Filters 1 to 7, written out from the guard's table.
std::vector<WfpFilter> expectedBase() {
    const auto v4 = wfp::kLayerAleAuthConnectV4;
    const auto v6 = wfp::kLayerAleAuthConnectV6;
    const auto eq = WfpMatchType::equal;
    const auto loopback = number(wfp::kConditionFlags, WfpMatchType::flagsAllSet, WfpDataType::uint32, 1);
    const auto udp = number(wfp::kConditionIpProtocol, eq, WfpDataType::uint8, 17);
    const auto local = [&](std::uint64_t port) {
        return number(wfp::kConditionIpLocalPort, eq, WfpDataType::uint16, port);
    };
    const auto remote = [&](std::uint64_t port) {
        return number(wfp::kConditionIpRemotePort, eq, WfpDataType::uint16, port);
    };
    // The order matters, as the test compares by index. Within a sublayer the heavier filter is
    // evaluated first, so the permits at 15 win over the blocks at 1. Permitted are loopback, port
    // 53 at one IPv4 address, and DHCP: local 68 to remote 67 for IPv4, 546 to 547 for IPv6.
    return {
        expected(v4, WfpAction::block, 1, {}),
        expected(v6, WfpAction::block, 1, {}),
        expected(v4, WfpAction::permit, 15, {loopback}),
        expected(v6, WfpAction::permit, 15, {loopback}),
        expected(v4, WfpAction::permit, 15,
                 {number(wfp::kConditionIpRemoteAddress, eq, WfpDataType::uint32, 2886926338u), remote(53)}),
        expected(v4, WfpAction::permit, 15, {udp, local(68), remote(67)}),
        expected(v6, WfpAction::permit, 15, {udp, local(546), remote(547)}),
    };
}

// The length is passed explicitly, so the result does not depend on a terminator.
std::u16string utf16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

struct TrafficGuardTest : ::testing::Test {
    // The guard owns the platform and deletes it; this pointer only looks inside. It has to stay
    // declared before guard, whose initializer takes it.
    RecordingFilteringPlatform* platform = new RecordingFilteringPlatform;
    WindowsTrafficGuard guard{std::unique_ptr<FilteringPlatform>(platform)};

    bool hold(QStringList programs) { return await(guard.hold(std::move(programs))); }

    void expectNothingInForce() {
        EXPECT_FALSE(guard.held());
        EXPECT_FALSE(platform->sessionOpen());
        EXPECT_TRUE(platform->installed.empty());
        EXPECT_EQ(platform->liveAppIds(), 0);
    }
};

} // namespace

TEST_F(TrafficGuardTest, InstallsEveryFilterInOneDynamicTransaction) {
    ASSERT_TRUE(hold({kClient, "", kXray, kClient}));
    EXPECT_TRUE(guard.held());

    EXPECT_EQ(platform->lastAuthnService, 10u);
    // Flag 1 asks for a dynamic session, whose objects Windows removes when the session ends, even
    // if the process dies.
    EXPECT_EQ(platform->lastSession.flags, 1u);
    ASSERT_EQ(platform->sublayers.size(), 1u);
    EXPECT_EQ(platform->sublayers[0], (WfpSublayer{kSublayer, u"Zomel断网保护", 0xFFFF}));

    // Each id is freed right after its filter is added, not at the end. That makes 4 opening
    // calls, 7 base filters, 4 rounds of 3 and the commit: 24 calls.
    std::vector<std::string> calls{"load", "open", "begin", "sublayer"};
    calls.insert(calls.end(), 7, "filter");
    for (int i = 0; i < 4; ++i) // two programs (empty and repeated paths dropped), IPv4 then IPv6
        calls.insert(calls.end(), {"appId", "filter", "free"});
    calls.push_back("commit");
    EXPECT_EQ(platform->calls, calls);

    const auto base = expectedBase();
    ASSERT_EQ(platform->installed.size(), 11u);
    for (std::size_t i = 0; i < base.size(); ++i) {
        EXPECT_EQ(platform->installed[i].filter, base[i]) << "filter " << i + 1;
        // appPaths holds one entry per condition, and it is empty for conditions that do not name
        // a program.
        EXPECT_EQ(platform->installed[i].appPaths, std::vector<std::u16string>(base[i].conditions.size()));
    }
    const std::vector<std::pair<QString, WfpGuid>> apps{{kClient, wfp::kLayerAleAuthConnectV4},
                                                        {kClient, wfp::kLayerAleAuthConnectV6},
                                                        {kXray, wfp::kLayerAleAuthConnectV4},
                                                        {kXray, wfp::kLayerAleAuthConnectV6}};
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const auto& added = platform->installed[7 + i];
        // The blob is data from the platform, so it is cleared for the comparison and the program
        // is checked through its recorded path.
        WfpFilter withoutBlob = added.filter;
        ASSERT_EQ(withoutBlob.conditions.size(), 1u);
        EXPECT_EQ(withoutBlob.conditions[0].type, WfpDataType::byteBlob);
        withoutBlob.conditions[0].blob = {};
        EXPECT_EQ(withoutBlob,
                  expected(apps[i].second, WfpAction::permit, 15,
                           {number(wfp::kConditionAleAppId, WfpMatchType::equal, WfpDataType::byteBlob, 0)}));
        EXPECT_EQ(added.appPaths, std::vector<std::u16string>{utf16(apps[i].first)});
    }
    EXPECT_EQ(platform->liveAppIds(), 0);
}

// The second hold answers true without a single call, so kXray is not added to the filters.
// Another set of programs takes effect only after a release.
TEST_F(TrafficGuardTest, HoldingTwiceKeepsOneSessionAndReleaseRemovesIt) {
    ASSERT_TRUE(hold({kClient}));
    const auto calls = platform->calls;
    EXPECT_TRUE(hold({kXray}));
    EXPECT_EQ(platform->calls, calls);
    EXPECT_EQ(platform->opens, 1);

    guard.release();
    expectNothingInForce();
    guard.release();
    EXPECT_EQ(std::count(platform->calls.begin(), platform->calls.end(), "close"), 1);
    EXPECT_TRUE(hold({kClient}));
    // 7 base filters and 2 for the one program.
    EXPECT_EQ(platform->installed.size(), 9u);
}

// Empty paths are dropped before the platform is touched, so not even the library is loaded; a
// release without a hold makes no call either.
TEST_F(TrafficGuardTest, NothingToAllowOpensNoSession) {
    EXPECT_FALSE(hold({}));
    EXPECT_FALSE(hold({"", ""}));
    EXPECT_TRUE(platform->calls.empty());
    guard.release();
    EXPECT_TRUE(platform->calls.empty());
}

TEST_F(TrafficGuardTest, AFailedStepAbortsAndLeavesNoFilter) {
    struct Case {
        const char* name;
        std::function<void(RecordingFilteringPlatform&)> arrange;
        // An abort is expected only for a step that fails between begin and commit. When begin or
        // commit itself fails, the guard goes straight to closing the session.
        bool aborted;
    };
    // failFilterAt counts from zero: 6 is the last base filter, 7 the first program's IPv4 permit
    // and 8 its IPv6 permit.
    const std::vector<Case> cases{
        {"missing program", [](auto& p) { p.missingPrograms = {utf16(kXray)}; }, true},
        {"sublayer", [](auto& p) { p.sublayerStatus = 5; }, true},
        {"first block", [](auto& p) { p.failFilterAt = 0; }, true},
        {"DHCPv6 permit", [](auto& p) { p.failFilterAt = 6; }, true},
        {"IPv6 app permit", [](auto& p) { p.failFilterAt = 8; }, true},
        {"commit", [](auto& p) { p.commitStatus = 5; }, false},
        {"begin", [](auto& p) { p.beginStatus = 5; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new platform and guard for each case keep one case's failure settings and calls out of
        // the next.
        auto* recording = new RecordingFilteringPlatform;
        c.arrange(*recording);
        WindowsTrafficGuard failing{std::unique_ptr<FilteringPlatform>(recording)};
        EXPECT_FALSE(await(failing.hold({kClient, kXray})));
        EXPECT_FALSE(failing.held());
        EXPECT_EQ(std::count(recording->calls.begin(), recording->calls.end(), "abort"), c.aborted ? 1 : 0);
        EXPECT_EQ(recording->calls.back(), "close");
        EXPECT_FALSE(recording->sessionOpen());
        EXPECT_TRUE(recording->installed.empty());
        EXPECT_EQ(recording->liveAppIds(), 0);
    }
}

// Three failures in turn: the library does not load, opening reports an error, and opening reports
// success without giving a handle. In none of them is there a session to close, so no "close" is
// recorded.
TEST_F(TrafficGuardTest, NoLibraryOrNoSessionAnswersFalse) {
    platform->failLoad = true;
    EXPECT_FALSE(hold({kClient}));
    platform->failLoad = false;
    platform->openStatus = 5;
    EXPECT_FALSE(hold({kClient}));
    platform->openStatus = 0;
    platform->openYieldsNoHandle = true;
    EXPECT_FALSE(hold({kClient}));
    expectNothingInForce();
    EXPECT_EQ(std::count(platform->calls.begin(), platform->calls.end(), "close"), 0);
    // Once the failures are gone, holding works.
    platform->openYieldsNoHandle = false;
    EXPECT_TRUE(hold({kClient}));
}
