#pragma once

#include "tools/service-standin/standin_certificates.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace zm::standin {

// The HTTPS server of a stand-in host, serving on a thread of its own with
// the server certificate of `certificates`. `name` starts its error texts.
class HttpsThread {
public:
    HttpsThread(const Certificates& certificates, const std::string& name);
    ~HttpsThread();
    HttpsThread(const HttpsThread&) = delete;
    HttpsThread& operator=(const HttpsThread&) = delete;

    // For the routes and settings, before start.
    httplib::SSLServer& server() { return *m_https; }

    // Binds to `port` of `bind` (0: any free port) and serves; the port.
    // Throws std::runtime_error when it cannot listen.
    int start(const std::string& bind, int port);
    // Ends the accept loop and joins the thread; nothing when not serving.
    void stop();

private:
    std::string m_name;
    std::unique_ptr<httplib::SSLServer> m_https;
    std::thread m_thread;
};

// The N of a "range: bytes=N-" header; none for any other form.
std::optional<std::size_t> rangeStart(const std::string& range);

} // namespace zm::standin
