#pragma once

#include "core/errors/errors.h"

#include <QString>

#include <gtest/gtest.h>

namespace zm::vpn::test {

// True when `step` succeeds; false when it refuses, which must be with the
// rule's one message.
template <typename Step> bool acceptedElseRefusedWith(const QString& message, Step&& step) {
    try {
        step();
        return true;
    } catch (const FormatError& e) {
        EXPECT_EQ(e.message(), message);
        return false;
    }
}

} // namespace zm::vpn::test
