#pragma once

#include "core/security/secure_random.h"

#include <deque>

namespace zm::test {

// Hands out scripted draws first, then real random bytes.
class ScriptedRandom final : public SecureRandom {
public:
    std::deque<QByteArray> draws;
    int calls = 0;

    QByteArray bytes(int count) override {
        ++calls;
        if (draws.empty())
            return systemRandom().bytes(count);
        QByteArray next = draws.front();
        draws.pop_front();
        return next;
    }
};

} // namespace zm::test
