// Feeds arbitrary answers to both WireGuard profile parsers.
#include "tests/support/fuzz_check.h"

#include "core/async/virtual_clock.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/profiles/vpn_validators.h"
#include "platform/vpn/profiles/wireguard_profile.h"
#include "platform/vpn/profiles/wireguard_rules.h"

#include <cstdint>

using namespace zm;
using namespace zm::vpn;

namespace {

// Handed to parseResponse as the device's own key; checkProfile later demands that the server key
// of such a profile is a different one.
const QString kDeviceKey = QStringLiteral("AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyA=");
const QString kIdentity = QStringLiteral("A1234567:dev1");

void checkProfile(const WireGuardProfile& p, const VirtualClock& clock) {
    fuzz::invariant(p.protocol() == QLatin1String("WIREGUARD"), "protocol");
    fuzz::invariant(p.identity() == kIdentity, "identity");
    fuzz::invariant(detail::endpoint(p.endpoint()), "endpoint");
    fuzz::invariant(validWireGuardPublicKey(p.serverPublicKey()), "server key");
    fuzz::invariant(detail::interfaceAddress(p.address()), "address");
    // removeDuplicates edits the list and returns how many entries it dropped, so it runs on a
    // copy and must answer 0. One to eight servers pass.
    fuzz::invariant(!p.dns().isEmpty() && p.dns().size() <= 8 && QStringList(p.dns()).removeDuplicates() == 0,
                    "dns list");
    for (const QString& server : p.dns())
        fuzz::invariant(detail::ip(server), "dns server");
    // A profile that expires at this very instant passes, and so does one exactly 305,000 ms
    // ahead. Nothing here advances the clock, so parsing and checking read the same time.
    const qint64 ahead = clock.utcNow().msecsTo(p.expiresAt());
    fuzz::invariant(ahead > -1 && ahead <= 305'000, "expiry window");
    // An issued private key marks a profile from parseIssued. That parser is given "w17" and must
    // report server id "17", while parseResponse must return its "42" unchanged.
    if (p.issuedPrivateKey()) {
        fuzz::invariant(validWireGuardPublicKey(*p.issuedPrivateKey()), "issued key");
        fuzz::invariant(*p.issuedPrivateKey() != p.serverPublicKey(), "issued key differs");
        fuzz::invariant(QLatin1Char('w') + p.serverId() == QLatin1String("w17"), "server id");
    } else {
        fuzz::invariant(p.serverId() == QLatin1String("42"), "node id");
        fuzz::invariant(p.serverPublicKey() != kDeviceKey, "server key differs from the device's");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const VirtualClock clock;
    const auto answer = json::tryParse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!answer)
        return 0;
    const QString message = engine_message::invalidWireGuardProfile();
    fuzz::refusedOnlyWith(message, [&] {
        checkProfile(
            WireGuardProfile::parseResponse(*answer, kDeviceKey, 0, kIdentity, QStringLiteral("42"), clock),
            clock);
    });
    // The same answer goes to the second parser whether or not the first refused it, so one input
    // exercises both.
    fuzz::refusedOnlyWith(message, [&] {
        checkProfile(WireGuardProfile::parseIssued(*answer, 0, kIdentity, QStringLiteral("w17"), clock),
                     clock);
    });
    return 0;
}
