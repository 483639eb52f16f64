#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zm::standin {

// A received request as the verifier sees it: everything exactly as sent.
struct SignedRequest {
    std::string method;
    std::string path;     // raw, without query
    std::string rawQuery; // raw, without "?"
    std::string body;
    std::string deviceId;  // X-Device-Id
    std::string timestamp; // X-Timestamp
    std::string nonce;     // X-Nonce
    std::string signature; // X-Signature
};

struct Verdict {
    enum class Result { Accepted, Missing, UnknownDevice, Skewed, Replayed, Invalid };
    Result result = Result::Accepted;
    bool accepted() const { return result == Result::Accepted; }
};

// Checks device signatures the way the service does: the registered P-256
// key (SubjectPublicKeyInfo), the canonical text rebuilt from the request as
// received (so the body hash covers the exact bytes), a time-stamp window
// and a refusal of nonces already used by the device. Not thread-safe.
class SignatureVerifier {
public:
    explicit SignatureVerifier(std::chrono::seconds window = std::chrono::seconds(300));
    ~SignatureVerifier();

    // Throws std::invalid_argument when the text is not a P-256 public key.
    void registerDevice(const std::string& deviceUid, const std::string& spkiBase64);
    bool knowsDevice(const std::string& deviceUid) const;

    Verdict verify(const SignedRequest& request, std::int64_t serverNowSeconds);

    // "key=value&…" decoded: "+" is a blank, "%XX" a byte of UTF-8.
    static std::map<std::string, std::vector<std::string>> parseQuery(const std::string& raw);

private:
    struct Device;
    std::chrono::seconds m_window;
    std::map<std::string, std::unique_ptr<Device>> m_devices;
};

} // namespace zm::standin
