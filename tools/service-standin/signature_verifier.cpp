/*
 * Checks signed requests against registered device keys and decodes query strings. Registration
 * parses a public key into a per-device record, which also holds the nonces that device has used.
 * Verification looks up that record, tests the time stamp and nonce, rebuilds the canonical text
 * with RequestSigner and has OpenSSL check the signature over it. The cheap tests come first, and
 * the record's nonces change only after the signature has passed.
 */
#include "tools/service-standin/signature_verifier.h"

#include "core/network/signer/request_signer.h"
#include "tools/service-standin/openssl_ptr.h"

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace zm::standin {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// An incomplete or non-hex escape is kept as it stands: "%41" gives "A", while "%4" and "%4G" stay
// unchanged.
std::string decodeComponent(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                   hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The limit of 18 characters keeps the later std::stoll from overflowing, since 18 nines still fit
// in 64 bits. A minus sign counts only in front of a digit, so "-" alone fails.
bool isDecimal(const std::string& text) {
    if (text.empty() || text.size() > 18)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((text[i] < '0' || text[i] > '9') && !(i == 0 && text[i] == '-' && text.size() > 1))
            return false;
    }
    return true;
}

// 22 characters is the length of 16 bytes in unpadded base64url.
bool isBase64UrlNonce(const std::string& text) {
    if (text.size() != 22)
        return false;
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

struct SignatureVerifier::Device {
    KeyPtr key;
    // Nonces used, by the time stamp they came with.
    std::map<std::string, std::int64_t> nonces;
};

SignatureVerifier::SignatureVerifier(std::chrono::seconds window)
    : m_window(window) {}

// Defaulted here because destroying the map's unique_ptr needs the complete Device, which the
// header only declares.
SignatureVerifier::~SignatureVerifier() = default;

// Registering a device again replaces its key and forgets its used nonces.
void SignatureVerifier::registerDevice(const std::string& deviceUid, const std::string& spkiBase64) {
    const QByteArray der = QByteArray::fromBase64(QByteArray::fromStdString(spkiBase64));
    // d2i_PUBKEY advances the pointer it is given, so it gets one of its own.
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    KeyPtr key(d2i_PUBKEY(nullptr, &cursor, der.size()));
    // Qt's decoder skips characters outside the base64 alphabet by default. Encoding the bytes
    // again and comparing refuses text with line breaks or missing padding.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC || EVP_PKEY_get_bits(key.get()) != 256 ||
        der.toBase64().toStdString() != spkiBase64)
        throw std::invalid_argument("device public key");
    auto device = std::make_unique<Device>();
    device->key = std::move(key);
    m_devices[deviceUid] = std::move(device);
}

bool SignatureVerifier::knowsDevice(const std::string& deviceUid) const {
    return m_devices.count(deviceUid) > 0;
}

// Splits before decoding, so an escaped "%26" stays inside its value. "a=1&a=2&&b" gives a its two
// values in order, skips the empty piece and gives b one empty value.
std::map<std::string, std::vector<std::string>> SignatureVerifier::parseQuery(const std::string& raw) {
    std::map<std::string, std::vector<std::string>> query;
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('&', start);
        if (end == std::string::npos)
            end = raw.size();
        const std::string pair = raw.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (!pair.empty())
            query[decodeComponent(pair.substr(0, equals))].push_back(
                equals == std::string::npos ? std::string() : decodeComponent(pair.substr(equals + 1)));
        start = end + 1;
    }
    return query;
}

Verdict SignatureVerifier::verify(const SignedRequest& request, std::int64_t serverNowSeconds) {
    using Result = Verdict::Result;
    if (request.deviceId.empty() || request.timestamp.empty() || request.nonce.empty() ||
        request.signature.empty())
        return {Result::Missing};
    const auto found = m_devices.find(request.deviceId);
    if (found == m_devices.end())
        return {Result::UnknownDevice};
    Device& device = *found->second;
    if (!isDecimal(request.timestamp))
        return {Result::Invalid};
    const std::int64_t stamp = std::stoll(request.timestamp);
    // Both ends are included: with a window of 300 and a server time of 1000, stamps 700 to 1300
    // pass.
    if (stamp < serverNowSeconds - m_window.count() || stamp > serverNowSeconds + m_window.count())
        return {Result::Skewed};
    if (!isBase64UrlNonce(request.nonce))
        return {Result::Invalid};
    if (device.nonces.count(request.nonce))
        return {Result::Replayed};

    QueryMap query;
    for (const auto& [key, values] : parseQuery(request.rawQuery)) {
        auto& list = query[QString::fromStdString(key)];
        for (const auto& value : values)
            list.push_back(QString::fromStdString(value));
    }
    const QString text = RequestSigner::canonical(
        QByteArray::fromStdString(request.body), QString::fromStdString(request.deviceId),
        QString::fromStdString(request.method), QString::fromStdString(request.nonce),
        QString::fromStdString(request.path), query, QString::fromStdString(request.timestamp));
    const QByteArray signature = QByteArray::fromBase64(QByteArray::fromStdString(request.signature));
    if (signature.toBase64().toStdString() != request.signature)
        return {Result::Invalid};
    const QByteArray message = text.toUtf8();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // For an EC key OpenSSL expects a DER-encoded ECDSA signature. Comparing with 1 turns both a
    // mismatch and a malformed signature into Invalid.
    const bool valid = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, device.key.get()) == 1 &&
                       EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                        static_cast<std::size_t>(signature.size()),
                                        reinterpret_cast<const unsigned char*>(message.constData()),
                                        static_cast<std::size_t>(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
    if (!valid)
        return {Result::Invalid};

    // Nonces older than the window can never pass the time-stamp check again.
    std::erase_if(device.nonces,
                  [&](const auto& entry) { return entry.second < serverNowSeconds - m_window.count(); });
    // Reached only with a valid signature, so a rejected request does not use up its nonce.
    device.nonces.emplace(request.nonce, stamp);
    return {Result::Accepted};
}

} // namespace zm::standin
