#pragma once

// A minimal check helper for the Win32 tests that run under Wine: no test
// framework is available for mingw-w64 here.

#include <cstdio>

namespace zm::test {

inline int& failureCount() {
    static int count = 0;
    return count;
}

inline bool check(bool passed, const char* expression, const char* file, int line) {
    if (!passed) {
        std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, expression);
        ++failureCount();
    }
    return passed;
}

// The process exit code: 0 when every check passed.
inline int finish(const char* suite) {
    std::printf("%s: %s\n", suite, failureCount() == 0 ? "passed" : "FAILED");
    return failureCount() == 0 ? 0 : 1;
}

} // namespace zm::test

#define ZM_CHECK(expression) ::zm::test::check(static_cast<bool>(expression), #expression, __FILE__, __LINE__)
