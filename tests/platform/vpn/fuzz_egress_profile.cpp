// Feeds arbitrary answers to the egress profile parser.
#include "tests/support/fuzz_check.h"

#include "core/async/virtual_clock.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/profiles/egress_profile.h"

#include <cstdint>

using namespace zm;
using namespace zm::vpn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One clock for all inputs, so the same input meets the same expiry window in every run.
    static const VirtualClock clock;
    // Bytes that are not JSON are dropped here, which leaves the fuzzing effort to the profile
    // rules.
    const auto answer = json::tryParse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!answer)
        return 0;
    // An answer may be refused only with this message; one that is accepted must meet every check
    // below.
    fuzz::refusedOnlyWith(engine_message::invalidEgressProfile(), [&] {
        // With an offset of 0 the expiry can be compared with the clock directly.
        const EgressProfile p =
            EgressProfile::parseResponse(*answer, 0, QStringLiteral("e42"), QStringLiteral("A1:d1"), clock);
        fuzz::invariant(p.serverId() == QLatin1String("e42"), "egress id");
        static const QStringList protocols{QStringLiteral("SOCKS5"), QStringLiteral("HTTP"),
                                           QStringLiteral("HTTPS"),  QStringLiteral("SHADOWSOCKS"),
                                           QStringLiteral("TROJAN"), QStringLiteral("VLESS"),
                                           QStringLiteral("VMESS"),  QStringLiteral("HYSTERIA2")};
        fuzz::invariant(protocols.contains(p.protocol()), "known protocol");
        fuzz::invariant(p.notice().size() <= 200, "notice length");
        fuzz::invariant(p.configJson().size() <= EgressProfile::kMaxConfigLength, "config length");
        // Lower-casing first catches the word in any mix of case, in values as well as member
        // names.
        fuzz::invariant(!p.configJson().toLower().contains(QLatin1String("allowinsecure")), "allowinsecure");
        const auto config = json::tryParse(p.configJson().toUtf8());
        fuzz::invariant(config && config->is_object(), "config is an object");
        // Parsing and writing the config again must give the same bytes, so no spare whitespace
        // survives.
        fuzz::invariant(json::dump(*config) == p.configJson().toUtf8(), "config is compact");
        const qint64 ahead = clock.utcNow().msecsTo(p.expiresAt());
        // 400 days in milliseconds: 34'560'000 s × 1000.
        fuzz::invariant(ahead > -1 && ahead <= 34'560'000'000LL, "expiry window");
    });
    return 0;
}
