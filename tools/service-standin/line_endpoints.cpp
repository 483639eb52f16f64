#include "tools/service-standin/line_endpoints.h"

#include <openssl/evp.h>

#include <ctime>
#include <stdexcept>

namespace zm::standin {
namespace {

// Profiles are valid a few minutes, as the service's. A minute under the
// client's bound (300 s ahead of the service's time, and 5 s of slack): the
// client takes the service's time from the answers it reads, so an answer
// read late on a loaded machine would make a 300 s profile look too far ahead.
constexpr std::int64_t kOwnProfileSeconds = 240;
// Lifetime of a leased line's profile, shorter than an own node's: granted at second 1000, it
// expires at 1120.
constexpr std::int64_t kLeaseSeconds = 120;
constexpr std::int64_t kEgressSeconds = 3600;

// Formats seconds since 1970 as UTC; 240 gives "1970-01-01T00:04:00Z". The Z is literal text, so
// the time has to be broken down with gmtime_r and not in local time.
std::string isoAt(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    // The text takes 20 characters and a terminating zero for four-digit years.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// A stable WireGuard key (32 bytes, base64) derived from a label, so one line
// always has the same server key.
std::string keyFor(const std::string& label) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(label.data(), label.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size != 32)
        throw std::runtime_error("SHA-256 failed");
    // Base64 turns 32 bytes into 44 characters (11 groups of 4, the last one padded), and
    // EVP_EncodeBlock adds a terminating zero, so 45 bytes are written. The returned length leaves
    // the zero out.
    unsigned char out[48];
    const int length = EVP_EncodeBlock(out, digest, 32);
    return std::string(reinterpret_cast<const char*>(out), std::size_t(length));
}

// Key of the per-device maps in LineBook. It reads the login, so only endpoints that require a
// token may call it.
std::string deviceKey(const RequestContext& c) {
    return c.login->accountNo + ":" + c.login->deviceId;
}

// The result points into `list` and holds only until that list changes. Null means no match; with
// duplicate ids the first entry wins. Entries that are not objects or have no id are skipped,
// since tests may put anything in the catalogue.
const Json* entryById(const Json& list, const std::string& id) {
    for (const Json& entry : list)
        if (entry.is_object() && entry.contains("id") && entry["id"] == id)
            return &entry;
    return nullptr;
}

// The service's answer for a line it will not connect: 40302 when locked by
// tier, 40401 when unknown or not available.
std::optional<Reply> refusal(const Json* entry) {
    // Has to come first, as the checks below read the entry. Callers may use the entry once this
    // function returns nullopt.
    if (!entry)
        return Reply::error(40401, "线路不存在");
    // A missing "available" counts as not available. When it is true, "locked_reason" is not
    // looked at.
    if (entry->value("available", false) == true)
        return std::nullopt;
    if (entry->contains("locked_reason") && (*entry)["locked_reason"] == "TIER")
        return Reply::error(40302, "当前套餐等级不能使用该线路");
    return Reply::error(40401, "线路暂不可用");
}

// Each level is checked before it is read, because indexing a const Json with a missing key is
// undefined. A null or absent probe, as egress entries have, falls back to loopback.
std::string probeHostOf(const Json& entry) {
    if (entry.contains("probe") && entry["probe"].is_object() && entry["probe"].contains("host") &&
        entry["probe"]["host"].is_string())
        return entry["probe"]["host"].get<std::string>();
    return "127.0.0.1";
}

std::string endpointOf(const Json& entry) {
    const std::string host = probeHostOf(entry);
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":51820";
}

// An empty list is not the same as an absent family: without an absent code, the answer is a
// success with an empty array under `key`. The code also picks the message, with 50303 having its
// own text.
Reply family(const Json& entries, const char* key, const std::optional<int>& absent) {
    if (absent)
        return Reply::error(*absent, *absent == 50303 ? "上游线路暂不可用" : "未开放");
    return Reply::ok(Json{{key, entries}});
}

// Builds an entry that refusal() lets through: available and with no lock. `load` fills both the
// load and the online count, so 23 reads as 23 users of 500.
Json node(const std::string& id, const std::string& name, const std::string& country, const std::string& city,
          const std::string& region, bool recommended, const std::string& host, int port, int load) {
    return Json{{"id", id},
                {"name", name},
                {"country_code", country},
                {"city", city},
                {"region", region},
                {"available", true},
                {"is_recommended", recommended},
                {"protocols", Json::array({"WIREGUARD"})},
                {"load", load},
                {"online_count", load},
                {"capacity_users", 500},
                {"saturated", false},
                {"locked_reason", nullptr},
                {"probe", Json{{"host", host}, {"port", port}}}};
}

} // namespace

// Fills only the three lists. Assigning the result over a book in use therefore also drops its
// uploaded keys, leases, scripted answers and diagnostics.
LineBook devLineBook(const std::string& probeHost, int probePort) {
    LineBook book;
    // The last entry is written out because node() makes only available ones. Its "TIER" lock
    // leads to 40302 in refusal().
    book.nodes = Json::array({
        node("101", "东京 01", "JP", "Tokyo", "亚洲", true, probeHost, probePort, 23),
        node("102", "东京 02", "JP", "Tokyo", "亚洲", false, probeHost, probePort, 61),
        node("201", "新加坡 01", "SG", "Singapore", "亚洲", false, probeHost, probePort, 40),
        node("301", "洛杉矶 01", "US", "Los Angeles", "美洲", false, probeHost, probePort, 12),
        Json{{"id", "302"},
             {"name", "洛杉矶 Pro"},
             {"country_code", "US"},
             {"city", "Los Angeles"},
             {"region", "美洲"},
             {"available", false},
             {"is_recommended", false},
             {"protocols", Json::array()},
             {"locked_reason", "TIER"}},
    });
    book.egress = Json::array({Json{{"id", "e1"},
                                    {"name", "香港出口"},
                                    {"country_code", "HK"},
                                    {"city", "Hong Kong"},
                                    {"region", "亚洲"},
                                    {"protocol", "TROJAN"},
                                    {"supports_udp", false},
                                    {"available", true},
                                    {"locked_reason", nullptr},
                                    {"capacity_users", 200}}});
    // The second line is unavailable for a reason other than "TIER", so connecting to it gives
    // 40401. Its null probe shows clients an entry with nothing to measure.
    book.lines = Json::array({Json{{"id", "w11"},
                                   {"name", "Frankfurt"},
                                   {"country_code", "DE"},
                                   {"region", "EUROPE"},
                                   {"available", true},
                                   {"locked_reason", nullptr},
                                   {"probe", Json{{"host", probeHost}, {"port", probePort}}}},
                              Json{{"id", "w12"},
                                   {"name", "Sydney"},
                                   {"country_code", "AU"},
                                   {"region", "OCEANIA"},
                                   {"available", false},
                                   {"locked_reason", "OFFLINE"},
                                   {"probe", nullptr}}});
    return book;
}

// The handlers share ownership of the book, so it lives as long as any of them, and a change to it
// shows in the next answer.
std::vector<Endpoint> lineEndpoints(std::shared_ptr<LineBook> book) {
    return {
        {"GET", "/v1/nodes", Access::Token,
         [book](RequestContext&) {
             return Reply::ok(Json{{"nodes", book->nodes}});
         }},
        {"GET", "/v1/egress", Access::Token,
         [book](RequestContext&) { return family(book->egress, "egress", book->egressAbsent); }},
        {"GET", "/v1/quentavpn/lines", Access::Token,
         [book](RequestContext&) { return family(book->lines, "lines", book->linesAbsent); }},

        {"PUT", "/v1/devices/current/wg-key", Access::TokenSigned,
         [book](RequestContext& c) {
             const std::string key = bodyText(c.body, "wg_pubkey");
             // 44 characters is the base64 length of a 32-byte key. Only the length is checked;
             // the text is not decoded.
             if (key.size() != 44)
                 return Reply::error(40001, "设备公钥无效");
             // A second upload from the same device replaces its earlier key.
             book->wireGuardKeys[deviceKey(c)] = key;
             return Reply::ok();
         }},
        {"POST", "/v1/connect/profiles", Access::TokenSigned,
         [book](RequestContext& c) {
             // value() throws on anything but an object, hence the check before it. A missing list
             // becomes an empty one and fails the size check below with 40001.
             const Json ids = c.body.is_object() ? c.body.value("node_ids", Json::array()) : Json::array();
             if (!ids.is_array() || ids.size() != 1 || !ids[0].is_string())
                 return Reply::error(40001, "请求参数无效");
             const std::string id = ids[0].get<std::string>();
             // Looked up before the catalogue, so a script also works for an id that is unknown or
             // locked, and for a device without a key.
             if (const auto scripted = book->profileAnswers.find(id); scripted != book->profileAnswers.end())
                 return Reply::ok(scripted->second);
             const Json* entry = entryById(book->nodes, id);
             if (auto refused = refusal(entry))
                 return *refused;
             // Checked after the refusal, so a locked node answers 40302 even when the device has
             // no key yet.
             if (!book->wireGuardKeys.count(deviceKey(c)))
                 return Reply::error(40903, "请先登记设备公钥");
             // The "node:" prefix keeps this server key different from that of a leased line with
             // the same id.
             const Json outbound{{"protocol", "WIREGUARD"},
                                 {"endpoint", endpointOf(*entry)},
                                 {"server_public_key", keyFor("node:" + id)},
                                 {"address", "10.8.0.2/32"},
                                 {"dns", Json::array({"1.1.1.1", "8.8.8.8"})},
                                 {"mtu", 1280}};
             return Reply::ok(Json{
                 {"expires_at", isoAt(c.state.nowSeconds() + kOwnProfileSeconds)},
                 {"profiles", Json::array({Json{{"node_id", id}, {"outbounds", Json::array({outbound})}}})},
                 {"unavailable", Json::array()}});
         }},
        {"POST", "/v1/connect/quentavpn", Access::TokenSigned,
         [book](RequestContext& c) {
             const std::string id = bodyText(c.body, "line_id");
             // A scripted answer returns before the lease is recorded, so it leaves `leases`
             // untouched.
             if (const auto scripted = book->profileAnswers.find(id); scripted != book->profileAnswers.end())
                 return Reply::ok(scripted->second);
             const Json* entry = entryById(book->lines, id);
             if (auto refused = refusal(entry))
                 return *refused;
             // One lease per device: connecting to another line overwrites the earlier one. A
             // refused request gets no further than the check above and keeps the old lease.
             book->leases[deviceKey(c)] = id;
             // The server id is the line id without its first character, "w11" giving "11". The
             // private key comes from the line and the device together, so asking again renews the
             // expiry but keeps the key, while another device gets a different one.
             return Reply::ok(Json{{"line_id", id},
                                   {"server_id", id.substr(1)},
                                   {"expires_at", isoAt(c.state.nowSeconds() + kLeaseSeconds)},
                                   {"endpoint", endpointOf(*entry)},
                                   {"server_public_key", keyFor("line:" + id)},
                                   {"address", "172.16.8.2/32"},
                                   {"dns", Json::array({"1.1.1.1"})},
                                   {"mtu", 1280},
                                   {"interface_private_key", keyFor("lease:" + id + ":" + deviceKey(c))}});
         }},
        {"POST", "/v1/connect/quentavpn/release", Access::TokenSigned,
         [book](RequestContext& c) {
             // Erasing a lease that does not exist does nothing, so releasing twice succeeds;
             // `releases` counts both calls.
             book->leases.erase(deviceKey(c));
             ++book->releases;
             return Reply::ok();
         }},
        {"POST", "/v1/connect/egress", Access::TokenSigned,
         [book](RequestContext& c) {
             const std::string id = bodyText(c.body, "egress_id");
             if (const auto scripted = book->profileAnswers.find(id); scripted != book->profileAnswers.end())
                 return Reply::ok(scripted->second);
             const Json* entry = entryById(book->egress, id);
             if (auto refused = refusal(entry))
                 return *refused;
             // A complete Xray configuration. With no routing rules, Xray sends traffic to the
             // first outbound, so "proxy" has to stay ahead of "direct".
             const Json config{
                 {"log", Json{{"loglevel", "warning"}}},
                 {"inbounds",
                  Json::array(
                      {Json{{"tag", "tun-in"}, {"protocol", "tun"}, {"settings", Json{{"mtu", 1500}}}}})},
                 {"outbounds",
                  Json::array(
                      {Json{{"tag", "proxy"},
                            {"protocol", "trojan"},
                            {"settings",
                             Json{{"servers", Json::array({Json{{"address", "egress.zomel-standin.example"},
                                                                {"port", 443},
                                                                {"password", "standin"}}})}}},
                            {"streamSettings", Json{{"security", "tls"}}}},
                       Json{{"tag", "direct"}, {"protocol", "freedom"}}})},
                 {"routing", Json{{"rules", Json::array()}}}};
             // Protocol and UDP support are taken from the catalogue entry, with defaults when it
             // lacks them; `config` is the same for every egress line.
             return Reply::ok(Json{{"egress_id", id},
                                   {"protocol", entry->value("protocol", "TROJAN")},
                                   {"supports_udp", entry->value("supports_udp", false)},
                                   {"core", "xray"},
                                   {"core_version", "1.8.24"},
                                   {"expires_at", isoAt(c.state.nowSeconds() + kEgressSeconds)},
                                   {"config", config},
                                   {"notice", "出口线路由合作方提供"}});
         }},
        {"POST", "/v1/connect/diagnostics", Access::TokenSigned,
         [book](RequestContext& c) {
             // Stored without any check, in order of arrival, so a test can compare exactly what
             // the client sent.
             book->diagnostics.push_back(c.body);
             return Reply::ok();
         }},
    };
}

} // namespace zm::standin
