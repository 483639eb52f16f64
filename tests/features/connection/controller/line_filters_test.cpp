// The lines each step of a connect may take, over one catalogue that has a
// line of every kind.

#include "features/connection/controller/line_filters.h"
#include "tests/support/connection/controller_harness.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zm;
using namespace zm::connection;
using namespace zm::connection::test;
using nodes::NodeItem;
using nodes::NodeList;

namespace {

const QString kWireGuard = QStringLiteral("WIREGUARD");

NodeList everyKind() {
    auto unavailable = ownNode(QStringLiteral("2"));
    unavailable.available = false;
    auto portless = ownNode(QStringLiteral("3"));
    portless.port.reset();
    auto hostless = ownNode(QStringLiteral("4"));
    hostless.host.reset();
    auto trojan = ownNode(QStringLiteral("5"));
    // It keeps its host and port, so it stays probe-able and drops out only where the protocol
    // counts.
    trojan.protocols = {QStringLiteral("TROJAN")};
    auto closedEgress = egressLine(QStringLiteral("e2"));
    closedEgress.available = false;
    // An egress line that also names WireGuard and has an address.
    auto wireGuardEgress = ownNode(QStringLiteral("e3"));
    return {ownNode(QStringLiteral("1")),
            unavailable,
            portless,
            hostless,
            trojan,
            egressLine(QStringLiteral("e1")),
            closedEgress,
            wireGuardEgress,
            leasedLine(QStringLiteral("w1")),
            ownNode(QStringLiteral("6"))};
}

// Keeps the order of the lines, so the comparison also fails when a filter reorders them.
QStringList idsOf(const NodeList& lines) {
    QStringList ids;
    for (const auto& line : lines)
        ids.append(line.id);
    return ids;
}

} // namespace

// Usable looks at availability and protocol but not at the address, so 3 and 4 pass; probe-able
// needs host and port but not availability, so 2 passes. A handshake replacement must meet both
// and be no egress line, which drops e3. A recovery replacement may be an egress line even without
// an address, so e1 passes, while 3 and 4 still fail.
TEST(LineFilters, EachStepTakesOnlyTheLinesItCanOpen) {
    const struct {
        const char* filter;
        std::function<NodeList(const NodeList&)> apply;
        QStringList expected;
    } cases[] = {
        {"usable for WireGuard",
         [](const NodeList& l) { return usableLines(l, kWireGuard); },
         {"1", "3", "4", "e3", "w1", "6"}},
        {"usable for Trojan",
         [](const NodeList& l) { return usableLines(l, QStringLiteral("TROJAN")); },
         {"5"}},
        {"probe-able", [](const NodeList& l) { return probeableLines(l); }, {"1", "2", "5", "e3", "w1", "6"}},
        {"probe-able of the usable",
         [](const NodeList& l) { return probeableLines(usableLines(l, kWireGuard)); },
         {"1", "e3", "w1", "6"}},
        {"fallback: the first three",
         [](const NodeList& l) { return fallbackCandidates(probeableLines(usableLines(l, kWireGuard))); },
         {"1", "e3", "w1"}},
        {"fallback of fewer than three", [](const NodeList& l) { return fallbackCandidates({l[0]}); }, {"1"}},
        {"fallback of none", [](const NodeList&) { return fallbackCandidates({}); }, {}},
        {"handshake replacements",
         [](const NodeList& l) { return handshakeReplacements(l, kWireGuard); },
         {"1", "w1", "6"}},
        {"recovery replacements",
         [](const NodeList& l) { return recoveryReplacements(l); },
         {"1", "e1", "e3", "w1", "6"}},
    };
    const NodeList catalogue = everyKind();
    for (const auto& c : cases)
        EXPECT_EQ(idsOf(c.apply(catalogue)), c.expected) << c.filter;
}
