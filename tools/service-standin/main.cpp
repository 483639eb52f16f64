// zm-service-standin: the local HTTPS stand-in of the service API.
//
//   zm-service-standin [--host NAME] [--port N] [--bind ADDRESS] [--cert-dir DIR]
//
//   --host      host name the server certificate is issued for and the base
//               address names (default: the host of the dev API base address)
//   --port      TCP port; 0 picks a free one (default: the dev address's port)
//   --bind      address to listen on (default 127.0.0.1)
//   --cert-dir  folder holding ca.pem, server.pem and server-key.pem; missing
//               ones are generated and written there (default: a new folder
//               under the system's temporary folder)
//
// Prints "base_url=<https://host:port>" and "ca_file=<path of ca.pem>", one
// line each, then serves until SIGINT or SIGTERM. Clients must trust ca.pem
// and resolve the host name to the bind address themselves.
#include "tools/service-standin/auth_endpoints.h"
#include "tools/service-standin/commerce_endpoints.h"
#include "tools/service-standin/line_endpoints.h"
#include "tools/service-standin/release_endpoints.h"
#include "tools/service-standin/service_standin.h"
#include "zm/build_config.h"

#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

int usage(const char* program) {
    std::cerr << "usage: " << program << " [--host NAME] [--port N] [--bind ADDRESS] [--cert-dir DIR]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const QUrl dev(
        QString::fromUtf8(zm::config::kApiBaseUrl.data(), qsizetype(zm::config::kApiBaseUrl.size())));
    zm::standin::ServiceStandin::Options options;
    options.host = dev.host().toStdString();
    options.port = dev.port(443);

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return usage(argv[0]), 0;
        if (i + 1 >= argc)
            return usage(argv[0]);
        const std::string value = argv[++i];
        if (arg == "--host") {
            options.host = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(value.c_str(), &end, 10);
            if (*end != '\0' || port < 0 || port > 65535)
                return usage(argv[0]);
            options.port = int(port);
        } else if (arg == "--bind") {
            options.bind = value;
        } else if (arg == "--cert-dir") {
            options.certificateFolder = value;
        } else {
            return usage(argv[0]);
        }
    }
    if (!options.certificateFolder) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zm-standin-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::cerr << "cannot create a certificate folder\n";
            return 1;
        }
        options.certificateFolder = pattern;
    }

    // Block the stop signals before any thread starts, then wait for one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        zm::standin::ServiceStandin standin(options);
        const auto auth = std::make_shared<zm::standin::AuthBook>();
        standin.addEndpoints(zm::standin::authEndpoints(auth));
        const auto commerce = std::make_shared<zm::standin::CommerceBook>([] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            return std::chrono::duration_cast<std::chrono::seconds>(now).count();
        });
        standin.addEndpoints(zm::standin::commerceEndpoints(commerce, auth));
        standin.addEndpoint(zm::standin::markReceivedEndpoint(commerce));
        // Nothing published: the release check answers 40401, as before a first release.
        standin.addEndpoints(zm::standin::releaseEndpoints(std::make_shared<zm::standin::ReleaseBoard>()));
        const auto lines = std::make_shared<zm::standin::LineBook>();
        standin.addEndpoints(zm::standin::lineEndpoints(lines));
        standin.start();
        // Probes of the dev catalogue reach the stand-in itself, which accepts them.
        standin.withState([&](auto&) { *lines = zm::standin::devLineBook(options.bind, standin.port()); });
        std::cout << "base_url=" << standin.baseUrl() << "\n"
                  << "ca_file=" << standin.caFile()->string() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        standin.stop();
    } catch (const std::exception& error) {
        std::cerr << "zm-service-standin: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
