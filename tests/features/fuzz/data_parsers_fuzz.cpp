// The service data parsers of the screens. The first byte picks the parser,
// the rest is the answer: every answer either parses or fails with the
// parser's FormatError; anything else escaping (a JSON type error, a crash)
// is a fault.
#include "features/account/data/account_device.h"
#include "features/common/data/service_time.h"
#include "features/invite/data/invite_code.h"
#include "features/invite/data/invite_info.h"
#include "features/invite/data/invite_reward.h"
#include "features/ledger/data/ledger_entry.h"
#include "features/redeem/data/redeem_result.h"
#include "features/traffic/data/traffic_day.h"
#include "features/trial/data/trial_status.h"
#include "features/update/data/release_info.h"
#include "tests/support/fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <functional>

using namespace zm;

namespace {

using Parser = std::function<void(const QByteArray&)>;

// Text that is not JSON ends the run early, since only the step from document to value is under
// test. FormatError is the one exception swallowed; others pass through to the fuzzer and stop it.
void fromDocument(const QByteArray& text, const std::function<void(const json::Json&)>& parse) {
    const auto doc = json::tryParse(text);
    if (!doc)
        return;
    try {
        parse(*doc);
    } catch (const FormatError&) {
    }
}

// The parser is captured by value because the returned function lives on in the table after this
// call ends.
template <typename Parse> Parser document(Parse parse) {
    return [parse](const QByteArray& text) { fromDocument(text, parse); };
}

// The position in this table is what the first input byte selects, so inserting or reordering
// entries changes which parser a saved input reaches. With 13 entries, byte 14 picks index 1, the
// device list. The last two entries take plain text and skip fromDocument, so even a FormatError
// from them would escape.
const Parser kParsers[] = {
    document([](const json::Json& d) { account::AccountDevice::fromJson(d); }),
    document([](const json::Json& d) { account::DeviceList::fromJson(d); }),
    document([](const json::Json& d) { invite::InviteInfo::fromJson(d); }),
    document([](const json::Json& d) { invite::InviteBindResult::fromJson(d); }),
    document([](const json::Json& d) { invite::parseRewardPage(d); }),
    document([](const json::Json& d) { ledger::parseLedgerBatch(d); }),
    document([](const json::Json& d) { redeem::RedeemResult::fromJson(d); }),
    document([](const json::Json& d) {
        // The same document is read for both spans, so a series that fits 30 days must also be
        // kept within 7.
        for (const int days : {7, 30}) {
            const auto series = traffic::parseDailySeries(d, days);
            fuzz::invariant(series.size() <= std::size_t(days), "no more days than asked for");
        }
    }),
    document([](const json::Json& d) { trial::TrialStatus::fromJson(d); }),
    document([](const json::Json& d) { trial::TrialGrant::fromJson(d); }),
    document([](const json::Json& d) { update::AppReleaseInfo::parse(d); }),
    [](const QByteArray& text) { invite::parseInviteCode(QString::fromUtf8(text)); },
    [](const QByteArray& text) { data::parseServiceDateTime(QString::fromUtf8(text)); },
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no selector byte, and size - 1 below would wrap around.
    if (size == 0)
        return 0;
    const auto& parse = kParsers[data[0] % std::size(kParsers)];
    parse(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    return 0;
}
