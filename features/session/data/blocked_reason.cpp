/*
 * Translates between the service's reason texts and the codes, with knownText() as the one table
 * for both directions. fromText() walks the codes by number, so they must stay contiguous from
 * zero with `other` last.
 */
#include "features/session/data/blocked_reason.h"

#include <QLatin1StringView>

namespace zm::session {
namespace {

QLatin1StringView knownText(BlockedReason::Code code) {
    switch (code) {
    case BlockedReason::noPlan:
        return QLatin1StringView("NO_PLAN");
    case BlockedReason::expired:
        return QLatin1StringView("EXPIRED");
    case BlockedReason::quotaExhausted:
        return QLatin1StringView("QUOTA_EXHAUSTED");
    case BlockedReason::suspended:
        return QLatin1StringView("SUSPENDED");
    case BlockedReason::other:
        break;
    }
    return {};
}

} // namespace

// Filling in the text makes this equal to the reason fromText() builds from the same word, since
// equality compares code and text.
BlockedReason::BlockedReason(Code code)
    : m_code(code)
    , m_text(knownText(code)) {}

BlockedReason BlockedReason::fromText(QString text) {
    // `other` is the last code.
    for (int i = 0; i < static_cast<int>(other); ++i)
        if (const auto code = static_cast<Code>(i); text == knownText(code))
            return BlockedReason(code, std::move(text));
    return BlockedReason(other, std::move(text));
}

} // namespace zm::session
