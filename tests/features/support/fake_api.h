#pragma once

#include "features/common/data/api_calls.h"

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zm::test {

// A service refusal as the fake reports it.
struct FakeServiceError : std::runtime_error {
    explicit FakeServiceError(int c)
        : std::runtime_error("service error")
        , code(c) {}
    int code;
};

// Records every request of a data API and answers from a script: the next
// scripted answer, or an empty data object when none is left.
class FakeApi final : public data::ApiCalls {
public:
    struct Request {
        QString method;
        QString path;
        data::CallOptions options;
        std::optional<QString> etag; // conditional reads only
    };

    std::vector<Request> requests;
    qint64 offset = 0; // the clock offset the client reports

    void answer(json::Json data) {
        m_answers.push_back([data] { return data::ConditionalData{data, std::nullopt}; });
    }
    void answerConditional(std::optional<json::Json> data, std::optional<QString> etag) {
        m_answers.push_back([data, etag] { return data::ConditionalData{data, etag}; });
    }
    void failWith(int code) {
        m_answers.push_back([code]() -> data::ConditionalData { throw FakeServiceError(code); });
    }
    // The next call raises this error (an ApiException, a TransportError, ...).
    template <typename E> void raise(E error) {
        m_answers.push_back([error]() -> data::ConditionalData { throw error; });
    }

    Task<json::Json> call(QString method, QString path, data::CallOptions options) override {
        requests.push_back({method, path, options, std::nullopt});
        co_return next().data.value_or(json::Json::object());
    }

    Task<data::ConditionalData> getIfChanged(QString path, std::optional<QString> etag) override {
        requests.push_back({QStringLiteral("GET"), path, {}, etag});
        co_return next();
    }

    qint64 clockOffset() const override { return offset; }

    // Non-owning: the test keeps the fake alive.
    data::ApiSource source() {
        return [this] { return std::shared_ptr<data::ApiCalls>(std::shared_ptr<void>(), this); };
    }

    const Request& last() const { return requests.back(); }

private:
    data::ConditionalData next() {
        if (m_answers.empty())
            return {json::Json::object(), std::nullopt};
        auto answer = std::move(m_answers.front());
        m_answers.pop_front();
        return answer();
    }

    std::deque<std::function<data::ConditionalData()>> m_answers;
};

} // namespace zm::test
