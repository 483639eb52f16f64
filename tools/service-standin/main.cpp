// zm-service-standin: the local HTTPS stand-in of the service API.
//
//   zm-service-standin [--host NAME] [--port N] [--bind ADDRESS] [--cert-dir DIR]
//                      [--release optional|forced]
//
//   --host      host name the server certificate is issued for and the base
//               address names (default: the host of the dev API base address)
//   --port      TCP port; 0 picks a free one (default: the dev address's port)
//   --bind      address to listen on (default 127.0.0.1)
//   --cert-dir  folder holding ca.pem, server.pem and server-key.pem; missing
//               ones are generated and written there (default: a new folder
//               under the system's temporary folder)
//   --release   publish a release newer than the dev build, which the client
//               may skip (optional) or must install (forced), with an
//               installer served here (default: nothing published)
//
// Prints "base_url=<https://host:port>" and "ca_file=<path of ca.pem>", one
// line each, then "release=..." when one is published, then serves until
// SIGINT or SIGTERM. Clients must trust ca.pem and resolve the host name to
// the bind address themselves. While it serves, it prints a line for each
// new account (with its account key) and each password reset it waits for.
#include "tools/service-standin/auth_endpoints.h"
#include "tools/service-standin/commerce_endpoints.h"
#include "tools/service-standin/line_endpoints.h"
#include "tools/service-standin/release_endpoints.h"
#include "tools/service-standin/service_standin.h"
#include "zm/build_config.h"

#include <QUrl>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

namespace {

int usage(const char* program) {
    std::cerr << "usage: " << program
              << " [--host NAME] [--port N] [--bind ADDRESS] [--cert-dir DIR] [--release optional|forced]\n";
    return 2;
}

// The version and build of the dev build's product version "1.1.0+156", and
// the version a release after it carries ("1.2.0").
struct DevBuild {
    std::string version;
    std::int64_t build = 0;
    std::string nextVersion;
};

DevBuild devBuild() {
    const std::string product(zm::config::kProductVersion);
    const auto plus = product.rfind('+');
    DevBuild dev{product.substr(0, plus), 0, "1.2.0"};
    if (plus != std::string::npos)
        dev.build = std::strtoll(product.c_str() + plus + 1, nullptr, 10);
    const auto first = dev.version.find('.');
    const auto second = dev.version.find('.', first + 1);
    if (first != std::string::npos && second != std::string::npos)
        dev.nextVersion = dev.version.substr(0, first + 1) +
                          std::to_string(std::strtol(dev.version.c_str() + first + 1, nullptr, 10) + 1) +
                          ".0";
    return dev;
}

} // namespace

int main(int argc, char** argv) {
    const QUrl dev(
        QString::fromUtf8(zm::config::kApiBaseUrl.data(), qsizetype(zm::config::kApiBaseUrl.size())));
    zm::standin::ServiceStandin::Options options;
    options.host = dev.host().toStdString();
    options.port = dev.port(443);
    std::optional<bool> forcedRelease;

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
        } else if (arg == "--release" && (value == "optional" || value == "forced")) {
            forcedRelease = value == "forced";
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
        auth->note = [](const std::string& line) { std::cout << line << std::endl; };
        standin.addEndpoints(zm::standin::authEndpoints(auth));
        standin.addEndpoint(zm::standin::markResetReceivedEndpoint(auth));
        const auto commerce = std::make_shared<zm::standin::CommerceBook>([] {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            return std::chrono::duration_cast<std::chrono::seconds>(now).count();
        });
        standin.addEndpoints(zm::standin::commerceEndpoints(commerce, auth));
        standin.addEndpoint(zm::standin::markReceivedEndpoint(commerce));
        // Nothing published unless asked: the release check answers 40401, as
        // before a first release.
        const auto board = std::make_shared<zm::standin::ReleaseBoard>();
        standin.addEndpoints(zm::standin::releaseEndpoints(board));
        std::string published;
        if (forcedRelease) {
            const DevBuild running = devBuild();
            // About three seconds for the whole installer.
            auto release = zm::standin::devRelease(options.host, running.nextVersion, running.build,
                                                   *forcedRelease, std::chrono::milliseconds(40));
            published = release.document.at("version").get<std::string>() + " build " +
                        std::to_string(release.document.at("build").get<int>()) + " (" +
                        (*forcedRelease ? "forced" : "optional") + ", the dev build is " +
                        std::to_string(running.build) + "), installer " +
                        release.document.at("url").get<std::string>();
            board->publish(std::move(release.document));
            standin.addEndpoint(std::move(release.download));
        }
        const auto lines = std::make_shared<zm::standin::LineBook>();
        standin.addEndpoints(zm::standin::lineEndpoints(lines));
        standin.start();
        // Probes of the dev catalogue reach the stand-in itself, which accepts them.
        standin.withState([&](auto&) { *lines = zm::standin::devLineBook(options.bind, standin.port()); });
        std::cout << "base_url=" << standin.baseUrl() << "\n"
                  << "ca_file=" << standin.caFile()->string() << std::endl;
        if (!published.empty())
            std::cout << "release=" << published << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        standin.stop();
    } catch (const std::exception& error) {
        std::cerr << "zm-service-standin: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
