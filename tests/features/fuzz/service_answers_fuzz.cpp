// The service's answers to the requests that sign in, restore, reset a
// password, refresh the access token and check for a release, over a real
// loopback connection: the first byte picks the request and the status, the
// rest is the answer's body. Each request ends in its value or in one of its
// documented refusals; the session is stored only from a successful answer,
// the device limit comes only from a sign-in or a restore, a refreshed
// session carries the tokens the answer gave, and anything else escaping is
// a fault.
#include "core/async/clock.h"
#include "core/network/api/api_client.h"
#include "core/network/api/api_client_factory.h"
#include "core/network/http/transport_error.h"
#include "core/security/secure_random.h"
#include "core/security/software_device_key.h"
#include "core/storage/durable_id_store.h"
#include "core/storage/session_store.h"
#include "features/auth/data/auth_api.h"
#include "features/update/data/release_check.h"
#include "features/update/data/update_rejected.h"
#include "tests/core/network/support/fixed_resolver.h"
#include "tests/core/network/support/scripted_http_server.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/fuzz_check.h"
#include "zm/build_config.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

using namespace zm;
using zm::fuzz::invariant;

namespace {

// The fixed resolver maps this name to the loopback address, so no real name lookup is needed.
const QString kHost = QStringLiteral("api.fuzz.example");
const int kStatuses[] = {200, 409, 401, 400, 500};
// The values double as the remainder of the first input byte, so requestCount has to stay last and
// the order decides what a saved input means. The first four are the requests that signIn handles.
enum Request {
    login,
    restore,
    completeReset,
    replaceDevice,
    startReset,
    refresh,
    releaseCheck,
    requestCount
};

// Members are initialised in the order they are declared, and the later ones are built from the
// earlier: the id store from the preferences, the sessions and the key from the secure store.
// Moving a store below its users would hand them an object not yet constructed.
struct Device {
    test::FakeSecureStore secure;
    test::FakePreferencesStore prefs;
    SharedPrefsDurableIdStore ids{prefs};
    std::shared_ptr<SessionStore> sessions = std::make_shared<SessionStore>(secure, ids);
    std::shared_ptr<SoftwareDeviceKey> key = std::make_shared<SoftwareDeviceKey>(secure);
    std::shared_ptr<ApiClient> api;

    quint16 port;

    Device(quint16 serverPort, std::shared_ptr<test::FixedResolver> resolver)
        : port(serverPort) {
        // The client gets the same session store that the checks read, so what it saves during a
        // request can be seen through session().
        api = std::make_shared<ApiClient>(QStringLiteral("http://%1:%2").arg(kHost).arg(port), key, sessions,
                                          makeApiConnections(std::move(resolver), systemClock()),
                                          systemClock(), systemRandom());
    }
    std::optional<Session> session() { return test::await(sessions->session()); }
};

// QCoreApplication keeps references to argc and argv for its whole life, so both are members
// declared before it.
struct Rig {
    int argc = 1;
    char name[24] = "service_answers_fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    std::shared_ptr<test::FixedResolver> resolver = std::make_shared<test::FixedResolver>();
    test::ScriptedHttpServer::Handler handler;
    std::unique_ptr<test::ScriptedHttpServer> server;
    std::unique_ptr<Device> device;
    int inputs = 0;

    Rig() { resolver->table[kHost] = {QHostAddress(QHostAddress::LocalHost)}; }

    // One device and its client's connection serve many inputs; the server
    // keeps every request it saw, so both are made anew now and then to keep
    // a long run's memory flat.
    Device& current() {
        // The first call builds the pair without counting, because the counter is only reached
        // once a server exists. Call 2 makes it 1, so call 1001 is the first to rebuild.
        if (!server || ++inputs % 1000 == 0) {
            // The old client goes before its server does, and the new one is made last because it
            // needs the new server's port.
            device.reset();
            // The lambda looks up the handler member on each request, so an input can change the
            // answers without a new server.
            server = std::make_unique<test::ScriptedHttpServer>(
                [this](const test::ScriptedHttpServer::Request& r) { return handler(r); });
            device = std::make_unique<Device>(server->port(), resolver);
        }
        return *device;
    }
};

// Building on first use puts the application object after the start of main and shares one rig
// among the inputs of a run.
Rig& rig() {
    static Rig instance;
    return instance;
}

// Every connection, whatever address it is for, a plain one to the server.
class Loopback final : public ConnectionFactory {
public:
    Loopback(std::unique_ptr<ConnectionFactory> inner, quint16 port)
        : m_inner(std::move(inner))
        , m_port(port) {}

