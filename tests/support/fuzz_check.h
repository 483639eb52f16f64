#pragma once

#include "core/errors/errors.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace zm::fuzz {

// A broken invariant is a finding: stop loudly so the fuzzer keeps the input.
inline void invariant(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// Runs `step`; a refusal must be the rule's FormatError with `message`, and
// any other exception is a finding. Returns whether the step succeeded.
template <typename Step> bool refusedOnlyWith(const QString& message, Step&& step) {
    try {
        step();
        return true;
    } catch (const FormatError& e) {
        invariant(e.message() == message, "refusal with another message");
    } catch (...) {
        invariant(false, "an exception other than the rule's refusal");
    }
    return false;
}

} // namespace zm::fuzz
