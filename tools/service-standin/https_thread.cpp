#include "tools/service-standin/https_thread.h"

#include "tools/service-standin/openssl_ptr.h"

#include <httplib.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace zm::standin {

HttpsThread::HttpsThread(const Certificates& certificates, const std::string& name)
    : m_name(name) {
    BIO* certBio = BIO_new_mem_buf(certificates.serverCertPem.data(), int(certificates.serverCertPem.size()));
    CertPtr cert(PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr));
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(certificates.serverKeyPem.data(), int(certificates.serverKeyPem.size()));
    KeyPtr key(PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr));
    BIO_free(keyBio);
    if (!cert || !key)
        throw std::runtime_error(m_name + " certificate unreadable");
    m_https = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    if (!m_https->is_valid())
        throw std::runtime_error(m_name + " TLS set-up failed");
    // Headers and body go out in separate writes; without this each answer
    // waits for the client's delayed acknowledgement.
    m_https->set_tcp_nodelay(true);
    // A client on a loaded machine may take seconds over its handshake or a
    // request; the library's 5 s would close the connection under it, and
    // the client would see a TLS or transport failure the service never gives.
    m_https->set_read_timeout(std::chrono::seconds(60));
    m_https->set_write_timeout(std::chrono::seconds(60));
}

HttpsThread::~HttpsThread() {
    stop();
}

int HttpsThread::start(const std::string& bind, int port) {
    auto& https = *m_https;
    int bound = 0;
    if (port == 0) {
        bound = https.bind_to_any_port(bind);
    } else if (https.bind_to_port(bind, port)) {
        bound = port;
    }
    if (bound <= 0)
        throw std::runtime_error(m_name + " cannot listen on " + bind);
    m_thread = std::thread([&https] { https.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs; wait for it.
    while (!https.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void HttpsThread::stop() {
    if (!m_thread.joinable())
        return;
    m_https->stop();
    m_thread.join();
}

std::optional<std::size_t> rangeStart(const std::string& range) {
    const std::string prefix = "bytes=";
    if (range.rfind(prefix, 0) != 0 || range.size() < prefix.size() + 2 || range.back() != '-')
        return std::nullopt;
    const std::string digits = range.substr(prefix.size(), range.size() - prefix.size() - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::strtoull(digits.c_str(), nullptr, 10);
}

} // namespace zm::standin
