/*
 * Checks that a configured Ed25519 key signed an order's receiving address. fromJson() reads the
 * proof's fields without judging them; verify() then picks the key by its id, checks the expiry,
 * decodes key and signature strictly and rebuilds the signed text from the caller's address and
 * network. Any failure on the way, an exception included, gives false.
 */
#include "features/orders/data/address_proof.h"

#include "core/async/clock.h"
#include "features/common/data/service_json.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

namespace zm::orders {
namespace {

constexpr int kPublicKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// Decodes strictly: the text must be exactly what encoding the bytes gives.
std::optional<QByteArray> decodeExact(const QByteArray& text, QByteArray::Base64Options options) {
    auto decoded = QByteArray::fromBase64Encoding(text, options | QByteArray::AbortOnBase64DecodingErrors);
    // Encoding again refuses spellings that differ from the canonical one: "QQ==" stands for the
    // byte 0x41, while "QR==" has stray low bits set and is rejected.
    if (!decoded || decoded.decoded.toBase64(options) != text)
        return std::nullopt;
    return std::move(decoded.decoded);
}

bool ed25519Verify(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& message) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    std::size_t(publicKey.size())),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named and the message goes in with a single
    // call.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a valid signature; OpenSSL reports a mismatch or an error with other values.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            std::size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            std::size_t(message.size())) == 1;
}

} // namespace

AddressProofKeys configuredAddressProofKeys() {
    return config::kAddressProofKeys;
}

bool anyAddressProofKeyConfigured(AddressProofKeys keys) {
    for (const auto& entry : keys)
        if (!entry.publicKeyBase64.empty())
            return true;
    return false;
}

std::optional<AddressProof> AddressProof::fromJson(const json::Json& value, const QString& message) {
    if (value.is_null())
        return std::nullopt;
    const data::ObjectReader r(value, message);
    AddressProof proof;
    proof.keyId = r.text("key_id");
    proof.validUntil = r.integer("valid_until");
    proof.signature = r.text("signature");
    return proof;
}

// Must match the signed bytes exactly, so a change to the prefix, order or separators invalidates
// existing signatures. Network "N", address "A" and 1700000000 give
// "zomel-addr-v1|N|A|1700000000".
QString AddressProof::message(const QString& network, const QString& address, qint64 validUntil) {
    return QStringLiteral("zomel-addr-v1|") + network + QLatin1Char('|') + address + QLatin1Char('|') +
           QString::number(validUntil);
}

bool AddressProof::verify(const QString& address, const QString& network, const Clock& clock,
                          AddressProofKeys keys) const {
    try {
        const std::string id = keyId.toStdString();
        std::string_view publicKeyText;
        // When an id occurs twice, the last entry wins, even if its key is empty.
        for (const auto& entry : keys)
            if (entry.keyId == id)
                publicKeyText = entry.publicKeyBase64;
        if (publicKeyText.empty())
            return false;

        // Whole seconds of the device clock; the proof holds through its last second.
        const qint64 nowMs = clock.utcNowMs();
        // Rounds down for negative times too: -1 ms gives second -1, not 0. At 1999 ms the second
        // is 1, so a proof valid until 1 still holds.
        const qint64 nowSeconds = nowMs / 1000 - (nowMs % 1000 < 0 ? 1 : 0);
        if (validUntil < nowSeconds)
            return false;

        const auto publicKey = decodeExact(QByteArray(publicKeyText.data(), qsizetype(publicKeyText.size())),
                                           QByteArray::Base64Encoding);
        if (!publicKey || publicKey->size() != kPublicKeyBytes)
            return false;
        // Tested before toLatin1(), which would replace characters it cannot represent.
        for (const QChar c : signature)
            if (c.unicode() > 0x7f)
                return false;
        QByteArray padded = signature.toLatin1();
        // decodeExact() expects full padding. 64 bytes encode to 86 characters without it, so two
        // "=" are added to reach 88.
        while (padded.size() % 4 != 0)
            padded.append('=');
        const auto sig = decodeExact(padded, QByteArray::Base64UrlEncoding);
        if (!sig || sig->size() != kSignatureBytes)
            return false;
        return ed25519Verify(*publicKey, *sig, message(network, address, validUntil).toUtf8());
    } catch (...) {
        return false;
    }
}

} // namespace zm::orders