    // The requested URL is dropped, which lets the release check ask for its https address and
    // still reach the plain local server. Proxy and cancellation are passed on unchanged.
    Task<std::unique_ptr<QTcpSocket>> connect(QUrl, std::optional<QString> proxyHost,
                                              std::optional<quint16> proxyPort,
                                              Cancellation cancel) override {
        QUrl plain;
        plain.setScheme(QStringLiteral("http"));
        plain.setHost(kHost);
        plain.setPort(m_port);
        co_return co_await m_inner->connect(plain, proxyHost, proxyPort, cancel);
    }

private:
    std::unique_ptr<ConnectionFactory> m_inner;
    quint16 m_port;
};

// Call this only from inside a catch block, since std::current_exception is empty elsewhere. The
// description is printed first so that it is not lost when the check fails.
void unexpected() {
    std::fprintf(stderr, "escaped: %s\n", qPrintable(describeException(std::current_exception())));
    invariant(false, "an exception other than the documented ones");
}

bool success(int status) {
    return status >= 200 && status <= 299;
}

// The device is shared between inputs, so a session left by an earlier one has to be cleared
// first; otherwise the last check would blame this answer for it. A success returns early, while
// the expected refusals fall through to that last check.
void signIn(Request request, int status, Device& device) {
    test::await(device.sessions->clearSession());
    AuthApi auth(device.api, device.key, device.sessions);
    try {
        if (request == login)
            test::await(
                auth.loginWithPassword(QStringLiteral("fuzz@example.com"), QStringLiteral("secret-1")));
        else if (request == restore)
            test::await(auth.restore(QStringLiteral("ZMR-FUZZ")));
        else if (request == completeReset)
            test::await(auth.completePasswordReset(QStringLiteral("c-1"), QStringLiteral("secret-2")));
        else
            test::await(auth.replaceDevice(QStringLiteral("t-1"), QStringLiteral("d-1")));
        invariant(success(status) && device.session().has_value(), "a session from a successful answer");
        return;
    } catch (const DeviceLimitReached& e) {
        invariant(request == login || request == restore, "a device limit from a sign-in or a restore");
        for (const json::Json& entry : e.devices())
            invariant(entry.is_object(), "the devices are objects");
        invariant(!success(status), "a device limit from a success");
    } catch (const ApiException& e) {
        invariant(!success(status) && !e.message().isEmpty(),
                  "a refusal from a success or without a message");
    } catch (const FormatError&) {
        // A damaged body matters only when the status promised a value; with a refusal status it
        // must still end as an ApiException.
        invariant(success(status), "a damaged answer from a refusal");
    } catch (const TransportError&) {
    } catch (...) {
        unexpected();
    }
    // Reached after the exceptions caught above, including a transport failure: whatever went
    // wrong, no session may remain.
    invariant(!device.session(), "a session stored from a refusal");
}

// Starting a reset yields a challenge and no session, so the stored session is neither cleared nor
// checked here.
void resetStart(int status, Device& device) {
    AuthApi auth(device.api, device.key, device.sessions);
    try {
        const ResetChallenge challenge =
            test::await(auth.startPasswordReset(QStringLiteral("fuzz@example.com")));
        invariant(success(status) && challenge.expiresAt.isValid(), "a challenge with its expiry");
    } catch (const ApiException&) {
        invariant(!success(status), "a refusal from a success");
    } catch (const FormatError&) {
        invariant(success(status), "a damaged answer from a refusal");
    } catch (const TransportError&) {
    } catch (...) {
        unexpected();
    }
}

// This reads the token independently of the client, to give the expected value. A body that is not
// JSON, a "data" that is not an object or a token that is not a string gives nothing. The contains
// test must come first, because operator[] on a const object needs the key to exist.
std::optional<QString> tokenOf(const QByteArray& body, const char* name) {
    const auto doc = json::tryParse(body);
    if (!doc || !doc->is_object() || !doc->contains("data") || !(*doc)["data"].is_object())
        return std::nullopt;
    const json::Json& data = (*doc)["data"];
    const auto it = data.find(name);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(it->get<std::string>());
}

// One call drives three requests: the summary call is refused with 401, the client asks for new
// tokens and gets the fuzzed body, then it repeats the call and gets 200. Only the middle answer
// varies between inputs.
void tokenRefresh(int status, const QByteArray& body, Device& device) {
    const Session before{QStringLiteral("A100001"), QStringLiteral("dev-1"), QStringLiteral("access-0"),
                         QStringLiteral("refresh-0"), QString()};
    test::await(device.sessions->saveSession(before));
    test::await(device.sessions->saveDeviceUid(QStringLiteral("8d0f5a52-8a2e-4c3b-9d55-1f6a2b7c9e01")));
    bool expired = false;
    // This replaces the handler set by the entry point. It refers to locals of this function, so
    // it must not run after the return; the next input installs its own before sending anything.
    rig().handler =
        [&](const test::ScriptedHttpServer::Request& r) -> std::optional<test::ScriptedHttpServer::Reply> {
        // The refresh is matched first so that it does not use up the single 401 below.
        if (r.target.startsWith("/v1/auth/refresh"))
            return test::ScriptedHttpServer::json(body, status);
        // std::exchange returns the old value while setting the flag, so the first ordinary
        // request sees false and is refused, and later ones are answered.
        if (!std::exchange(expired, true))
            return test::ScriptedHttpServer::json(R"({"error":{"code":40101,"message":"expired"}})", 401);
        return test::ScriptedHttpServer::json(R"({"data":{}})", 200);
    };
    try {
        test::await(device.api->call(QStringLiteral("GET"), QStringLiteral("/v1/account/summary")));
        invariant(success(status), "a refresh refused but the call repeated");
        // For the body {"data":{"access_token":"x"}} the new access token is "x", while the
        // refresh token is handed to copyWith as absent.
        const Session expected =
            before.copyWith(tokenOf(body, "access_token"), tokenOf(body, "refresh_token"));
        invariant(device.session() == expected, "the refreshed session carries the answer's tokens");
    } catch (const ApiException&) {
        // The repeated call is always answered with 200, so a refusal that gets this far must stem
        // from the refresh. Unlike signIn there is no FormatError branch: one escaping the call
        // ends in unexpected().
        invariant(!success(status), "a refresh accepted but the call refused");
    } catch (const TransportError&) {
    } catch (...) {
        unexpected();
    }
}

// The release check does not use the device's client. It gets its own network, whose factory wraps
// each new connection in Loopback so that it ends at the local server.
void latestRelease(int status, quint16 port) {
    update::UpdateNetwork network{[port] {
                                      return std::make_unique<Loopback>(
                                          makeApiConnections(rig().resolver, systemClock()), port);
                                  },
                                  &systemClock()};
    const std::string_view apiHost = config::kReleaseHosts[2];
    const QString base =
        QStringLiteral("https://") + QString::fromLatin1(apiHost.data(), qsizetype(apiHost.size()));
    try {
        const auto release = test::await(update::fetchLatest(base, network));
        // Only 200 counts here, not the whole range that success() accepts.
        invariant(status == 200, "a release from a refusal");
        // Having no release is a valid outcome, but a release that is returned must carry a digest
        // of 64 characters.
        invariant(!release || release->sha256.size() == 64, "a release with its digest");
    } catch (const update::UpdateRejected&) {
        invariant(status != 200, "a release answer refused");
    } catch (const FormatError&) {
        invariant(status == 200, "a damaged answer from a refusal");
    } catch (const TransportError&) {
    } catch (...) {
        unexpected();
    }
}

} // namespace

// The first byte holds both choices, the request in the remainder by 7 and the status in the
// quotient. Byte 16 gives request 2, completeReset, and status index 2, which is 401; byte 36
// wraps round to restore with 200.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    Rig& r = rig();
    const auto request = Request(data[0] % requestCount);
    const int status = kStatuses[(data[0] / requestCount) % std::size(kStatuses)];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    Device& device = r.current();
    // Body and status are captured by reference, which holds because each branch below awaits its
    // requests before this function returns.
    r.handler = [&](const test::ScriptedHttpServer::Request&) {
        return test::ScriptedHttpServer::json(body, status);
    };
    if (request == startReset)
        resetStart(status, device);
    else if (request == refresh)
        tokenRefresh(status, body, device);
    else if (request == releaseCheck)
        latestRelease(status, device.port);
    else
        signIn(request, status, device);
    return 0;
}
