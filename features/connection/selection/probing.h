#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "features/nodes/data/node_item.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zm::connection {

// The quality of one line over four samples.
struct ProbeQuality {
    std::optional<qint64> medianMs; // of the good samples; none when none was good
    int failedSamples = 0;          // failed, timed out or out of range
    bool operator==(const ProbeQuality&) const = default;
};

// Line id to milliseconds, or none for a line whose probe failed. A line
// that was not probed is absent.
using LatencyMap = QMap<QString, std::optional<qint64>>;
using ProbeQualityMap = QMap<QString, ProbeQuality>;

// A TCP connect to host:port: milliseconds, or none (the engine's probe).
// A probe that passes the limit goes on unawaited and its answer is
// dropped, so what it returns must not depend on the callable staying alive.
using LineProbe = std::function<Task<std::optional<qint64>>(QString host, int port)>;
// Asked before and after every probe; once false, the run ends with what it
// has recorded so far.
using ProbeActive = std::function<bool()>;

inline constexpr int kProbeTargetsPerCountry = 3;
inline constexpr int kMaxProbeTargets = 24;
inline constexpr int kProbeWorkers = 4;
inline constexpr int kQualitySamples = 4;
inline constexpr Millis kProbeLimit{2000};
inline constexpr qint64 kMaxGoodProbeMs = 2000;

// Country codes near a time zone, nearest first.
QStringList nearbyCountryCodes(int utcOffsetSeconds);

// At most 24 available lines with a probe host and port: one line of every
// country per pass, nearest countries (for the clock's local time zone)
// first, at most 3 per country.
nodes::NodeList selectProbeTargets(const nodes::NodeList& lines, const Clock& clock);

// One probe of each target, four at a time, each limited to 2 s.
Task<LatencyMap> probeNodes(nodes::NodeList lines, LineProbe probe, ProbeActive active, Clock& clock);
// Four probes in a row of each target, four targets at a time.
Task<ProbeQualityMap> probeNodeQuality(nodes::NodeList lines, LineProbe probe, ProbeActive active,
                                       Clock& clock);

// The median; the mean of the two middle values, halves rounded away from
// zero, for an even count; none for no samples.
std::optional<qint64> medianLatency(std::vector<qint64> samples);

// Whether automatic choice may take the line: available, neither saturated
// nor full, and an egress line only when `allowEgress`, any other line only
// with a probe host, a port and a protocol.
bool canAutoSelect(const nodes::NodeItem& line, bool allowEgress);

// The line with the lowest probe result; the earlier one on a tie.
std::optional<nodes::NodeItem> fastestProbed(const nodes::NodeList& lines, const LatencyMap& probes);

// The egress line to use when no WireGuard line can be probed: available,
// neither saturated nor full; recommended first, then by name, then by id.
std::optional<nodes::NodeItem> preferredEgress(const nodes::NodeList& lines);

} // namespace zm::connection
