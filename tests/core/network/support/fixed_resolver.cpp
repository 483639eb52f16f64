/*
 * Answers lookups from a table; a hanging host suspends until released, and only then is it
 * checked for failure.
 */
#include "tests/core/network/support/fixed_resolver.h"

namespace zm::test {

Task<QList<QHostAddress>> FixedResolver::lookup(QString host) {
    lookups.append(host);
    if (hanging.contains(host)) {
        Completion<void> release;
        m_waiting.emplace_back(host, release);
        co_await release.wait();
    }
    if (failing.contains(host))
        throw LookupError("host not found");
    co_return table.value(host);
}

void FixedResolver::releaseHanging() {
    // The list is emptied first, so a lookup that hangs during the loop cannot disturb the
    // iteration.
    auto waiting = std::exchange(m_waiting, {});
    for (auto& [host, release] : waiting)
        release.setValue();
}

} // namespace zm::test
