#pragma once

// The home screen's decisions and texts as plain functions, so the page model
// stays a thin binding and every rule can be checked on its own.

#include "features/nodes/data/node_item.h"
#include "features/session/data/account_summary.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/contract/vpn_status.h"

#include <QColor>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace zm::home {

using AccessBlock = session::BlockedReason::Code;

// Whether the summary's blocked reason keeps the account from connecting:
// every reason but `other`.
bool isAccessBlock(const session::BlockedReason& reason);
// The block a connect failure stands for, if any.
std::optional<AccessBlock> accessBlockOf(vpn::FailureCode failure);

struct StatusInputs {
    vpn::VpnStatus raw = vpn::VpnStatus::disconnected;
    std::optional<session::BlockedReason> reason; // of the summary
    std::optional<vpn::FailureCode> failureCode;  // last failure
    QString failureMessage;
    bool demo = false;
};

bool isBlocked(const StatusInputs& in);
// An error of a blocked account shows as disconnected.
vpn::VpnStatus displayedStatus(const StatusInputs& in);

QString statusWord(const StatusInputs& in);
QString statusEyebrow(vpn::VpnStatus displayed);
QColor statusColour(vpn::VpnStatus displayed);
// The eyebrow takes moss where the word is ink.
QColor eyebrowColour(vpn::VpnStatus displayed);

// What a ring tap does. The access sheet stands in for a connect only: a tap
// on a live or pending tunnel is always the user's disconnect, so a plan that
// runs out mid-session never traps the user in the tunnel.
enum class PowerStep { openSheet, toggle };
PowerStep powerStep(const std::optional<session::BlockedReason>& reason, vpn::VpnStatus raw);

struct AccessSheet {
    AccessBlock block = AccessBlock::other;
    QString headline;
    QString body;
    bool trial = false;
    QString plansLabel; // empty: no plans button
    bool redeem = false;
};
AccessSheet accessSheet(AccessBlock block);

// The automatic connect of one screen life.
enum class AutoConnect { wait, giveUp, connect };
AutoConnect autoConnectStep(bool prefsLoaded, bool autoConnect,
                            const std::optional<session::BlockedReason>& reason, vpn::VpnStatus current);

// Texts.
QString formatBytes(std::uint64_t bytes);
QString formatRate(double bytesPerSecond);
QString formatDuration(std::chrono::milliseconds span);

// Session traffic: a sum of two 64-bit counters, kept at the maximum rather
// than wrapping.
std::uint64_t addSaturating(std::uint64_t a, std::uint64_t b);

// An order number safe to put in a route: 1 to 64 letters, digits, "-" or "_".
bool isCanonicalOrderNo(const QString& text);

// The account card's account number: the text, or "—".
QString accountNumberText(const session::AccountSummary& me);

// The line card: flag empty for the bolt badge.
struct LineCard {
    QString flag;
    QString title;
    QString subtitle;
};
LineCard lineCard(const std::optional<QString>& selected, const nodes::NodeItem* line, bool loading,
                  const QString& hint);
// How automatic choice will pick, given the catalogue (none while it has no data).
QString autoHint(const nodes::NodeList* lines);

} // namespace zm::home
