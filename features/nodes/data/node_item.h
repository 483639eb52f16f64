#pragma once

#include "core/json/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zm::nodes {

// One line of the catalogue: an own WireGuard node (decimal id), an egress
// line ("e" and digits) or a line leased from QuentaVPN ("w" and digits).
// Built only by the strict parsers below and never changed afterwards; a new
// fetch gives new values.
struct NodeItem {
    QString id;
    QString name;        // 1 to 64 characters
    QString countryCode; // two letters A-Z; may be empty for egress lines
    QString city;        // empty when the service gave none
    QString region;
    bool available = false;
    bool isRecommended = false;
    std::optional<QString> lockedReason; // none while available
    std::optional<QString> host;         // probe host of an available WireGuard line
    std::optional<qint64> load;          // percent, own nodes that are available
    std::optional<int> port;             // probe port, with `host`
    QStringList protocols;               // empty while unavailable
    std::optional<bool> supportsUdp;     // egress lines
    std::optional<qint64> onlineCount;
    std::optional<qint64> capacityUsers;
    std::optional<bool> saturated;

    bool isEgress() const { return id.startsWith(QLatin1Char('e')); }
    // Both counts known, a capacity above 0 and at least that many online.
    bool isFull() const;
    // The text shown for a line that is not available, by `lockedReason`.
    QString unavailableLabel() const;

    bool operator==(const NodeItem&) const = default;

    // One entry of "/v1/nodes". In demo mode ids need not be decimal and the
    // protocol "MOCK" is accepted. Throws FormatError with the rule's message
    // ("节点资料无效", "节点协议无效", "节点负载资料无效", "节点可用状态不一致").
    static NodeItem fromJson(const json::Json& value, bool demo);
    // One entry of "/v1/egress"; `supported`: the family can be used on this
    // device. Throws FormatError("线路资料无效").
    static NodeItem fromEgressJson(const json::Json& value, bool supported);
    // One entry of "/v1/quentavpn/lines". Throws FormatError("线路资料无效").
    static NodeItem fromQuentaVPNJson(const json::Json& value, bool supported);
};

// The catalogue: own nodes, then egress lines, then QuentaVPN lines, each in
// the service's order.
using NodeList = std::vector<NodeItem>;

// The lists of the three answers: at most 1000 entries, no id twice. One bad
// entry fails the whole list with its message; a missing or oversized list
// fails with "节点列表不完整" (own nodes) or "线路列表不完整".
NodeList parseNodes(const json::Json& data, bool demo);
NodeList parseEgress(const json::Json& data, bool supported);
NodeList parseQuentaVPN(const json::Json& data, bool supported);

} // namespace zm::nodes
