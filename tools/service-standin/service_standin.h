#pragma once

#include "tools/service-standin/signature_verifier.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
}

namespace zm::standin {

class HttpsThread;

using Json = nlohmann::ordered_json;

// What a handler answers: the envelope's data, an error of the service, or a
// file in place of the envelope.
struct Reply {
    // A download: 200 with the whole file, or 206 from byte N for "range:
    // bytes=N-". Written `kFileChunk` bytes at a time, `pause` apart.
    struct File {
        std::string bytes;
        std::string contentType = "application/octet-stream";
        std::chrono::milliseconds pause{0};
    };
    static constexpr std::size_t kFileChunk = 64 * 1024;

    int status = 200;
    Json data = Json::object();
    std::optional<int> code; // an error answer when set
    std::string message;
    Json details; // null: none
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<File> file;

    static Reply ok(Json data = Json::object());
    static Reply fileOf(File file);
    static Reply noContent();
    // 204 or 304.
    static Reply withoutBody(int status);
    // HTTP status code / 100 unless given.
    static Reply error(int code, std::string message, Json details = nullptr, int status = 0);
};

// Who may call an endpoint.
enum class Access {
    Public,      // anyone
    Signed,      // a valid device signature (sign-in, refresh)
    Token,       // a valid access token
    TokenSigned, // both, the signature by the token's device
};

// One signed-in device.
struct Login {
    std::string accountNo;
    std::string deviceId;
    std::string deviceUid;
    std::string accessToken;
    std::string refreshToken;
    bool accessExpired = false;
    int lostCode = 0; // 40103, 40107, 40108: every use answers this code
};

// A fault scripted for one endpoint; applied before anything else.
struct Fault {
    enum class Kind { Status, Delay, Drop, Error };
    Kind kind = Kind::Error;
    int status = 0;
    std::string body;
    std::string contentType;
    std::chrono::milliseconds delay{0}; // then handled as usual
    int code = 0;
    std::string message;
    Json details;
    int times = 1; // below 0: always

    // A status with a raw body, e.g. 502 and an HTML page.
    static Fault rawStatus(int status, std::string body, std::string contentType = "text/html");
    static Fault delayed(std::chrono::milliseconds delay);
    // The connection ends after the status line and headers.
    static Fault dropped();
    static Fault error(int code, std::string message, Json details = nullptr);
    Fault always() const;
    Fault count(int n) const;
};

// A request as received, for tests to inspect.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string rawQuery;
    std::map<std::string, std::string> headers; // lower-case names
    std::string body;
    int answeredStatus = 0;
    std::optional<int> answeredCode;
};

// Everything the stand-in knows. Handlers run under the stand-in's lock.
struct State {
    SignatureVerifier signatures;
    std::vector<Login> logins;
    std::map<std::string, std::deque<Fault>> faults; // by "METHOD pattern"
    std::vector<RecordedRequest> requests;
    std::chrono::seconds clockSkew{0};
    std::uint64_t serial = 0;

    Login* loginByAccessToken(const std::string& token);
    Login* loginByRefreshToken(const std::string& token);
    Login* loginByAccount(const std::string& accountNo);
    std::string newToken(const std::string& prefix);
    std::int64_t nowSeconds() const;
    std::string nowIso() const;
    // "2026-05-01T08:00:00Z" of seconds since the epoch.
    static std::string isoAt(std::int64_t seconds);
};

struct RequestContext {
    const httplib::Request& http;
    State& state;
    Login* login = nullptr;                    // Token and TokenSigned endpoints
    std::map<std::string, std::string> params; // ":name" segments of the pattern, decoded
    std::map<std::string, std::vector<std::string>> query;
    Json body; // the parsed JSON body, or null

    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

struct Endpoint {
    std::string method;
    std::string pattern; // "/v1/orders/:orderNo"
    Access access = Access::Token;
    std::function<Reply(RequestContext&)> handle;
};

// The service stand-in: an HTTPS server on its own thread speaking the
// service's envelope. Endpoints are added as tables (see session_endpoints);
// faults are scripted per endpoint.
class ServiceStandin {
public:
    struct Options {
        std::string host = "api.zomel-standin.example";
        std::string bind = "127.0.0.1";
        int port = 0; // 0: any free port
        // Where ca.pem, server.pem and server-key.pem are read from or written
        // to; none: generated in memory only.
        std::optional<std::filesystem::path> certificateFolder;
    };

    explicit ServiceStandin(Options options);
    ~ServiceStandin();
    ServiceStandin(const ServiceStandin&) = delete;
    ServiceStandin& operator=(const ServiceStandin&) = delete;

    // Binds and serves on its own thread; throws std::runtime_error when it cannot.
    void start();
    void stop();

    int port() const { return m_port; }
    std::string baseUrl() const;
    const std::string& caPem() const;
    std::optional<std::filesystem::path> caFile() const;

    void addEndpoint(Endpoint endpoint);
    void addEndpoints(std::vector<Endpoint> endpoints);
    void scriptFault(const std::string& method, const std::string& pattern, Fault fault);

    // Stands in for a sign-in: registers the device key and issues tokens.
    Login signIn(const std::string& accountNo, const std::string& deviceId, const std::string& deviceUid,
                 const std::string& spkiBase64);
    void expireAccessToken(const std::string& accountNo);
    void loseSession(const std::string& accountNo, int code);
    void setClockSkew(std::chrono::seconds skew);

    std::vector<RecordedRequest> requests() const;
    int count(const std::string& method, const std::string& path) const;
    // Requests being answered right now (a test's virtual time waits for them).
    int inFlight() const { return m_inFlight.load(); }

    // Runs `f` on the state under the lock.
    template <typename F> auto withState(F&& f) {
        std::lock_guard lock(m_mutex);
        return f(m_state);
    }

private:
    void dispatch(const httplib::Request& request, void* response);

    Options m_options;
    std::string m_caPem;
    std::unique_ptr<HttpsThread> m_http;
    int m_port = 0;
    mutable std::mutex m_mutex;
    State m_state;
    std::vector<Endpoint> m_endpoints;
    std::atomic<int> m_inFlight{0};
};

// The string member `key` of a request body; empty when the body is no
// object or the member is missing or no string.
std::string bodyText(const Json& body, const char* key);

// The endpoints of sessions: "/v1/auth/refresh".
std::vector<Endpoint> sessionEndpoints();

} // namespace zm::standin
