#pragma once

#include <filesystem>
#include <string>

namespace zm::standin {

// The stand-in's TLS material in PEM: its own CA and a server certificate
// for one host name, signed by that CA.
struct Certificates {
    std::string caPem;
    std::string serverCertPem;
    std::string serverKeyPem;
};

// A new CA (P-256) and a server certificate for `host`, valid from a day ago
// for `days` days.
Certificates generateCertificates(const std::string& host, int days = 30);

// Reads "ca.pem", "server.pem" and "server-key.pem" from `folder` when all
// three exist; otherwise generates them for `host` and writes them there
// (the key owner-only). Throws std::runtime_error on failures.
Certificates loadOrCreateCertificates(const std::filesystem::path& folder, const std::string& host);

} // namespace zm::standin
