#pragma once

#include "core/async/completion.h"
#include "core/network/api/api_exception.h"
#include "features/common/data/api_calls.h"
#include "features/invite/presentation/invite_clipboard.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <stdexcept>

namespace zm::test {

// The invitation endpoints of the service: "/v1/invite" answers `info` (or
// fails), "/v1/invite/bind" the next scripted answer, or a success.
class FakeInviteService final : public data::ApiCalls {
public:
    // The defaults allow binding, and ABC234 is the account's own code, so a test must bind
    // another one. Tests change single fields between reads to imitate a change on the service.
    json::Json info = {
        {"invite_code", "ABC234"},
        {"invite_url", "https://zomel.example/i/ABC234"},
        {"rules", "规则"},
        {"stats", {{"invited", 2}, {"paid", "1"}, {"rewards_pending", 1}, {"rewards_released", 0}}},
        {"can_bind", true},
        {"binding_enabled", true},
        {"rewards_enabled", true},
        {"bind_status", "AVAILABLE"}};
    bool infoFails = false;
    // Counts failed reads too, as it is raised before infoFails is looked at.
    int infoReads = 0;
    std::vector<data::CallOptions> binds;
    // Each runs for one bind and gives its answer or throws.
    std::deque<std::function<json::Json()>> bindAnswers;
    // While set, a bind waits for it.
    std::optional<Completion<>> holdBind;

    // The exception is thrown when the queued answer runs inside call(), so the model meets it
    // while awaiting the bind, as it would a real refusal.
    void refuseBind(int code) {
        bindAnswers.push_back([code]() -> json::Json { throw ApiException(code, QStringLiteral("拒绝")); });
    }
    void failBind() {
        bindAnswers.push_back([]() -> json::Json { throw std::runtime_error("connection reset"); });
    }

    Task<json::Json> call(QString method, QString path, data::CallOptions options) override {
        if (path == QLatin1String("/v1/invite")) {
            ++infoReads;
            if (infoFails)
                throw std::runtime_error("offline");
            json::Json copy = info; // co_return would move the member out
            co_return copy;
        }
        if (method == QLatin1String("POST") && path == QLatin1String("/v1/invite/bind")) {
            // Recorded before the hold and the answer, so a bind that is still waiting or later
            // fails is counted as sent.
            binds.push_back(options);
            if (holdBind)
                co_await holdBind->wait();
            if (bindAnswers.empty())
                co_return json::Json{{"bound", true}, {"reward_description", "好友首次付费后双方各得 3 天"}};
            // Taken off the queue before it runs: an answer that throws would otherwise stay in
            // front and meet the next bind as well.
            auto answer = std::move(bindAnswers.front());
            bindAnswers.pop_front();
            co_return answer();
        }
        throw std::runtime_error("unexpected request");
    }
    Task<data::ConditionalData> getIfChanged(QString, std::optional<QString>) override {
        throw std::runtime_error("unexpected request");
    }
    qint64 clockOffset() const override { return 0; }

    // A bind without a key reads as an empty string; an index past the recorded binds throws.
    QString bindKey(std::size_t i) const { return binds.at(i).idempotencyKey.value_or(QString()); }
    QString bindMethod(std::size_t i) const {
        return QString::fromStdString(binds.at(i).json->at("method").get<std::string>());
    }
};

// Reads wait until the test answers them; writes succeed unless refused.
class FakeInviteClipboard final : public invite::InviteClipboard {
public:
    // Answered reads stay in the queue, so its size is the number of reads ever started.
    std::deque<Completion<std::optional<QString>>> reads;
    QStringList written;
    bool refuseWrites = false;

    Task<std::optional<QString>> readText() override {
        reads.emplace_back();
        // The coroutine waits on its own copy, which shares its state with the queued one that
        // answer() or fail() completes.
        auto read = reads.back();
        co_return co_await read.wait();
    }
    Task<void> writeText(QString text) override {
        if (refuseWrites)
            throw std::runtime_error("clipboard busy");
        written.push_back(text);
        co_return;
    }
    // Completes the latest read, so at least one must have been started.
    void answer(std::optional<QString> text) { reads.back().setValue(std::move(text)); }
    void fail() { reads.back().setError(std::make_exception_ptr(std::runtime_error("clipboard busy"))); }
};

} // namespace zm::test
