/*
 * Checks the home screen's decisions and texts as plain functions, without a window or a
 * container. Small helpers build the inputs, and the wider rules run through tables of cases whose
 * trace or message names the failing row. The cases cover how a raw status and a failure become
 * what is displayed, when a tap or the automatic step connects, and how amounts, account values
 * and lines are worded. Expected texts and colours are written out literally, so a change of
 * wording must be made here too.
 */
#include "features/home/presentation/home_rules.h"

#include "features/nodes/data/countries.h"
#include "platform/vpn/profiles/egress_profile.h"

#include <gtest/gtest.h>

#include <limits>

namespace zm::home {
namespace {

using json::Json;
using session::BlockedReason;
using vpn::FailureCode;
using vpn::VpnStatus;

// Fills the inputs from left to right with defaults for the rest, so a table row names just what
// differs from a plain status.
StatusInputs with(VpnStatus raw, std::optional<BlockedReason> reason = std::nullopt,
                  std::optional<FailureCode> code = std::nullopt, QString message = {}, bool demo = false) {
    return StatusInputs{raw, std::move(reason), std::move(code), std::move(message), demo};
}

// Goes through the summary's JSON parsing as well, so wrongly typed fields are tested together
// with the fallback text.
QString accountNumberOf(const Json& me) {
    return accountNumberText(session::AccountSummary::fromJson(me));
}

// The displayed status comes first; eyebrow and colour follow from it, while the word is worked
// out from the full inputs because it may carry a failure's message or the demo wording.
TEST(HomeRules, DisplayedStatusWordEyebrowAndColour) {
    struct Case {
        StatusInputs in;
        VpnStatus shown;
        const char* word;
        const char* eyebrow;
        QRgb colour;
    };
    constexpr auto none = std::nullopt;
    // Two rows show the rule for messages: a connect timeout with the message "x" still reads
    // 连接失败, while a device limit shows its own message and falls back to 连接失败 when that is empty.
    const Case cases[] = {
        {with(VpnStatus::disconnected), VpnStatus::disconnected, "未连接", "STATUS · 连接状态", 0xFF14201C},
        {with(VpnStatus::connecting), VpnStatus::connecting, "正在连接…", "LINKING · 建立隧道", 0xFF2A8C78},
        {with(VpnStatus::connected), VpnStatus::connected, "已连接", "PROTECTED · 已加密", 0xFF3F6B10},
        {with(VpnStatus::connected, none, none, {}, true), VpnStatus::connected, "模拟已连接",
         "PROTECTED · 已加密", 0xFF3F6B10},
        {with(VpnStatus::reconnecting), VpnStatus::reconnecting, "重连中", "LINKING · 建立隧道", 0xFFA66A00},
        {with(VpnStatus::disconnecting), VpnStatus::disconnecting, "正在断开", "STATUS · 连接状态",
         0xFF5E6A62},
        {with(VpnStatus::error, none, FailureCode::connectTimeout, QStringLiteral("x")), VpnStatus::error,
         "连接失败", "ATTENTION · 需要处理", 0xFFC2453A},
        {with(VpnStatus::error, none, FailureCode::deviceLimit, QStringLiteral("设备已满")), VpnStatus::error,
         "设备已满", "ATTENTION · 需要处理", 0xFFC2453A},
        {with(VpnStatus::error, none, FailureCode::deviceLimit, {}), VpnStatus::error, "连接失败",
         "ATTENTION · 需要处理", 0xFFC2453A},
        // An access block shows an error as disconnected, from the failure or the summary.
        {with(VpnStatus::error, none, FailureCode::quotaExhausted), VpnStatus::disconnected, "未连接",
         "STATUS · 连接状态", 0xFF14201C},
        {with(VpnStatus::error, BlockedReason::expired, FailureCode::connectTimeout), VpnStatus::disconnected,
         "未连接", "STATUS · 连接状态", 0xFF14201C},
        // Any other reason text does not block.
        {with(VpnStatus::error, BlockedReason::fromText("OTHER"), FailureCode::connectTimeout),
         VpnStatus::error, "连接失败", "ATTENTION · 需要处理", 0xFFC2453A},
        // A failure code blocks only with the raw status error.
        {with(VpnStatus::connected, none, FailureCode::quotaExhausted), VpnStatus::connected, "已连接",
         "PROTECTED · 已加密", 0xFF3F6B10},
    };
    for (const Case& c : cases) {
        // Several rows share a word, so the trace narrows a failure down to a few rows rather than
        // to one.
        SCOPED_TRACE(c.word);
        EXPECT_EQ(displayedStatus(c.in), c.shown);
        EXPECT_EQ(statusWord(c.in), QString::fromUtf8(c.word));
        // Takes the expected displayed status, not the raw one, so a blocked error must get the
        // eyebrow of a disconnected screen.
        EXPECT_EQ(statusEyebrow(c.shown), QString::fromUtf8(c.eyebrow));
        EXPECT_EQ(statusColour(c.shown).rgba(), c.colour);
    }
    // The eyebrow's colour is a separate rule: when disconnected it is the green that the status
    // uses for connected, while on an error the two colours agree.
    EXPECT_EQ(eyebrowColour(VpnStatus::disconnected).rgba(), 0xFF3F6B10u);
    EXPECT_EQ(eyebrowColour(VpnStatus::error).rgba(), 0xFFC2453Au);
}

// The decision takes the block and the raw status. A tap that would start a connect opens the
// sheet if the plan has expired; a tap that would end a tunnel passes through.
TEST(HomeRules, RingTapOpensTheSheetOnlyInPlaceOfAConnect) {
    const auto expired = std::optional<BlockedReason>(BlockedReason::expired);
    EXPECT_EQ(powerStep(expired, VpnStatus::disconnected), PowerStep::openSheet);
    EXPECT_EQ(powerStep(expired, VpnStatus::error), PowerStep::openSheet);
    // A plan that runs out under a live or pending tunnel never keeps the user in it.
    for (auto raw :
         {VpnStatus::connected, VpnStatus::connecting, VpnStatus::reconnecting, VpnStatus::disconnecting})
        EXPECT_EQ(powerStep(expired, raw), PowerStep::toggle);
    // A reason this client does not know opens no sheet, so the user can still try to connect by
    // hand.
    EXPECT_EQ(powerStep(BlockedReason::fromText("OTHER"), VpnStatus::disconnected), PowerStep::toggle);
    EXPECT_EQ(powerStep(std::nullopt, VpnStatus::disconnected), PowerStep::toggle);
}

// A suspended account gets neither a trial, nor plans, nor a redeem code: its sheet has an empty
// plans label. The trial is offered for a missing plan alone.
TEST(HomeRules, AccessSheetPerCode) {
    struct Case {
        AccessBlock block;
        const char* headline;
        bool trial;
        const char* plans;
        bool redeem;
    };
    const Case cases[] = {
        {AccessBlock::expired, "套餐已到期", false, "查看套餐", true},
        {AccessBlock::quotaExhausted, "流量已用完", false, "买流量包", false},
        {AccessBlock::suspended, "账户暂不可用", false, "", false},
        {AccessBlock::noPlan, "还没开通", true, "查看套餐", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headline);
        const AccessSheet sheet = accessSheet(c.block);
        EXPECT_EQ(sheet.headline, QString::fromUtf8(c.headline));
        // The body must merely exist; its wording is free to change without touching this test.
        EXPECT_FALSE(sheet.body.isEmpty());
        EXPECT_EQ(sheet.trial, c.trial);
        EXPECT_EQ(sheet.plansLabel, QString::fromUtf8(c.plans));
        EXPECT_EQ(sheet.redeem, c.redeem);
    }
}

// A disabled account gives no block here, although the sheet has a suspended form. Such a failure
// stays an error on the screen.
TEST(HomeRules, FailuresThatStandForAnAccessBlock) {
    const std::pair<FailureCode, std::optional<AccessBlock>> cases[] = {
        {FailureCode::noPlan, AccessBlock::noPlan},
        {FailureCode::quotaExhausted, AccessBlock::quotaExhausted},
        {FailureCode::accountDisabled, std::nullopt},
        {FailureCode::deviceLimit, std::nullopt},
        {FailureCode::tier, std::nullopt},
        {FailureCode::connectTimeout, std::nullopt},
    };
    for (const auto& [failure, block] : cases)
        EXPECT_EQ(accessBlockOf(failure), block) << vpn::failureCodeText(failure).toStdString();
}

// Both flags must be true before anything else counts. After that any reason, even an unknown one,
// gives the attempt up for good, and a connect needs the disconnected status.
TEST(HomeRules, AutoConnectDecision) {
    const std::optional<BlockedReason> none;
    EXPECT_EQ(autoConnectStep(false, true, none, VpnStatus::disconnected), AutoConnect::wait);
    EXPECT_EQ(autoConnectStep(true, false, none, VpnStatus::disconnected), AutoConnect::wait);
    EXPECT_EQ(autoConnectStep(true, true, BlockedReason::fromText("OTHER"), VpnStatus::disconnected),
              AutoConnect::giveUp);
    EXPECT_EQ(autoConnectStep(true, true, none, VpnStatus::connected), AutoConnect::wait);
    // After an error the step waits instead of connecting, so a failing line is not retried in a
    // loop.
    EXPECT_EQ(autoConnectStep(true, true, none, VpnStatus::error), AutoConnect::wait);
    EXPECT_EQ(autoConnectStep(true, true, none, VpnStatus::disconnected), AutoConnect::connect);
}

TEST(HomeRules, Formatters) {
    // Units step by 1024 and stop at GB, so 5 << 40 bytes read 5120 GB. One decimal is shown below
    // ten (1536 / 1024 = 1.5) and none from ten up. The largest value is one byte short of 2^34 GB
    // and rounds up to it.
    const std::pair<std::uint64_t, const char*> bytes[] = {
        {512, "512 B"},
        {1023, "1023 B"},
        {1536, "1.5 KB"},
        {10240, "10 KB"},
        {15ull << 20, "15 MB"},
        {5ull << 40, "5120 GB"},
        {std::numeric_limits<std::uint64_t>::max(), "17179869184 GB"},
    };
    for (const auto& [value, text] : bytes)
        EXPECT_EQ(formatBytes(value), QString::fromUtf8(text)) << value;

    // Rates keep one decimal at larger sizes too: 1280 / 1024 = 1.25 shows as 1.3, and 2^40 bytes
    // as 1024.0 GB/s. A negative rate reads as zero.
    const std::pair<double, const char*> rates[] = {
        {980, "980 B/s"}, {1280, "1.3 KB/s"}, {2048, "2.0 KB/s"}, {1099511627776.0, "1024.0 GB/s"},
        {-5, "0 B/s"},
    };
    for (const auto& [value, text] : rates)
        EXPECT_EQ(formatRate(value), QString::fromUtf8(text)) << value;

    using namespace std::chrono;
    // Hours are not folded into days, so 27 hours stay 27.
    EXPECT_EQ(formatDuration(hours(27) + minutes(3) + seconds(9)), QStringLiteral("27:03:09"));
    // A start that lies in the future, as after a clock change, shows zero rather than a negative
    // time.
    EXPECT_EQ(formatDuration(seconds(-40)), QStringLiteral("00:00:00"));
    // Part seconds are cut, not rounded: 999 ms add nothing. The hours may grow to three digits.
    EXPECT_EQ(formatDuration(hours(100) + milliseconds(999)), QStringLiteral("100:00:00"));
}

// Sums stop at the largest value. Plain unsigned addition would wrap, and max + max would come out
// as max - 1.
TEST(HomeRules, TrafficSumSaturates) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(addSaturating(3, 4), 7u);
    EXPECT_EQ(addSaturating(max - 1, 1), max);
    EXPECT_EQ(addSaturating(max, max), max);
}

// An order number becomes part of a route, so anything that could alter the path is refused: a
// slash, dots, a query mark, a percent escape, a space or letters outside ASCII.
TEST(HomeRules, AccountCardTextsTakeOnlySafeValues) {
    for (const char* ok : {"ORD20260101-0001", "a_b", "7"})
        EXPECT_TRUE(isCanonicalOrderNo(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"", "..", "a/b", "a?b", "a%2F", "订单1", " ORD1"})
        EXPECT_FALSE(isCanonicalOrderNo(QString::fromUtf8(bad))) << bad;
    // Each character is allowed here; the length of 65 alone makes it fail.
    EXPECT_FALSE(isCanonicalOrderNo(QString(65, QLatin1Char('A'))));

    EXPECT_EQ(accountNumberOf(Json{{"account_no", "A1000001"}}), QStringLiteral("A1000001"));
    // A number where text is expected counts as missing, the same as an empty or absent field, and
    // shows the dash.
    EXPECT_EQ(accountNumberOf(Json{{"account_no", 42}}), QStringLiteral("—"));
    EXPECT_EQ(accountNumberOf(Json{{"account_no", ""}}), QStringLiteral("—"));
    EXPECT_EQ(accountNumberOf(Json::object()), QStringLiteral("—"));
}

// The id picks the protocol: one that starts with "e" gets VLESS_REALITY, another gets WIREGUARD.
// A line that is not available has a locked reason and no protocols. Host, port and city stay
// unset for the tests to fill in.
nodes::NodeItem line(const QString& id, bool available = true) {
    nodes::NodeItem item;
    item.id = id;
    item.name = QStringLiteral("线路 ") + id;
    item.countryCode = QStringLiteral("JP");
    item.available = available;
    if (!available)
        item.lockedReason = QStringLiteral("MAINTENANCE");
    if (available)
        item.protocols = {id.startsWith(QLatin1Char('e')) ? QStringLiteral("VLESS_REALITY")
                                                          : QStringLiteral("WIREGUARD")};
    return item;
}

TEST(HomeRules, LineCardAndAutomaticHint) {
    const QString hint = QStringLiteral("提示");
    // No chosen id means automatic choice, and the hint passed in becomes the subtitle unchanged.
    EXPECT_EQ(lineCard(std::nullopt, nullptr, false, hint).title, QStringLiteral("自动选择"));
    EXPECT_EQ(lineCard(std::nullopt, nullptr, false, hint).subtitle, hint);
    // An id without a matching line has two readings, told apart by the third argument: the list
    // is still being updated, or the line is really not in it.
    EXPECT_EQ(lineCard(QStringLiteral("1"), nullptr, true, hint).subtitle,
              QStringLiteral("正在更新线路状态"));
    EXPECT_EQ(lineCard(QStringLiteral("1"), nullptr, false, hint).subtitle,
              QStringLiteral("列表中找不到，请刷新或重新选择"));

    nodes::NodeItem own = line(QStringLiteral("1"));
    const LineCard card = lineCard(own.id, &own, false, hint);
    EXPECT_FALSE(card.flag.isEmpty());
    EXPECT_EQ(card.subtitle, nodes::countryName(QStringLiteral("JP"))); // no city
    nodes::NodeItem egress = line(QStringLiteral("e7"));
    egress.city = QStringLiteral("东京");
    // The subtitle's parts are joined in a fixed order: city, protocol label, then the note on
    // UDP. The check is on the ending, so the country in front is left open.
    EXPECT_TRUE(lineCard(egress.id, &egress, false, hint)
                    .subtitle.endsWith(QStringLiteral(" · 东京 · ") +
                                       vpn::egressProtocolLabel(QStringLiteral("VLESS_REALITY")) +
                                       QStringLiteral(" · 不支持 UDP")));
    // For a closed line the reason takes the place of the country.
    const nodes::NodeItem closed = line(QStringLiteral("2"), false);
    EXPECT_EQ(lineCard(closed.id, &closed, false, hint).subtitle, closed.unavailableLabel());

    const QString byProbe = QStringLiteral("连接时按本机延迟检测选择可用线路");
    // Neither line has a host or a port, so the hint promises no latency check.
    nodes::NodeList lines{line(QStringLiteral("e1")), line(QStringLiteral("e2"))};
    EXPECT_EQ(autoHint(&lines), QStringLiteral("连接时自动使用可用线路"));
    // With a host and a port on one WIREGUARD line, the list has something to probe and the hint
    // changes, even though the other two lines stay as they were.
    own.host = QStringLiteral("198.51.100.7");
    own.port = 51820;
    lines.push_back(own);
    EXPECT_EQ(autoHint(&lines), byProbe);
    // A list that is not there yet gets the probing text, unlike a list known to hold nothing to
    // probe.
    EXPECT_EQ(autoHint(nullptr), byProbe);
}

} // namespace
} // namespace zm::home
