/*
 * Supplies traffic tests with a controllable service, a virtual clock and a replaceable device
 * list. GatedApi parks each request made through call() until answer() or fail() completes it by
 * index, so a test decides which of several requests ends first. TrafficFixture passes that same
 * api object and clock into a provider container through overrides(), and the test keeps its own
 * handles to both. The clock has to be settled after an answer before results are checked.
 */
#pragma once

#include "core/async/completion.h"
#include "core/async/virtual_clock.h"
#include "core/errors/errors.h"
#include "core/providers/core_providers.h"
#include "features/account/data/account_providers.h"
#include "features/common/data/api_calls_provider.h"

#include <deque>

namespace zm::traffic::test {

// The service side of the daily-traffic reads: every request waits until
// the test answers or fails it, so answers can arrive in any order.
class GatedApi final : public data::ApiCalls {
public:
    struct Pending {
        int days = 0;
        Completion<json::Json> answer;
    };
    std::vector<Pending> requests;

    // The days query value is kept as a number so tests can check the range asked for; a missing
    // or empty value is recorded as 0.
    Task<json::Json> call(QString, QString, data::CallOptions options) override {
        const auto days = options.query.find(QStringLiteral("days"));
        Pending pending{
            days == options.query.end() || days->second.empty() ? 0 : days->second.front().toInt(), {}};
        // The test completes the copy in the vector while this coroutine waits on its own, so both
        // must share one completion state.
        requests.push_back(pending);
        co_return co_await pending.answer.wait();
    }
    Task<data::ConditionalData> getIfChanged(QString, std::optional<QString>) override {
        co_return data::ConditionalData{};
    }
    qint64 clockOffset() const override { return 0; }

    // Wraps the bare array in the "days" object. An index whose request has not been made yet
    // throws from at().
    void answer(std::size_t index, json::Json days) {
        requests.at(index).answer.setValue(json::Json{{"days", std::move(days)}});
    }
    void fail(std::size_t index) {
        requests.at(index).answer.setError(std::make_exception_ptr(FormatError(QStringLiteral("bad"))));
    }
};

inline json::Json day(const char* date, qint64 up, qint64 down, json::Json devices = json::Json::array()) {
    return json::Json{
        {"date", date}, {"up_bytes", up}, {"down_bytes", down}, {"by_device", std::move(devices)}};
}

inline json::Json device(const char* id, qint64 bytes) {
    return json::Json{{"device_id", id}, {"bytes", bytes}};
}

inline account::DeviceList deviceList(std::vector<std::pair<const char*, const char*>> named) {
    account::DeviceList list;
    for (const auto& [id, name] : named) {
        account::AccountDevice d;
        d.id = QString::fromLatin1(id);
        d.displayNameText = QString::fromUtf8(name);
        list.devices.push_back(d);
    }
    return list;
}

struct TrafficFixture {
    // Shared with what the container builds: work an engine leaves running
    // after the test may still cancel its timers on it.
    std::shared_ptr<VirtualClock> clockOwner = std::make_shared<VirtualClock>();
    // Bound to clockOwner, so it has to stay declared after it.
    VirtualClock& clock = *clockOwner;
    std::shared_ptr<GatedApi> api = std::make_shared<GatedApi>();
    // Set to nullopt to make the device list provider fail. It is read when the provider runs, so
    // set it before opening the model or page.
    std::optional<account::DeviceList> devices = account::DeviceList{};

    // Without the clock for a page harness, which brings its own.
    std::vector<Override> overrides(bool withClock = true) {
        std::vector<Override> all{
            data::apiCallsProvider.overrideWithValue(api),
            account::devicesProvider.overrideWith([this](Ref&) -> Task<account::DeviceList> {
                if (!devices)
                    throw FormatError(QStringLiteral("设备数据无效"));
                account::DeviceList copy = *devices;
                co_return copy;
            }),
        };
        if (withClock)
            all.push_back(clockProvider.overrideWithValue(clockOwner));
        return all;
    }
};

} // namespace zm::traffic::test
