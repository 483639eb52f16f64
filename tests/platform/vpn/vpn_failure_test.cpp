/*
 * Holds failureCodeText() to fixed spellings in two passes: a hand-written table gives the
 * expected text of each listed code, then a loop over the enumerators' numbers checks that no text
 * is empty or used twice.
 */
#include "platform/vpn/contract/vpn_failure.h"

#include <gtest/gtest.h>

#include <set>

namespace zm::vpn {
namespace {

// The texts reports to the service and the logs carry.
TEST(FailureCode, SpelledAsTheServiceReadsIt) {
    // The table does not notice a code it lacks, so a new enumerator needs its own row here; the
    // loop below checks only that its text exists and is unique.
    const std::pair<FailureCode, const char*> texts[] = {
        {FailureCode::xrayMissing, "XRAY_MISSING"},
        {FailureCode::permissionDenied, "PERMISSION_DENIED"},
        {FailureCode::wireGuardMissing, "WIREGUARD_MISSING"},
        {FailureCode::profileExpired, "PROFILE_EXPIRED"},
        {FailureCode::profileInvalid, "PROFILE_INVALID"},
        {FailureCode::connectFailed, "CONNECT_FAILED"},
        {FailureCode::configDirUntrusted, "CONFIG_DIR_UNTRUSTED"},
        {FailureCode::tunnelServiceStopped, "TUNNEL_SERVICE_STOPPED"},
        {FailureCode::handshakeTimeout, "HANDSHAKE_TIMEOUT"},
        {FailureCode::networkUnavailable, "NETWORK_UNAVAILABLE"},
        {FailureCode::disconnectFailed, "DISCONNECT_FAILED"},
        {FailureCode::authRequired, "AUTH_REQUIRED"},
        {FailureCode::protocolUnsupported, "PROTOCOL_UNSUPPORTED"},
        {FailureCode::engineUnavailable, "ENGINE_UNAVAILABLE"},
        {FailureCode::noPlan, "NO_PLAN"},
        {FailureCode::noLine, "NO_LINE"},
        {FailureCode::tier, "TIER"},
        {FailureCode::quotaExhausted, "QUOTA_EXHAUSTED"},
        {FailureCode::accountDisabled, "ACCOUNT_DISABLED"},
        {FailureCode::deviceLimit, "DEVICE_LIMIT"},
        {FailureCode::addressPoolExhausted, "ADDRESS_POOL_EXHAUSTED"},
        {FailureCode::requestFailed, "REQUEST_FAILED"},
        {FailureCode::nodeUnavailable, "NODE_UNAVAILABLE"},
        {FailureCode::connectTimeout, "CONNECT_TIMEOUT"},
        {FailureCode::selectionChanged, "SELECTION_CHANGED"},
        {FailureCode::vpnRevoked, "VPN_REVOKED"},
    };
    for (const auto& [code, text] : texts)
        EXPECT_EQ(failureCodeText(code), QString::fromLatin1(text)) << text;

    // No two codes share a text, so a report names one code.
    std::set<QString> seen;
    // Relies on the enumerators running from 0 without gaps and on vpnRevoked being the last. A
    // code added after it would not be visited until this bound is moved.
    for (int i = 0; i <= static_cast<int>(FailureCode::vpnRevoked); ++i) {
        const QString text = failureCodeText(static_cast<FailureCode>(i));
        EXPECT_FALSE(text.isEmpty()) << i;
        // insert() gives false in `second` when the text is already in the set.
        EXPECT_TRUE(seen.insert(text).second) << text.toStdString();
    }
}

} // namespace
} // namespace zm::vpn
