#pragma once

#include "core/async/completion.h"
#include "core/async/task.h"
#include "core/errors/errors.h"

#include <vector>

namespace zm::test {

// Answers the test hands out when it chooses: each call waits until
// `answer` or `fail`.
template <typename T> struct GatedAnswers {
    Task<T> next() {
        ++calls;
        Completion<T> answer;
        pending.push_back(answer);
        co_return co_await answer.wait();
    }
    void answer(const T& value) {
        for (auto& call : std::exchange(pending, {}))
            call.setValue(value);
    }
    void fail(std::exception_ptr error = std::make_exception_ptr(StateError(QStringLiteral("offline")))) {
        for (auto& call : std::exchange(pending, {}))
            call.setError(error);
    }

    int calls = 0;
    std::vector<Completion<T>> pending;
};

} // namespace zm::test
