// Account summaries: any document reads without an exception, the same way
// every time, and the labels built from it never come out empty.
#include "features/session/data/account_summary.h"
#include "features/session/labels/account_summary.h"
#include "tests/support/fuzz_check.h"

#include <QTimeZone>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zm::session;
    const auto doc = zm::json::tryParse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc)
        return 0;
    const AccountSummary summary = AccountSummary::fromJson(*doc);
    zm::fuzz::invariant(summary == AccountSummary::fromJson(*doc), "a second read differs");
    const Entitlement& e = summary.entitlement;
    zm::fuzz::invariant(!planLabel(e).isEmpty() && !accountSummaryLine(e).isEmpty() &&
                            !trafficLabel(e).isEmpty() && !deviceLabel(e).isEmpty() &&
                            !formatExpiryLocal(e.expireAt, QTimeZone::utc()).isEmpty(),
                        "an empty label");
    return 0;
}
