/*
 * Pure filters and lookups over a catalogue, built from two tests: a line offers a protocol while
 * available, and it is reachable with both a host and a port. The list filters return copies,
 * while the lookups point into the list they were given.
 */
#include "features/connection/controller/line_filters.h"

#include <algorithm>

namespace zm::connection {

using nodes::NodeItem;
using nodes::NodeList;

const QString kWireGuardProtocol = QStringLiteral("WIREGUARD");

namespace {

bool offers(const NodeItem& line, const QString& protocol) {
    return line.available && line.protocols.contains(protocol);
}

bool reachable(const NodeItem& line) {
    return line.host && line.port;
}

template <typename Keep> NodeList keep(const NodeList& lines, Keep keeps) {
    NodeList kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept), keeps);
    return kept;
}

} // namespace

NodeList usableLines(const NodeList& lines, const QString& protocol) {
    return keep(lines, [&](const NodeItem& line) { return offers(line, protocol); });
}

NodeList probeableLines(const NodeList& lines) {
    return keep(lines, reachable);
}

NodeList fallbackCandidates(const NodeList& probeable) {
    // Bounded by the size so the end iterator stays inside the list: five lines give the first
    // three, two give both, none gives an empty list.
    return NodeList(probeable.begin(), probeable.begin() + std::min<std::size_t>(3, probeable.size()));
}

NodeList handshakeReplacements(const NodeList& lines, const QString& protocol) {
    return keep(lines, [&](const NodeItem& line) {
        return !line.isEgress() && offers(line, protocol) && reachable(line);
    });
}

NodeList recoveryReplacements(const NodeList& lines) {
    return keep(lines, [](const NodeItem& line) {
        // An egress line only has to be available; its protocols, host and port are not looked at.
        // Other lines must pass both tests.
        return line.isEgress() ? line.available : offers(line, kWireGuardProtocol) && reachable(line);
    });
}

// The result points into `lines` and is valid only while that list lives unchanged; null when
// nothing matches.
const NodeItem* findLine(const NodeList& lines, const QString& id, const QString& protocol) {
    for (const auto& line : lines)
        if (line.id == id && offers(line, protocol))
            return &line;
    return nullptr;
}

const NodeItem* openableLine(const NodeList& lines, const QString& id, const QString& protocol) {
    const NodeItem* line = findLine(lines, id, protocol);
    // The port is not required here, unlike in reachable.
    return line && line->host ? line : nullptr;
}

bool isEgressId(const QString& id) {
    // Case matters: "e5" is an egress id, "E5" is not.
    return id.startsWith(QLatin1Char('e'));
}

bool windowsWireGuardSelectable(const NodeList& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const NodeItem& line) {
        return !isEgressId(line.id) && offers(line, kWireGuardProtocol);
    });
}

} // namespace zm::connection
