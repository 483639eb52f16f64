/*
 * Plays the connect endpoints in memory. Each request made through call is recorded first, then
 * takes at most one script from the queue of its path, and the script makes it wait, throw or
 * return given data. With no scripted data the answer is built from the request, echoing the id it
 * names, with expiry times taken from the injected clock. Scripts therefore have to be queued
 * before the call they are meant for.
 */
#include "tests/support/connection/fake_connect_service.h"

#include "core/network/api/api_exception.h"

#include <algorithm>
#include <string>

namespace zm::connection::test {

using json::Json;

namespace {
const char kServerKey[] = "ZWZnaGlqa2xtbm9wcXJzdHV2d3h5ent8fX5/gIGCg4Q=";
const char kIssuedKey[] = "ycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+g=";
} // namespace

// Only a reference is kept, so the caller must keep the clock alive as long as the service.
FakeConnectService::FakeConnectService(const Clock& clock)
    : m_clock(clock) {}

// Scripts of one path are used first in, first out; those of other paths are not affected.
void FakeConnectService::answer(const QString& path, Json data) {
    m_scripts[path].push_back(Script{std::move(data), nullptr, false});
}

// The exception is stored here and rethrown inside call, so it reaches whoever awaits that
// request.
void FakeConnectService::fail(const QString& path, std::exception_ptr error) {
    m_scripts[path].push_back(Script{std::nullopt, std::move(error), false});
}

void FakeConnectService::failService(const QString& path, int code, const QString& message) {
    fail(path, std::make_exception_ptr(ApiException(code, message)));
}

void FakeConnectService::failTransport(const QString& path, TransportError::Kind kind) {
    fail(path, std::make_exception_ptr(TransportError(kind, QStringLiteral("scripted"))));
}

// Holds neither data nor an error, which is why a resumed call falls through to the default
// answer.
void FakeConnectService::hang(const QString& path) {
    m_scripts[path].push_back(Script{std::nullopt, nullptr, true});
}

// Does nothing when no call is waiting on the path.
void FakeConnectService::resume(const QString& path) {
    if (auto it = m_hung.find(path); it != m_hung.end()) {
        // The handle is copied and its entry erased before completion, since the woken caller may
        // issue the same request again and hang anew; erasing afterwards could drop that new
        // entry.
        auto done = *it;
        m_hung.erase(it);
        done.setValue();
    }
}

// True once a call has reached its wait, not when a hang has merely been scripted.
bool FakeConnectService::hanging(const QString& path) const {
    return m_hung.contains(path);
}

QStringList FakeConnectService::paths() const {
    QStringList out;
    for (const auto& c : m_calls)
        out.append(c.path);
    return out;
}

// Failed and still hanging calls count too, because recording comes before the script is applied;
// clearCalls starts the count again.
int FakeConnectService::count(const QString& path) const {
    return int(std::count_if(m_calls.begin(), m_calls.end(), [&](const Call& c) { return c.path == path; }));
}

std::vector<FakeConnectService::Call> FakeConnectService::callsTo(const QString& path) const {
    std::vector<Call> out;
    for (const auto& c : m_calls)
        if (c.path == path)
            out.push_back(c);
    return out;
}

Task<Json> FakeConnectService::call(QString method, QString path, data::CallOptions options) {
    // A request without a body becomes an empty object, so defaultAnswer can look up keys in it.
    const Json body = options.json.value_or(Json::object());
    m_calls.push_back(Call{method, path, options.expectedSession, body});
    Script script;
    if (auto it = m_scripts.find(path); it != m_scripts.end() && !it->empty()) {
        // Taken off the queue before any suspension, so another call to the path during a hang
        // gets the next script.
        script = std::move(it->front());
        it->pop_front();
    }
    if (script.hang) {
        Completion<void> done;
        // The stored copy shares its state with the one awaited below. The map has one entry per
        // path, so a second hanging call replaces the first and resume reaches the latest.
        m_hung.insert(path, done);
        co_await done.wait();
    }
    if (script.error)
        std::rethrow_exception(script.error);
    co_return script.data ? *script.data : defaultAnswer(path, body);
}

// Recorded without a session and answered with an empty object; scripts are not consulted here.
Task<data::ConditionalData> FakeConnectService::getIfChanged(QString path, std::optional<QString>) {
    m_calls.push_back(Call{QStringLiteral("GET"), path, std::nullopt, Json::object()});
    co_return data::ConditionalData{Json::object(), std::nullopt};
}

// With the clock at 12:00:00 UTC, 300 gives a text ending in T12:05:00Z. The Z is literal text, so
// the time has to be taken in UTC.
std::string FakeConnectService::serviceTime(qint64 seconds) const {
    return m_clock.utcNow()
        .addSecs(seconds)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))
        .toStdString();
}

