/*
 * Answers HTTPS requests from endpoints registered as a method and a path pattern. The server's
 * handlers lead to dispatch(), which logs the request, finds the endpoint, applies a scripted
 * fault, checks token and signature as the endpoint's access asks, parses the JSON body and has
 * the endpoint make a Reply, which writeReply turns into the HTTP response. Logins, faults, clock
 * skew and the request log sit in one State under m_mutex. dispatch() holds that lock except while
 * a scripted delay sleeps, so callers can change the state between requests.
 */
#include "tools/service-standin/service_standin.h"

#include "tools/service-standin/https_thread.h"

#include <httplib.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace zm::standin {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string hex(const unsigned char* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 0x0F];
    }
    return out;
}

// Matches "/v1/orders/:orderNo" against a raw path; fills the named segments.
bool matchPattern(const std::string& pattern, const std::string& path,
                  std::map<std::string, std::string>& params) {
    auto split = [](const std::string& text) {
        std::vector<std::string> parts;
        std::size_t start = 0;
        // With <=, a slash at the end still yields an empty last part: "/a/" splits into "", "a"
        // and "". So "/a/" and "/a" differ in length and do not match each other.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('/', start), text.size());
            parts.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    };
    const auto want = split(pattern);
    const auto got = split(path);
    if (want.size() != got.size())
        return false;
    std::map<std::string, std::string> found;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (!want[i].empty() && want[i][0] == ':') {
            if (got[i].empty())
                return false;
            // The path is split before its segments are decoded, so an escaped slash inside a
            // value does not count as a separator. The query parser does the decoding, with "v" as
            // a throwaway name.
            const auto decoded = SignatureVerifier::parseQuery("v=" + got[i]);
            found[want[i].substr(1)] = decoded.at("v").front();
        } else if (want[i] != got[i]) {
            return false;
        }
    }
    // Written only on a full match, so a pattern that fails halfway leaves nothing behind for the
    // next candidate.
    params = std::move(found);
    return true;
}

} // namespace

Reply Reply::ok(Json data) {
    Reply reply;
    reply.data = std::move(data);
    return reply;
}

Reply Reply::fileOf(File file) {
    Reply reply;
    reply.file = std::move(file);
    return reply;
}

Reply Reply::noContent() {
    return withoutBody(204);
}

// Sets just the status; it is writeReply that leaves the body out, for 204 and 304.
Reply Reply::withoutBody(int status) {
    Reply reply;
    reply.status = status;
    return reply;
}

// With status 0 the HTTP status comes from the code: 40401 / 100 gives 404. Pass a status when the
// two must differ.
Reply Reply::error(int code, std::string message, Json details, int status) {
    Reply reply;
    reply.status = status ? status : code / 100;
    reply.code = code;
    reply.message = std::move(message);
    reply.details = std::move(details);
    return reply;
}

// The body goes out as given, without the envelope writeReply puts around a reply.
Fault Fault::rawStatus(int status, std::string body, std::string contentType) {
    Fault fault;
    fault.kind = Kind::Status;
    fault.status = status;
    fault.body = std::move(body);
    fault.contentType = std::move(contentType);
    return fault;
}

Fault Fault::delayed(std::chrono::milliseconds delay) {
    Fault fault;
    fault.kind = Kind::Delay;
    fault.delay = delay;
    return fault;
}

Fault Fault::dropped() {
    Fault fault;
    fault.kind = Kind::Drop;
    return fault;
}

Fault Fault::error(int code, std::string message, Json details) {
    Fault fault;
    fault.kind = Kind::Error;
    fault.code = code;
    fault.message = std::move(message);
    fault.details = std::move(details);
    return fault;
}

Fault Fault::always() const {
    return count(-1);
}

// Returns a changed copy, so calls can be chained onto a factory. A negative n, as from always(),
// is not counted down in dispatch() and the fault stays in place.
Fault Fault::count(int n) const {
    Fault fault = *this;
    fault.times = n;
    return fault;
}

