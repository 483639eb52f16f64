/*
 * Holds each API call open until the test completes it, so answers can arrive late or out of
 * order. A call is queued with its path and cursor, then suspends on its completion, which the
 * test reaches through the queue.
 */
#pragma once

#include "core/async/completion.h"
#include "features/common/data/api_calls.h"

#include <deque>
#include <stdexcept>

namespace zm::test {

// Every call waits until the test answers it, in any order.
class PendingApi final : public data::ApiCalls {
public:
    struct Call {
        QString path;
        std::optional<QString> cursor;
        Completion<json::Json> answer;
    };
    std::deque<Call> calls;

    Task<json::Json> call(QString, QString path, data::CallOptions options) override {
        std::optional<QString> cursor;
        // Without a cursor in the query the field stays empty, which marks a first page.
        if (const auto found = options.query.find(QStringLiteral("cursor")); found != options.query.end())
            cursor = found->second.at(0);
        calls.push_back({path, cursor, {}});
        // This copy must share its state with the queued one, since the test answers that one.
        auto answer = calls.back().answer;
        co_return co_await answer.wait();
    }
    // Not a coroutine, so it throws at the call itself, not when awaited.
    Task<data::ConditionalData> getIfChanged(QString, std::optional<QString>) override {
        throw std::runtime_error("unexpected request");
    }
    qint64 clockOffset() const override { return 0; }

    void fail(std::size_t i) {
        calls.at(i).answer.setError(std::make_exception_ptr(std::runtime_error("offline")));
    }
    // The pointer owns nothing; the test must keep this object alive.
    std::shared_ptr<data::ApiCalls> shared() { return {std::shared_ptr<void>(), this}; }
};

// A page of the service: {"items": [...], "next_cursor": ...}.
inline json::Json pageJson(json::Json items, std::optional<const char*> next) {
    return {{"items", std::move(items)}, {"next_cursor", next ? json::Json(*next) : json::Json(nullptr)}};
}

} // namespace zm::test
