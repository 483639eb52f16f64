/*
 * Checks that a blocked reason maps four exact texts to their codes and files any other text under
 * `other`, while the original text stays readable.
 */
#include "features/session/data/blocked_reason.h"

#include <gtest/gtest.h>

namespace zm::session {
namespace {

TEST(BlockedReason, ReadsEachKnownTextExactlyAndKeepsAnyOther) {
    struct Case {
        const char* text;
        BlockedReason::Code code;
    };
    // Matching neither ignores case nor trims, so a stray newline is enough to make a known reason
    // `other`.
    const Case cases[] = {
        {"NO_PLAN", BlockedReason::noPlan},
        {"EXPIRED", BlockedReason::expired},
        {"QUOTA_EXHAUSTED", BlockedReason::quotaExhausted},
        {"SUSPENDED", BlockedReason::suspended},
        // Only the exact text is the reason.
        {"no_plan", BlockedReason::other},
        {"Expired", BlockedReason::other},
        {" SUSPENDED", BlockedReason::other},
        {"QUOTA_EXHAUSTED\n", BlockedReason::other},
        {"FROZEN", BlockedReason::other},
        {"", BlockedReason::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const BlockedReason reason = BlockedReason::fromText(QString::fromUtf8(c.text));
        EXPECT_EQ(reason.code(), c.code);
        // The text comes back unchanged, even where it was not recognised: " SUSPENDED" keeps its
        // space.
        EXPECT_EQ(reason.text(), QString::fromUtf8(c.text));
        // A known code stands for the same reason as its text.
        if (c.code != BlockedReason::other) {
            // Left out for `other`, which covers many texts, so the code alone cannot give the
            // text back.
            EXPECT_EQ(BlockedReason(c.code), reason);
        }
    }
}

} // namespace
} // namespace zm::session
