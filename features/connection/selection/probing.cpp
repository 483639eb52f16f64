/*
 * Chooses which lines to probe, probes them with a small pool of workers, and picks a line from
 * the results or from the line data alone. selectProbeTargets() fixes the target list once per
 * run; the workers then share that list, its index and one result map through shared pointers.
 * Each worker takes a target, awaits probeOnce() and records the outcome, asking active() around
 * every probe. The remaining functions are plain computations over lists and maps and await
 * nothing.
 */
#include "features/connection/selection/probing.h"

#include "core/async/deadline.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace zm::connection {
namespace {

using nodes::NodeItem;
using nodes::NodeList;

// A line whose saturated value is unset counts as not saturated, so only isFull() can then rule it
// out.
bool saturatedOrFull(const NodeItem& line) {
    return line.saturated.value_or(false) || line.isFull();
}

// One probe within the limit; a time-out, an error or a result out of
// range is none.
Task<std::optional<qint64>> probeOnce(const LineProbe& probe, const NodeItem& line, Clock& clock) {
    // The caller's frame must keep probe and line alive across the await, since both come in by
    // reference. The workers do so: they own the callable and share the run that holds the line.
    std::optional<qint64> result;
    try {
        // Host and port are read without a check. This relies on selectProbeTargets(), which
        // leaves out lines lacking either.
        result = co_await withDeadline(clock, kProbeLimit, probe(*line.host, *line.port));
    } catch (...) {
        result.reset();
    }
    // The deadline bounds the waiting time, while this bounds the reported figure: 0 and 2000 are
    // kept, -1 and 2001 become none.
    if (result && (*result < 0 || *result > kMaxGoodProbeMs))
        result.reset();
    co_return result;
}

// The targets, shared by the workers of one run. Taking the next target
// reads and advances the index with no await between, so no target is
// probed twice.
struct Run {
    NodeList targets;
    std::size_t next = 0;
    // The pointer stays valid for the whole run because targets is not changed once the run
    // exists. Null means the list is used up.
    const NodeItem* take() { return next < targets.size() ? &targets[next++] : nullptr; }
};

Task<void> latencyWorker(std::shared_ptr<Run> run, std::shared_ptr<LatencyMap> results, LineProbe probe,
                         ProbeActive active, Clock& clock) {
    while (active()) {
        const NodeItem* target = run->take();
        if (!target)
            co_return;
        const auto ms = co_await probeOnce(probe, *target, clock);
        // An answer that arrives after the run was ended is dropped, so the map holds nothing from
        // that moment on.
        if (!active())
            co_return;
        // A failed probe is recorded too, as none, which keeps it apart from a line that was never
        // reached.
        results->insert(target->id, ms);
    }
}

Task<void> qualityWorker(std::shared_ptr<Run> run, std::shared_ptr<ProbeQualityMap> results, LineProbe probe,
                         ProbeActive active, Clock& clock) {
    while (active()) {
        const NodeItem* target = run->take();
        if (!target)
            co_return;
        // Samples of one target run one after another in the same worker. If the run ends between
        // them, the target is left out entirely, so an entry in the map stands for a full set of
        // samples.
        std::vector<qint64> kept;
        int failed = 0;
        for (int sample = 0; sample < kQualitySamples; ++sample) {
            if (!active())
                co_return;
            const auto ms = co_await probeOnce(probe, *target, clock);
            if (!active())
                co_return;
            if (ms)
                kept.push_back(*ms);
            else
                ++failed;
        }
        // Good samples 40, 20 and 90 with one failure give a median of 40 and a failed count of 1.
        // With four failures the median is none and the count is 4.
        results->insert(target->id, ProbeQuality{medianLatency(std::move(kept)), failed});
    }
}

// Map and Worker must fit together, as each worker writes into the map made here. The callables
// are copied into every worker, but the clock is only referenced and has to outlive the returned
// task.
template <typename Map, typename Worker>
Task<Map> runWorkers(NodeList lines, LineProbe probe, ProbeActive active, Clock& clock, Worker worker) {
    auto run = std::make_shared<Run>(Run{selectProbeTargets(lines, clock)});
    auto results = std::make_shared<Map>();
    std::vector<Task<void>> workers;
    workers.reserve(kProbeWorkers);
    for (int i = 0; i < kProbeWorkers; ++i)
        workers.push_back(worker(run, results, probe, active, clock));
    // All workers are awaited before the map is copied out, so none can still be writing to it.
    for (auto& running : workers)
        co_await std::move(running);
    co_return *results;
}

} // namespace

// The position in the returned list becomes the sort key of a country in selectProbeTargets(), so
// the order matters. Offsets between the ranges, such as -120 or 660 minutes, get the last list.
QStringList nearbyCountryCodes(int utcOffsetSeconds) {
    // Whole minutes, so +5:30 is 330 (5.5 hours).
    const int minutes = utcOffsetSeconds / 60;
    if (minutes >= 390 && minutes <= 600)
        return {"SG", "HK", "JP", "TW", "KR", "MY", "TH", "VN", "PH", "AU"};
    if (minutes >= 240 && minutes < 390)
        return {"SG", "HK", "IN", "JP", "AE"};
    if (minutes >= 60 && minutes < 240)
        return {"DE", "NL", "FR", "GB", "SG"};
    if (minutes >= -60 && minutes < 60)
        return {"GB", "DE", "NL", "FR", "SG"};
    if (minutes >= -600 && minutes <= -180)
        return {"US", "CA", "JP", "SG", "HK"};
    return {"SG", "JP", "HK", "DE", "US"};
}

