#pragma once

#include "features/nodes/data/node_item.h"

#include <QString>

namespace zm::connection {

// The protocol code of the lines a WireGuard tunnel opens.
extern const QString kWireGuardProtocol;

// The lines each step of a connect may take from a catalogue. Every filter
// keeps the catalogue's order.

// Available lines that offer `protocol`.
nodes::NodeList usableLines(const nodes::NodeList& lines, const QString& protocol);
// Lines a probe can reach: an address and a port.
nodes::NodeList probeableLines(const nodes::NodeList& lines);
// What the fallback tries when no probe answered: the first three lines.
nodes::NodeList fallbackCandidates(const nodes::NodeList& probeable);
// What a handshake time-out may move to: lines this road can open.
nodes::NodeList handshakeReplacements(const nodes::NodeList& lines, const QString& protocol);
// What a recovery may switch to: the lines a connect can open.
nodes::NodeList recoveryReplacements(const nodes::NodeList& lines);

// The line `id` when it is available and offers `protocol`.
const nodes::NodeItem* findLine(const nodes::NodeList& lines, const QString& id, const QString& protocol);
// The same, and only when it has an address.
const nodes::NodeItem* openableLine(const nodes::NodeList& lines, const QString& id, const QString& protocol);

bool isEgressId(const QString& id);

// True when some line is available, is not an egress line and offers
// WireGuard.
bool windowsWireGuardSelectable(const nodes::NodeList& lines);

} // namespace zm::connection
