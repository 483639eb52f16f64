/*
 * Exercises how lines are picked for probing and how probe answers turn into a choice. The pure
 * functions come first: country order by UTC offset, round-robin target lists, medians and the
 * automatic picks. The run tests then start probeNodes or probeNodeQuality on a VirtualClock with
 * a ScriptedProbe, so time moves only when a test advances it, and the recorded calls show which
 * hosts were asked and in what order. Clearing the fixture's active flag in the middle of a run
 * ends it early.
 */
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "features/connection/selection/probing.h"
#include "tests/support/started.h"

#include <QHash>

#include <gtest/gtest.h>

#include <deque>

using namespace zm;
using namespace zm::connection;
using namespace std::chrono_literals;
using nodes::NodeItem;
using nodes::NodeList;
using zm::test::start;

namespace {

// An available line with a probe host ("h" + id) and port.
NodeItem line(QString id, QString country) {
    // These defaults pass both canAutoSelect and selectProbeTargets, so a case can spoil one field
    // through with() and know that this field decides the result.
    NodeItem n;
    n.id = id;
    n.name = QStringLiteral("线路 ") + id;
    n.countryCode = std::move(country);
    n.available = true;
    n.host = QStringLiteral("h") + id;
    n.port = 443;
    n.protocols = {QStringLiteral("WIREGUARD")};
    return n;
}

// Takes the line by value and returns the changed copy, so a base line such as own or egress can
// serve many cases unchanged.
NodeItem with(NodeItem n, const std::function<void(NodeItem&)>& change) {
    change(n);
    return n;
}

QStringList idsOf(const NodeList& lines) {
    QStringList ids;
    for (const auto& n : lines)
        ids.append(n.id);
    return ids;
}

// Lines "<country><i>" for i = 1..count.
NodeList country(const QString& code, int count) {
    NodeList lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(line(code + QString::number(i), code));
    return lines;
}

NodeList joined(std::initializer_list<NodeList> parts) {
    NodeList all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST(NearbyCountryCodes, FollowTheTimeZone) {
    const QStringList east = {"SG", "HK", "JP", "TW", "KR", "MY", "TH", "VN", "PH", "AU"};
    const QStringList south = {"SG", "HK", "IN", "JP", "AE"};
    const QStringList europe = {"DE", "NL", "FR", "GB", "SG"};
    const QStringList west = {"GB", "DE", "NL", "FR", "SG"};
    const QStringList america = {"US", "CA", "JP", "SG", "HK"};
    const QStringList other = {"SG", "JP", "HK", "DE", "US"};
    // Offsets are in seconds, and many sit right at the edge of a band. The east list holds at
    // 6:30 and at 10:00, while 10:01 already falls to the fallback list. The west list holds at
    // -1:00 but not at -1:01.
    const std::vector<std::pair<int, QStringList>> cases = {
        {8 * 3600, east},
        {10 * 3600, east},
        {6 * 3600 + 30 * 60, east},
        {6 * 3600 + 1799, south}, // 6:29:59 is 389 whole minutes
        {5 * 3600 + 30 * 60, south},
        {4 * 3600, south},
        {3 * 3600 + 59 * 60, europe},
        {3600, europe},
        {0, west},
        {-3600, west},
        {-30 * 60, west},
        {-3600 - 60, other},
        {-3 * 3600, america},
        {-5 * 3600, america},
        {-10 * 3600, america},
        {-10 * 3600 - 30 * 60, other},
        {10 * 3600 + 60, other},
        {14 * 3600, other},
        {-2 * 3600, other},
    };
    for (const auto& [offset, expected] : cases)
        EXPECT_EQ(nearbyCountryCodes(offset), expected) << offset;
}

TEST(SelectProbeTargets, RoundRobinOverNearbyCountriesWithinTheLimits) {
    struct Case {
        const char* what;
        std::chrono::seconds offset;
        NodeList lines;
        QStringList expected;
    };
    const NodeList tenCountries =
        joined({country("SG", 5), country("HK", 5), country("JP", 5), country("TW", 5), country("KR", 5),
                country("MY", 5), country("TH", 5), country("VN", 5), country("PH", 5), country("AU", 5)});
    // Two full passes over ten countries give 20 targets, and four from the third pass reach the
    // overall limit of 24. The limit per country is 3, as the case with 30 lines of one country
    // shows.
    QStringList tenExpected;
    for (const QString pass : {"1", "2"})
        for (const QString code : {"SG", "HK", "JP", "TW", "KR", "MY", "TH", "VN", "PH", "AU"})
            tenExpected.append(code + pass);
    tenExpected += QStringList{"SG3", "HK3", "JP3", "TW3"};

    // At +8 the first pass takes sg1 and jp1 from the listed countries, then de1, as DE is not in
    // the east list; jp2 waits for the second pass. At +1 DE is listed first and JP not at all, so
    // jp1 falls behind sg1.
    const NodeList mixed = {line("de1", "DE"), line("jp1", "JP"), line("sg1", "SG"), line("jp2", "JP")};
    const std::vector<Case> cases = {
        {"one country of 30", 8h, country("JP", 30), {"JP1", "JP2", "JP3"}},
        {"ten countries of 5", 8h, tenCountries, tenExpected},
        {"+8: Singapore, Japan, then Germany", 8h, mixed, {"sg1", "jp1", "de1", "jp2"}},
        {"+1: Germany first", 1h, mixed, {"de1", "sg1", "jp1", "jp2"}},
        {"+5:30", 5h + 30min, mixed, {"sg1", "jp1", "de1", "jp2"}},
        {"-5", -5h, mixed, {"jp1", "sg1", "de1", "jp2"}},
        {"codes trimmed and upper-cased, empty is ZZ among the unlisted by code",
         8h,
         {line("zz1", ""), line("fr1", "FR"), line("sg1", " sg "), line("aa1", "AA"), line("sg2", "SG")},
         {"sg1", "aa1", "fr1", "zz1", "sg2"}},
        {"unavailable and unprobeable lines are left out",
         8h,
         {with(line("1", "SG"), [](NodeItem& n) { n.available = false; }),
          with(line("2", "SG"), [](NodeItem& n) { n.host.reset(); }),
          with(line("3", "SG"), [](NodeItem& n) { n.port.reset(); }), line("4", "SG")},
         {"4"}},
        {"nothing to probe", 8h, {}, {}},
    };
    for (const auto& c : cases) {
        // The selection reads the time zone from the clock it is given, so each case gets a new
        // clock with its own offset.
        VirtualClock clock;
        clock.setUtcOffset(c.offset);
        EXPECT_EQ(idsOf(selectProbeTargets(c.lines, clock)), c.expected) << c.what;
    }
}

TEST(MedianLatency, MiddleOrRoundedMeanOfTheMiddlePair) {
    // Samples need not be sorted. An even count takes the mean of the middle pair, with halves
    // rounded away from zero: 30 and 41 give 35.5, so 36, while -10 and -11 give -10.5, so -11.
    const std::vector<std::pair<std::vector<qint64>, std::optional<qint64>>> cases = {
        {{}, std::nullopt},     {{7}, 7},       {{50, 30, 40}, 40}, {{11, 10}, 11}, {{30, 41}, 36},
        {{40, 30, 50, 20}, 35}, {{10, 12}, 11}, {{-10, -11}, -11},
    };
    for (const auto& [samples, expected] : cases)
        EXPECT_EQ(medianLatency(samples), expected);
}

TEST(AutomaticChoice, CanAutoSelectFastestProbedAndPreferredEgress) {
    const NodeItem own = line("1", "JP");
    // An egress line has neither host nor port. That would rule out an own line, but here the
    // allowEgress argument decides.
    const NodeItem egress = with(line("e1", "HK"), [](NodeItem& n) {
        n.host.reset();
        n.port.reset();
        n.protocols = {QStringLiteral("VLESS")};
    });
    // An online count equal to the capacity already makes a line full; 9 of 10 does not.
    const auto full = [](NodeItem& n) {
        n.capacityUsers = 10;
        n.onlineCount = 10;
    };
    struct Case {
        const char* what;
        NodeItem line;
        bool allowEgress;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"own line", own, false, true},
        {"unavailable", with(own, [](NodeItem& n) { n.available = false; }), false, false},
        {"saturated", with(own, [](NodeItem& n) { n.saturated = true; }), false, false},
        {"full", with(own, full), false, false},
        {"below capacity",
         with(own,
              [](NodeItem& n) {
                  n.capacityUsers = 10;
                  n.onlineCount = 9;
              }),
         false, true},
        {"capacity 0 is not full",
         with(own,
              [](NodeItem& n) {
                  // A capacity of 0 sets no limit, so 3 users online do not make the line full.
                  n.capacityUsers = 0;
                  n.onlineCount = 3;
              }),
         false, true},
        {"no host", with(own, [](NodeItem& n) { n.host.reset(); }), false, false},
        {"no protocol", with(own, [](NodeItem& n) { n.protocols.clear(); }), false, false},
        {"egress not allowed", egress, false, false},
        {"egress allowed", egress, true, true},
        {"full egress", with(egress, full), true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canAutoSelect(c.line, c.allowEgress), c.expected) << c.what;

    const NodeList lines = {line("1", "JP"), line("2", "JP"), line("3", "JP"), line("4", "JP")};
    EXPECT_EQ(fastestProbed(lines, {{"1", std::nullopt}, {"4", 80}, {"2", 80}, {"3", 95}})->id, "2");
    EXPECT_EQ(fastestProbed(lines, {{"1", std::nullopt}, {"2", std::nullopt}}), std::nullopt);
    // A result for an id that is not among the lines is ignored.
    EXPECT_EQ(fastestProbed(lines, {{"9", 1}}), std::nullopt);

    const auto named = [&](QString id, QString name, bool recommended) {
        return with(egress, [&](NodeItem& n) {
            n.id = id;
            n.name = name;
            n.isRecommended = recommended;
        });
    };
    // A recommendation outweighs the name: e2 wins although A sorts before B.
    EXPECT_EQ(preferredEgress({named("e1", "A", false), named("e2", "B", true), own})->id, "e2");
    // Without a recommendation the name decides, then the id: e1 and e2 are both named A, so e1
    // wins from the last place.
    EXPECT_EQ(
        preferredEgress({named("e3", "B", false), named("e2", "A", false), named("e1", "A", false)})->id,
        "e1");
    // Full or unavailable lines drop out before the ranking, so a plain e3 beats two recommended
    // ones.
    EXPECT_EQ(preferredEgress({with(named("e1", "A", true), full),
                               with(named("e2", "A", true), [](NodeItem& n) { n.available = false; }),
                               named("e3", "Z", false)})
                  ->id,
              "e3");
    // An own line is no candidate here, even when it is the only line.
    EXPECT_EQ(preferredEgress({own}), std::nullopt);
}

namespace {

// The engine's probe, scripted per host: each call takes the next answer
// (after its delay on the virtual clock); without one, it answers 50 ms.
class ScriptedProbe {
public:
    // An empty ms stands for a probe that ends without a measurement; fails makes it throw
    // instead. Both take effect only after the delay.
    struct Answer {
        std::chrono::milliseconds delay = 10ms;
        std::optional<qint64> ms;
        bool fails = false;
    };
    // One hour lies far beyond the two-second limit of a probe, yet within the two hours that
    // TearDown advances.
    static Answer hang() { return {1h, 1, false}; }

    explicit ScriptedProbe(VirtualClock& clock)
        : m_clock(clock) {}

    // Answers are appended, so a second call for the same host extends its queue.
    void script(const QString& host, std::vector<Answer> answers) {
        auto& queue = m_script[host];
        queue.insert(queue.end(), answers.begin(), answers.end());
    }

    // Not a coroutine itself: a timed-out probe outlives the run's copy of
    // this callable, so the answer is made by a member of the fixture.
    LineProbe probe() {
        // The lambda holds only this pointer, so the ScriptedProbe has to outlive each probe
        // started through it, including those that timed out.
        return [this](QString host, int port) { return answer(std::move(host), port); };
    }

    QStringList calls;

private:
    Task<std::optional<qint64>> answer(QString host, int port) {
        EXPECT_EQ(port, 443);
        // Recorded before the sleep, so calls lists the probes begun, not those finished. The test
        // of the limit in flight depends on that.
        calls.append(host);
        Answer next{10ms, 50, false};
        // The answer is copied out before the coroutine suspends. Another probe may insert a new
        // host into the hash meanwhile, which can invalidate references to its queues.
        if (auto& queue = m_script[host]; !queue.empty()) {
            next = queue.front();
            queue.pop_front();
        }
        co_await m_clock.sleep(next.delay);
        if (next.fails)
            throw std::runtime_error("connect refused");
        co_return next.ms;
    }

    VirtualClock& m_clock;
    QHash<QString, std::deque<Answer>> m_script;
};

class ProbeRunTest : public ::testing::Test {
protected:
    // Hung probes end too, so no coroutine is left waiting.
    void TearDown() override { clock.advance(2h); }

    VirtualClock clock;
    // Keeps a reference to clock, which therefore has to be declared first.
    ScriptedProbe probe{clock};
    bool active = true;
    // Reads the flag at each call, so a test can stop a running probe run by clearing active.
    ProbeActive isActive = [this] { return active; };
};

} // namespace

TEST_F(ProbeRunTest, EachTargetOnceWithinTwoSecondsAndOnlyGoodResults) {
    clock.setUtcOffset(8h);
    // Delay and reported latency are separate: hSG1 answers after 1500 ms but reports 2000, the
    // largest value accepted. hHK1 reports 2001 and is recorded without a latency, as are the
    // negative, empty and throwing answers.
    probe.script("hSG1", {{1500ms, 2000}});
    probe.script("hSG2", {ScriptedProbe::hang()});
    probe.script("hHK1", {{10ms, 2001}});
    probe.script("hHK2", {{10ms, -1}});
    probe.script("hJP1", {{10ms, std::nullopt}});
    probe.script("hJP2", {{10ms, 5, true}});
    const NodeList lines = joined({country("SG", 2),
                                   country("HK", 2),
                                   country("JP", 2),
                                   {with(line("off", "SG"), [](NodeItem& n) { n.available = false; })}});
    const auto result = start(probeNodes(lines, probe.probe(), isActive, clock));

    // hSG2 is among the first four probes, started at 0 ms, and it hangs. The run therefore cannot
    // end before that probe times out at exactly 2000 ms.
    clock.advance(1999ms);
    EXPECT_FALSE(result->value);
    clock.advance(1ms);
    ASSERT_TRUE(result->value);
    const LatencyMap expected = {{"SG1", 2000},         {"SG2", std::nullopt}, {"HK1", std::nullopt},
                                 {"HK2", std::nullopt}, {"JP1", std::nullopt}, {"JP2", std::nullopt}};
    EXPECT_EQ(*result->value, expected);
    // One call for each available line; the line off is never asked.
    EXPECT_EQ(probe.calls.size(), 6);
}

TEST_F(ProbeRunTest, AtMostFourProbesInFlight) {
    for (const QString host : {"hSG1", "hSG2", "hSG3", "hJP1", "hJP2", "hJP3"})
        probe.script(host, {ScriptedProbe::hang()});
    const auto result =
        start(probeNodes(joined({country("SG", 3), country("JP", 3)}), probe.probe(), isActive, clock));
    // Probes start in selection order, alternating between the two countries, until four are out.
    EXPECT_EQ(probe.calls, QStringList({"hSG1", "hJP1", "hSG2", "hJP2"}));
    clock.advance(1999ms);
    EXPECT_EQ(probe.calls.size(), 4);
    clock.advance(1ms); // the first four time out; the last two start
    EXPECT_EQ(probe.calls.size(), 6);
    // The last two started at 2000 ms and need their own full two seconds to time out.
    clock.advance(2s);
    ASSERT_TRUE(result->value);
    EXPECT_EQ(result->value->size(), 6);
    // The default of 1 tells the cases apart: a missing key would give 1, while a recorded timeout
    // gives an empty value.
    EXPECT_EQ(result->value->value("JP3", 1), std::nullopt);
}

TEST_F(ProbeRunTest, ARunThatTurnsInactiveKeepsWhatItRecordedAndStartsNoMore) {
    probe.script("hSG1", {{10ms, 30}});
    probe.script("hSG2", {{100ms, 40}});
    probe.script("hSG3", {{100ms, 50}});
    const auto result = start(probeNodes(country("SG", 3), probe.probe(), isActive, clock));
    clock.advance(10ms); // SG1 has answered; SG2 and SG3 are still out
    // The other two answers, due at 100 ms, are within range but arrive after the flag has
    // dropped. Their ids are then absent from the map, not present without a latency.
    active = false;
    clock.advance(2s);
    ASSERT_TRUE(result->value);
    EXPECT_EQ(*result->value, (LatencyMap{{"SG1", 30}}));
    EXPECT_EQ(probe.calls, QStringList({"hSG1", "hSG2", "hSG3"}));

    active = false;
    // A run that is inactive from the start ends without the clock moving and without a call, so
    // the count stays at 3.
    const auto never = start(probeNodes(country("SG", 3), probe.probe(), isActive, clock));
    ASSERT_TRUE(never->value);
    EXPECT_TRUE(never->value->isEmpty());
    EXPECT_EQ(probe.calls.size(), 3);
}

TEST_F(ProbeRunTest, QualityTakesFourSamplesPerTarget) {
    probe.script("hSG1", {{10ms, 30}, {10ms, 40}, {10ms, 50}, ScriptedProbe::hang()});
    probe.script("hSG2", {{10ms, 30}, {10ms, std::nullopt}, {10ms, 41}, {10ms, 2500}});
    probe.script("hSG3", {{10ms, 5, true}, {10ms, -3}, {10ms, std::nullopt}, ScriptedProbe::hang()});
    const auto result = start(probeNodeQuality(country("SG", 3), probe.probe(), isActive, clock));
    // Samples of one target follow each other, so hSG1 needs 30 ms plus a timeout of 2000 ms;
    // three seconds cover the slowest target.
    clock.advance(3s);
    ASSERT_TRUE(result->value);
    // Each pair is the median of the good samples and the number of failed ones. SG1 has 30, 40,
    // 50 and a timeout: 40 and 1. SG2 keeps 30 and 41, rounded to 36, and loses the empty answer
    // and the 2500. SG3 has no good sample, but all four were taken, so it stays in the map.
    const ProbeQualityMap expected = {{"SG1", {40, 1}}, {"SG2", {36, 2}}, {"SG3", {std::nullopt, 4}}};
    EXPECT_EQ(*result->value, expected);
    EXPECT_EQ(probe.calls.size(), 12);
}

TEST_F(ProbeRunTest, QualityDropsATargetWhoseSamplesWereCutShort) {
    probe.script("hSG1", {{10ms, 30}, {10ms, 30}, {10ms, 30}, {10ms, 30}});
    probe.script("hSG2", {{10ms, 30}, {100ms, 30}, {10ms, 30}, {10ms, 30}});
    const auto result = start(probeNodeQuality(country("SG", 2), probe.probe(), isActive, clock));
    clock.advance(40ms); // SG1 has all four samples, SG2 is in its second
    // hSG2 gave its first sample at 10 ms and its second is due at 110 ms. No third is taken once
    // the flag is down, and the target is left out instead of being rated on too few samples.
    active = false;
    clock.advance(1s);
    ASSERT_TRUE(result->value);
    EXPECT_EQ(*result->value, (ProbeQualityMap{{"SG1", {30, 0}}}));
    EXPECT_EQ(probe.calls.count("hSG2"), 2);
}