NodeList selectProbeTargets(const NodeList& lines, const Clock& clock) {
    const QStringList nearby = nearbyCountryCodes(clock.utcOffsetSeconds());
    struct Group {
        QString code;
        int position = 0;
        std::vector<const NodeItem*> lines;
        std::size_t taken = 0;
    };
    // The groups keep pointers into the caller's list, and lines are copied only when taken.
    std::vector<Group> groups;
    for (const NodeItem& line : lines) {
        if (!line.available || !line.host || !line.port)
            continue;
        QString code = line.countryCode.trimmed().toUpper();
        // Lines without a country share one group, and therefore one per-country limit.
        if (code.isEmpty())
            code = QStringLiteral("ZZ");
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.code == code; });
        if (group == groups.end()) {
            const auto index = nearby.indexOf(code);
            // 1000 lies far behind any index of the nearby lists, so countries not listed come
            // last, ordered by code.
            groups.push_back(Group{code, index < 0 ? 1000 : static_cast<int>(index), {}, 0});
            // push_back may move the vector's storage, so the iterator is fetched anew.
            group = std::prev(groups.end());
        }
        group->lines.push_back(&line);
    }
    // Each code has one group, so this order has no ties and the same input gives the same
    // targets.
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.position != b.position ? a.position < b.position : a.code < b.code;
    });

    constexpr auto limit = static_cast<std::size_t>(kMaxProbeTargets);
    NodeList taken;
    // Each pass takes at most one line per group. At UTC+1, five DE lines and one NL line give DE,
    // NL, then DE, then DE; the fourth pass takes nothing and ends the loop.
    bool tookAny = true;
    while (tookAny && taken.size() < limit) {
        tookAny = false;
        for (Group& group : groups) {
            if (taken.size() >= limit)
                break;
            if (group.taken < static_cast<std::size_t>(kProbeTargetsPerCountry) &&
                group.taken < group.lines.size()) {
                taken.push_back(*group.lines[group.taken++]);
                tookAny = true;
            }
        }
    }
    return taken;
}

Task<LatencyMap> probeNodes(NodeList lines, LineProbe probe, ProbeActive active, Clock& clock) {
    return runWorkers<LatencyMap>(lines, std::move(probe), std::move(active), clock, latencyWorker);
}

Task<ProbeQualityMap> probeNodeQuality(NodeList lines, LineProbe probe, ProbeActive active, Clock& clock) {
    return runWorkers<ProbeQualityMap>(lines, std::move(probe), std::move(active), clock, qualityWorker);
}

std::optional<qint64> medianLatency(std::vector<qint64> samples) {
    if (samples.empty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    // After sorting, an odd count has its median at this index (3 samples: index 1); an even count
    // needs the one before it as well.
    const std::size_t middle = samples.size() / 2;
    if (samples.size() % 2 == 1)
        return samples[middle];
    const qint64 sum = samples[middle - 1] + samples[middle];
    // Halves away from zero: 10 and 11 give 11, -10 and -11 give -11.
    return sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2);
}

bool canAutoSelect(const NodeItem& line, bool allowEgress) {
    if (!line.available || saturatedOrFull(line))
        return false;
    // Egress lines are decided here, before the check for host, port and protocols, so they may
    // lack all three.
    if (line.isEgress())
        return allowEgress;
    return line.host && line.port && !line.protocols.isEmpty();
}

std::optional<NodeItem> fastestProbed(const NodeList& lines, const LatencyMap& probes) {
    const NodeItem* fastest = nullptr;
    qint64 best = 0;
    for (const NodeItem& line : lines) {
        const auto found = probes.constFind(line.id);
        // Both an unprobed line and a failed probe are passed over; if nothing else is left, the
        // result is none.
        if (found == probes.constEnd() || !found.value())
            continue;
        if (!fastest || *found.value() < best) {
            fastest = &line;
            best = *found.value();
        }
    }
    return fastest ? std::optional<NodeItem>(*fastest) : std::nullopt;
}

std::optional<NodeItem> preferredEgress(const NodeList& lines) {
    const NodeItem* preferred = nullptr;
    // The id comes last so that two lines with equal flag and name still have a fixed order,
    // whatever their place in the list.
    const auto before = [](const NodeItem& a, const NodeItem& b) {
        if (a.isRecommended != b.isRecommended)
            return a.isRecommended;
        if (a.name != b.name)
            return a.name < b.name;
        return a.id < b.id;
    };
    for (const NodeItem& line : lines) {
        if (!line.isEgress() || !line.available || saturatedOrFull(line))
            continue;
        if (!preferred || before(line, *preferred))
            preferred = &line;
    }
    return preferred ? std::optional<NodeItem>(*preferred) : std::nullopt;
}

} // namespace zm::connection
