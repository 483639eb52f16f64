// The three line lists: the first byte picks the family and its flag, the
// rest is the answer. Any input either parses into lines that keep the
// family's promises or fails with one of that family's messages.
#include "features/nodes/data/node_item.h"
#include "tests/support/fuzz_check.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

using namespace zm;
using namespace zm::nodes;
using zm::fuzz::invariant;

namespace {

// The flag means something different per family: for family 0 it admits ids with a leading zero,
// for the other two it says the family is supported and its lines may be available.
void checkLine(const NodeItem& line, int family, bool flag) {
    invariant(!line.id.isEmpty() && line.name.size() >= 1 && line.name.size() <= 64, "id and name");
    invariant(line.city.size() <= 64 && line.region.size() <= 32, "text lengths");
    invariant(!line.available || !line.lockedReason, "no reason while available");
    invariant(line.available || line.protocols.isEmpty(), "no protocols while unavailable");
    // Host and port come as a pair, so a reader that finds one may rely on the other.
    invariant(line.host.has_value() == line.port.has_value(), "host with port");
    invariant(!line.port || (*line.port >= 1 && *line.port <= 65535), "port range");
    invariant(!line.load || (*line.load >= 0 && *line.load <= 100), "load range");
    invariant(line.isEgress() == (family == 1), "family by id");
    if (family == 0) {
        // For own nodes the three facts move together: an available node has both a host and a
        // load, an unavailable one has neither.
        invariant(line.available == line.host.has_value() && line.available == line.load.has_value(),
                  "probe and load exactly when available");
        invariant(flag || line.id.front() != QLatin1Char('0'), "canonical id");
    } else {
        // These fields belong to own nodes only, so a value here would mean that data leaked from
        // one family's parser into another.
        invariant(!line.isRecommended && !line.load && !line.onlineCount && !line.saturated, "family fields");
        // An own node may be unavailable without saying why; these lines never.
        invariant(line.available || line.lockedReason, "a reason when unavailable");
        invariant(flag || !line.available, "unsupported family never available");
    }
    if (family == 2)
        invariant(line.city.isEmpty() && (!line.available || line.protocols == QStringList{"WIREGUARD"}),
                  "leased line shape");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The remainder holds both choices: byte 9 gives selector 3, which is family 1 with the flag
    // set.
    const int selector = data[0] % 6;
    const int family = selector / 2; // own nodes, egress, QuentaVPN
    const bool flag = selector % 2 == 1;
    const auto doc = json::tryParse(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    if (!doc)
        return 0;
    NodeList lines;
    try {
        lines = family == 0   ? parseNodes(*doc, flag)
                : family == 1 ? parseEgress(*doc, flag)
                              : parseQuentaVPN(*doc, flag);
    } catch (const FormatError& e) {
        // The refusal text is part of the contract, so a new or reworded message in a parser must
        // be added here as well. Families 1 and 2 share the second list.
        static const QStringList own{"节点列表不完整",   "节点资料无效",       "节点协议无效",
                                     "节点负载资料无效", "节点可用状态不一致", "节点编号重复"};
        static const QStringList other{"线路列表不完整", "线路资料无效", "线路编号重复"};
        invariant((family == 0 ? own : other).contains(e.message()), "refusal with another message");
        return 0;
    } catch (...) {
        // This branch comes after FormatError, so it sees only what the parsers should never let
        // out, such as a JSON type error.
        invariant(false, "an exception other than the rule's refusal");
    }
    invariant(lines.size() <= 1000, "list limit");
    QSet<QString> ids;
    for (const NodeItem& line : lines) {
        // The check must come before the insert, or each id would collide with itself.
        invariant(!ids.contains(line.id), "unique ids");
        ids.insert(line.id);
        checkLine(line, family, flag);
    }
    return 0;
}