// An empty token finds no login, even one whose stored token is empty. The pointer leads into
// logins: use it under the lock and drop it once the list changes.
Login* State::loginByAccessToken(const std::string& token) {
    for (auto& login : logins) {
        if (!token.empty() && login.accessToken == token)
            return &login;
    }
    return nullptr;
}

Login* State::loginByRefreshToken(const std::string& token) {
    for (auto& login : logins) {
        if (!token.empty() && login.refreshToken == token)
            return &login;
    }
    return nullptr;
}

// Returns the first login of the account; when several devices are signed in to it, the later ones
// are not reached.
Login* State::loginByAccount(const std::string& accountNo) {
    for (auto& login : logins) {
        if (login.accountNo == accountNo)
            return &login;
    }
    return nullptr;
}

// 24 random bytes become 48 hex digits, so "at-" gives a token of 51 characters. Throws rather
// than hand out a token without randomness.
std::string State::newToken(const std::string& prefix) {
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("random source failed");
    return prefix + hex(bytes, sizeof bytes);
}

// Includes clockSkew, so signature checks and the server time reported to clients move together.
std::int64_t State::nowSeconds() const {
    const auto now = std::chrono::system_clock::now() + clockSkew;
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

std::string State::nowIso() const {
    return isoAt(nowSeconds());
}

// Formats in UTC, as the "Z" says: 0 gives "1970-01-01T00:00:00Z", 20 characters that fit the
// buffer with room to spare.
std::string State::isoAt(std::int64_t at) {
    const std::time_t seconds = static_cast<std::time_t>(at);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string RequestContext::header(const std::string& name) const {
    return http.get_header_value(name);
}

bool RequestContext::hasHeader(const std::string& name) const {
    return http.has_header(name);
}

ServiceStandin::ServiceStandin(Options options)
    : m_options(std::move(options)) {
    // The same folder option decides whether caFile() has a path to name; without it the CA is to
    // be had from caPem() alone.
    const Certificates certificates =
        m_options.certificateFolder ? loadOrCreateCertificates(*m_options.certificateFolder, m_options.host)
                                    : generateCertificates(m_options.host);
    m_caPem = certificates.caPem;
    m_http = std::make_unique<HttpsThread>(certificates, "stand-in");

    auto& https = m_http->server();
    // Clients keep connections alive; never end one for its request count.
    https.set_keep_alive_max_count(1'000'000);
    const httplib::Server::Handler handler = [this](const httplib::Request& request,
                                                    httplib::Response& response) {
        ++m_inFlight;
        // Lowers the count on every way out of the handler, also when dispatch() throws.
        struct Leave {
            std::atomic<int>& count;
            ~Leave() { --count; }
        } leave{m_inFlight};
        dispatch(request, &response);
    };
    const std::string any = ".*";
    https.Get(any, handler).Post(any, handler).Put(any, handler).Delete(any, handler).Patch(any, handler);
    // A request without Content-Length or Transfer-Encoding has no body. The
    // server would read one until the connection closes and answer 400 at its
    // time-out, so such a request (curl -X POST) is answered at once.
    https.set_pre_routing_handler([handler](const httplib::Request& request, httplib::Response& response) {
        const bool mayCarryBody = request.method == "POST" || request.method == "PUT" ||
                                  request.method == "PATCH" || request.method == "DELETE";
        if (!mayCarryBody || request.has_header("Content-Length") || request.has_header("Transfer-Encoding"))
            return httplib::Server::HandlerResponse::Unhandled;
        // Handled keeps the library from reading a body and from routing the request to the same
        // handler a second time.
        handler(request, response);
        return httplib::Server::HandlerResponse::Handled;
    });
    // These are registered first, and dispatch() takes the first match, so an endpoint added later
    // cannot replace one of them.
    addEndpoints(sessionEndpoints());
}

ServiceStandin::~ServiceStandin() {
    stop();
}

void ServiceStandin::start() {
    m_port = m_http->start(m_options.bind, m_options.port);
}

void ServiceStandin::stop() {
    m_http->stop();
}

std::string ServiceStandin::baseUrl() const {
    // Uses the port that start() stored, so ask for the address after starting.
    return "https://" + m_options.host + ":" + std::to_string(m_port);
}

const std::string& ServiceStandin::caPem() const {
    return m_caPem;
}

std::optional<std::filesystem::path> ServiceStandin::caFile() const {
    if (!m_options.certificateFolder)
        return std::nullopt;
    return *m_options.certificateFolder / "ca.pem";
}

void ServiceStandin::addEndpoint(Endpoint endpoint) {
    std::lock_guard lock(m_mutex);
    m_endpoints.push_back(std::move(endpoint));
}

void ServiceStandin::addEndpoints(std::vector<Endpoint> endpoints) {
    for (auto& endpoint : endpoints)
        addEndpoint(std::move(endpoint));
}

void ServiceStandin::scriptFault(const std::string& method, const std::string& pattern, Fault fault) {
    std::lock_guard lock(m_mutex);
    // The key is the endpoint's pattern as registered, such as "/v1/orders/:orderNo", not the path
    // of a request; dispatch() builds the same key.
    m_state.faults[method + " " + pattern].push_back(std::move(fault));
}

Login ServiceStandin::signIn(const std::string& accountNo, const std::string& deviceId,
                             const std::string& deviceUid, const std::string& spkiBase64) {
    std::lock_guard lock(m_mutex);
    m_state.signatures.registerDevice(deviceUid, spkiBase64);
    // A new sign-in ends the earlier logins of this device, so their tokens stop working. Other
    // devices of the account stay signed in.
    std::erase_if(m_state.logins, [&](const Login& login) { return login.deviceUid == deviceUid; });
    Login login{accountNo, deviceId, deviceUid, m_state.newToken("at-"), m_state.newToken("rt-")};
    m_state.logins.push_back(login);
    // The caller gets a copy: a token later expired or lost in the state does not show in it.
    return login;
}

void ServiceStandin::expireAccessToken(const std::string& accountNo) {
    std::lock_guard lock(m_mutex);
    if (Login* login = m_state.loginByAccount(accountNo))
        login->accessExpired = true;
}

void ServiceStandin::loseSession(const std::string& accountNo, int code) {
    std::lock_guard lock(m_mutex);
    // checkToken answers with this code from now on. Zero counts as not lost, and an account
    // without a login is left as it is.
    if (Login* login = m_state.loginByAccount(accountNo))
        login->lostCode = code;
}

void ServiceStandin::setClockSkew(std::chrono::seconds skew) {
    std::lock_guard lock(m_mutex);
    m_state.clockSkew = skew;
}

std::vector<RecordedRequest> ServiceStandin::requests() const {
    std::lock_guard lock(m_mutex);
    return m_state.requests;
}

int ServiceStandin::count(const std::string& method, const std::string& path) const {
    std::lock_guard lock(m_mutex);
    // Compares the raw path without the query, and counts refused and faulted requests too, as
    // they are logged before either happens.
    return int(std::count_if(m_state.requests.begin(), m_state.requests.end(),
                             [&](const RecordedRequest& r) { return r.method == method && r.path == path; }));
}

namespace {

// The device-signature check of the service, as an error reply or none.
std::optional<Reply> checkSignature(State& state, const httplib::Request& request, const std::string& path,
                                    const std::string& rawQuery, const Login* login) {
    SignedRequest signedRequest{request.method,
                                path,
                                rawQuery,
                                request.body,
                                request.get_header_value("X-Device-Id"),
                                request.get_header_value("X-Timestamp"),
                                request.get_header_value("X-Nonce"),
                                request.get_header_value("X-Signature")};
    // A signature from another registered device could verify by itself; it must come from the
    // device this token was issued to.
    if (login && signedRequest.deviceId != login->deviceUid)
        return Reply::error(40102, "签名无效");
    switch (state.signatures.verify(signedRequest, state.nowSeconds()).result) {
    case Verdict::Result::Accepted:
        return std::nullopt;
    case Verdict::Result::Skewed:
        // The server's time goes along so that the client can correct its clock and sign again.
        return Reply::error(40105, "设备时间不准确", Json{{"server_time", state.nowIso()}});
    case Verdict::Result::Replayed:
        return Reply::error(40106, "请求已处理");
    case Verdict::Result::Missing:
    case Verdict::Result::UnknownDevice:
    case Verdict::Result::Invalid:
        break;
    }
    return Reply::error(40102, "签名无效");
}

// Sets login as a side result, which dispatch() passes on to the signature check and the endpoint;
// it is null when the token is not known.
std::optional<Reply> checkToken(State& state, const httplib::Request& request, Login*& login) {
    const std::string authorization = request.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    login = authorization.rfind(prefix, 0) == 0
                ? state.loginByAccessToken(authorization.substr(prefix.size()))
                : nullptr;
    if (!login)
        return Reply::error(40101, "未登录");
    // Loss is tested before expiry: a login that is both gets its own code, not the 40101 of an
    // expired token.
    if (login->lostCode)
        return Reply::error(login->lostCode, "登录已失效");
    if (login->accessExpired)
        return Reply::error(40101, "登录已过期");
    return std::nullopt;
}

// A file from the range's start on, paced as the reply asks. The library
// must not cut the body by the range again: this answer is already the part
// asked for. The request object is the library's own, not a constant.
void writeFile(const httplib::Request& in, const Reply::File& file, httplib::Response& response,
               RecordedRequest& record) {
    auto& request = const_cast<httplib::Request&>(in);
    request.ranges.clear();
    const std::size_t size = file.bytes.size();
    std::size_t start = 0;
    // For 1000 bytes and a start of 400 the reply is 206 with "bytes 400-999/1000"; a start of
    // 1000 is past the last byte, 999, and gets 416.
    if (const auto asked = rangeStart(request.get_header_value("range"))) {
        if (*asked >= size) {
            response.status = record.answeredStatus = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        start = *asked;
        response.status = 206;
        response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" +
                                                 std::to_string(size - 1) + "/" + std::to_string(size));
    } else {
        response.status = 200;
    }
    record.answeredStatus = response.status;
    // The library sends the body after dispatch() has returned and released the lock, so the
    // provider owns its bytes. Sharing them spares a copy of the file when the provider is copied.
    const auto bytes = std::make_shared<const std::string>(file.bytes.substr(start));
    const auto pause = file.pause;
    response.set_content_provider(
        bytes->size(), file.contentType,
        [bytes, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // The first piece goes out at once; the pause falls before each later one. It holds up
            // only this download, as the state lock is no longer held.
            if (pause.count() > 0 && offset > 0)
                std::this_thread::sleep_for(pause);
            return sink.write(bytes->data() + offset,
                              std::min({length, Reply::kFileChunk, bytes->size() - offset}));
        });
}

void writeReply(State& state, const httplib::Request& request, const Reply& reply,
                httplib::Response& response, RecordedRequest& record) {
    // Drawn for replies without an envelope as well, so the ids clients see can have gaps.
    const std::string requestId = "req-" + std::to_string(++state.serial);
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        response.set_header(name, value);
    record.answeredStatus = reply.status;
    record.answeredCode = reply.code;
    // File contents go out bare. writeFile sets the status anew, since the range decides between
    // 200, 206 and 416, and corrects the log entry to match.
    if (reply.file)
        return writeFile(request, *reply.file, response, record);
    if (reply.status == 204 || reply.status == 304)
        return;
    Json envelope = Json::object();
    // The presence of a code, not the HTTP status, decides between "error" and "data".
    if (reply.code) {
        Json error{{"code", *reply.code}, {"message", reply.message}};
        if (!reply.details.is_null())
            error["details"] = reply.details;
        envelope["error"] = std::move(error);
    } else {
        envelope["data"] = reply.data;
    }
    envelope["request_id"] = requestId;
    response.set_content(envelope.dump(), "application/json; charset=utf-8");
}

} // namespace

void ServiceStandin::dispatch(const httplib::Request& request, void* out) {
    auto& response = *static_cast<httplib::Response*>(out);
    std::unique_lock lock(m_mutex);

    RecordedRequest record;
    record.method = request.method;
    // The path is cut from the raw target, still escaped, because matchPattern decodes the
    // segments and the signature check gets path and query as sent. Without a "?" the whole target
    // is the path.
    const std::size_t question = request.target.find('?');
    record.path = request.target.substr(0, question);
    record.rawQuery = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    // Names are lowered so that the log can be searched without regard to case. Of a header sent
    // twice, the last value stays.
    for (const auto& [name, value] : request.headers)
        record.headers[lower(name)] = value;
    record.body = request.body;
    // The log entry is kept however the request ends.
    m_state.requests.push_back(record);
    // An index rather than a reference: while a delay has the lock released, other requests append
    // to the log and may move its entries.
    const std::size_t index = m_state.requests.size() - 1;
    auto finish = [&](const Reply& reply) {
        writeReply(m_state, request, reply, response, m_state.requests[index]);
    };

    const Endpoint* endpoint = nullptr;
    std::map<std::string, std::string> params;
    for (const auto& candidate : m_endpoints) {
        if (candidate.method == request.method && matchPattern(candidate.pattern, record.path, params)) {
            endpoint = &candidate;
            break;
        }
    }
    if (!endpoint)
        return finish(Reply::error(40401, "接口不存在"));

    // Scripted faults come first, one per request, in the order given.
    auto& faults = m_state.faults[endpoint->method + " " + endpoint->pattern];
    // Each branch leaves the loop, so one request meets one fault. This comes before the token and
    // signature checks, so a fault also hits requests they would refuse.
    while (!faults.empty()) {
        Fault fault = faults.front();
        // A fault with times 2 serves two requests and then leaves the queue; the copy taken above
        // outlives it. One that is not counted down stays in front and hides those queued behind
        // it.
        if (fault.times > 0 && --faults.front().times == 0)
            faults.pop_front();
        m_state.requests[index].answeredStatus = fault.status;
        if (fault.kind == Fault::Kind::Delay) {
            // Sleeping without the lock lets other requests and callers go on. Afterwards the
            // request takes the normal path, against the state as it is by then.
            lock.unlock();
            std::this_thread::sleep_for(fault.delay);
            lock.lock();
            break;
        }
        if (fault.kind == Fault::Kind::Status) {
            response.status = fault.status;
            response.set_content(fault.body, fault.contentType);
            return;
        }
        if (fault.kind == Fault::Kind::Drop) {
            // Announces 64 bytes and gives up before the first, so the client sees the connection
            // end short of a body.
            response.set_content_provider(64, "application/json",
                                          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        return finish(Reply::error(fault.code, fault.message, fault.details));
    }

    Login* login = nullptr;
    // The token comes before the signature, as checkSignature compares the device with the login
    // found here. For endpoints without a token, login stays null and that comparison is skipped.
    if (endpoint->access == Access::Token || endpoint->access == Access::TokenSigned) {
        if (auto refused = checkToken(m_state, request, login))
            return finish(*refused);
    }
    if (endpoint->access == Access::Signed || endpoint->access == Access::TokenSigned) {
        if (auto refused = checkSignature(m_state, request, record.path, record.rawQuery, login))
            return finish(*refused);
    }

    RequestContext context{
        request, m_state, login, std::move(params), SignatureVerifier::parseQuery(record.rawQuery), nullptr};
    // Without a body, context.body stays null and the endpoint still runs. Text that is not JSON
    // is marked as discarded instead of throwing, and is answered 40001 below.
    if (!request.body.empty())
        context.body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    if (context.body.is_discarded())
        return finish(Reply::error(40001, "请求格式错误"));
    // The endpoint runs under the lock, so it can read and change the state without locking. A
    // slow one holds up other requests.
    finish(endpoint->handle(context));
}

// Absent keys, values that are not strings and bodies that are not objects all give an empty
// string, so callers need no type checks but cannot tell these cases from an empty value.
std::string bodyText(const Json& body, const char* key) {
    if (!body.is_object())
        return {};
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace zm::standin
