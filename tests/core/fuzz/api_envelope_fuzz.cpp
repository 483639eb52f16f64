// The service's answer envelope as the API client unwraps it, over a real
// loopback connection: the first byte picks the status, the rest is the
// answer body. A success gives a data object, a failure an ApiException with
// a message that is not blank; any other outcome (another exception, a crash) is a fault.
#include "core/async/clock.h"
#include "core/network/api/api_client.h"
#include "core/network/api/api_client_factory.h"
#include "core/network/http/transport_error.h"
#include "core/security/secure_random.h"
#include "tests/core/network/support/fixed_resolver.h"
#include "tests/core/network/support/scripted_http_server.h"
#include "tests/support/await.h"
#include "tests/support/fuzz_check.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

using namespace zm;

namespace {

const int kStatuses[] = {200, 201, 204, 400, 401, 403, 404, 409, 422, 429, 500, 503};

struct Rig {
    int argc = 1;
    char name[16] = "api_fuzz";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    test::ScriptedHttpServer::Reply reply;
    test::ScriptedHttpServer server{[this](const test::ScriptedHttpServer::Request&) { return reply; }};
    std::shared_ptr<test::FixedResolver> resolver = std::make_shared<test::FixedResolver>();
    std::unique_ptr<ApiClient> api;

    Rig() {
        const QString host = QStringLiteral("api.fuzz.example");
        resolver->table[host] = {QHostAddress(QHostAddress::LocalHost)};
        api = std::make_unique<ApiClient>(QStringLiteral("http://%1:%2").arg(host).arg(server.port()),
                                          nullptr, nullptr, makeApiConnections(resolver, systemClock()),
                                          systemClock(), systemRandom());
    }
};

Rig& rig() {
    static Rig instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    Rig& r = rig();
    const int status = kStatuses[data[0] % std::size(kStatuses)];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    r.reply = status == 204 ? test::ScriptedHttpServer::Reply{"HTTP/1.1 204 X\r\n\r\n"}
                            : test::ScriptedHttpServer::json(body, status);
    const bool success = status >= 200 && status <= 299;
    try {
        const json::Json answer = test::await(r.api->getPublic({}));
        fuzz::invariant(success, "a failure status taken as success");
        fuzz::invariant(answer.is_object(), "the data is an object");
    } catch (const ApiException& e) {
        fuzz::invariant(!e.message().trimmed().isEmpty(), "a failure without a message");
    } catch (const TransportError&) {
        // The client may refuse an answer it cannot use as a protocol error.
    }
    return 0;
}
