#pragma once

#include "core/async/clock.h"
#include "features/nodes/data/node_item.h"

#include <QSet>
#include <QString>

#include <optional>

// How a failed tunnel is recovered: pure decisions over what the connection
// controller knows. Traffic stays held when the user wants leak protection;
// reconnects back off 2, 4, 8, 16 and then 30 s, retry the same line twice
// and only then move to another line of the same area, never across areas.
namespace zm::connection {

using nodes::NodeItem;
using nodes::NodeList;

enum class RecoveryAction {
    release,   // give up and end disconnected
    hold,      // keep traffic held and stop
    retrySame, // reconnect to the same line
    switchLine // reconnect to another line
};

// "RecoveryAction." and the value's name.
QString toString(RecoveryAction action);

struct RecoveryDecision {
    RecoveryAction action = RecoveryAction::release;
    // retrySame: the current line (none when there is none); switchLine: the
    // replacement.
    std::optional<QString> lineId;
    Millis delay{0};
    QString notice; // for the connection notice; may be empty
    bool protectionWanted = false;

    bool operator==(const RecoveryDecision&) const = default;
};

// `attempt` counts from 1; `protect` is the leak-protection preference;
// `lines` the catalogue the controller knows; `excluded` the lines that failed
// in this episode (sorted last, never dropped).
RecoveryDecision decideRecovery(bool autoRecover, const QSet<QString>& excluded,
                                const std::optional<NodeItem>& current, int attempt, bool protect,
                                const NodeList& lines, bool networkChanged);

// 2, 4, 8, 16, then 30 s; a negative index counts as 0.
Millis backoffDelay(int index);

// No sample, a negative one or 5,000 ms and more.
bool tunnelSampleBad(std::optional<qint64> sampleMs);

// Rewrites a notice that promises protection when traffic is not held.
QString protectionNotice(const QString& notice, bool held, bool protectionWanted);

// "wholesale" (QuentaVPN, "w"), "egress" ("e") or "node".
QString lineFamily(const QString& id);

// "country:" and a valid two-letter code, or, without any country code,
// "region:" and the region; none when the area cannot be told.
std::optional<QString> lineArea(const QString& countryCode, const QString& region);

// `a` has an area and `b` has the same one.
bool sameLineArea(const NodeItem& a, const NodeItem& b);

// The best other line of the current line's area: available, not saturated,
// not full; preferring lines not excluded, then the same family, then
// recommended, then by name and id (UTF-16 code units). Also what replaces a
// line whose handshake timed out.
std::optional<NodeItem> replacement(const NodeItem& current, const NodeList& lines,
                                    const QSet<QString>& excluded);

} // namespace zm::connection