// The empty list is written as Json::array() because bare braces would produce null.
Json FakeConnectService::ownNodeAnswer(const QString& nodeId) const {
    return {{"expires_at", serviceTime(300)},
            {"profiles", Json::array({{{"node_id", json::toStd(nodeId)},
                                       {"outbounds", Json::array({{{"protocol", "WIREGUARD"},
                                                                   {"endpoint", "198.51.100.7:51820"},
                                                                   {"server_public_key", kServerKey},
                                                                   {"address", "10.8.0.2/32"},
                                                                   {"dns", Json::array({"1.1.1.1"})},
                                                                   {"mtu", 1420}}})}}})},
            {"unavailable", Json::array()}};
}

// The server id is the line id without its first character: "q12" gives "12", and an empty id
// stays empty.
Json FakeConnectService::leaseAnswer(const QString& lineId) const {
    return {{"line_id", json::toStd(lineId)},     {"server_id", json::toStd(lineId.mid(1))},
            {"expires_at", serviceTime(300)},     {"endpoint", "203.0.113.9:443"},
            {"server_public_key", kServerKey},    {"address", "172.16.5.9/32"},
            {"dns", Json::array({"9.9.9.9"})},    {"mtu", 1280},
            {"interface_private_key", kIssuedKey}};
}

// Valid for an hour, where the other two answers last five minutes. The notice is an empty string,
// not absent, when none was set.
Json FakeConnectService::egressAnswer(const QString& egressId) const {
    const Json config =
        Json::parse(R"({"outbounds":[{"tag":"proxy","protocol":"vless","settings":{"vnext":[]}},
        {"protocol":"freedom","tag":"direct"}],"inbounds":[{"protocol":"tun","settings":{"mtu":1500}}],
        "log":{"loglevel":"warning"}})");
    return {{"egress_id", json::toStd(egressId)},
            {"protocol", "VLESS"},
            {"supports_udp", true},
            {"core", "xray"},
            {"core_version", "1.8"},
            {"expires_at", serviceTime(3600)},
            {"config", config},
            {"notice", json::toStd(m_egressNotice)}};
}

Json FakeConnectService::defaultAnswer(const QString& path, const Json& body) const {
    // A missing key or a value that is not a string yields an empty text instead of throwing.
    const auto text = [&body](const char* key) {
        const auto it = body.find(key);
        return it != body.end() && it->is_string() ? json::toQString(it->get<std::string>()) : QString();
    };
    if (path == QLatin1String(kProfiles)) {
        // Only the first id is served: ["7", "9"] gets a profile for "7". A missing or empty list,
        // or a first element that is not a string, gives an empty id.
        const auto ids = body.find("node_ids");
        const QString id = ids != body.end() && ids->is_array() && !ids->empty() && (*ids)[0].is_string()
                               ? json::toQString((*ids)[0].get<std::string>())
                               : QString();
        return ownNodeAnswer(id);
    }
    if (path == QLatin1String(kLease))
        return leaseAnswer(text("line_id"));
    if (path == QLatin1String(kEgress))
        return egressAnswer(text("egress_id"));
    return Json::object();
}

} // namespace zm::connection::test
