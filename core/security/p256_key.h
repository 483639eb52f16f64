#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace zm {

// A P-256 private key d with deterministic ECDSA. Operations on d and on the
// per-signature nonce are constant-time. Not for sharing between threads.
class P256Key {
public:
    // r and s as 32-byte big-endian integers.
    struct Signature {
        QByteArray r;
        QByteArray s;
    };

    // d from 32 big-endian bytes; none unless 0 < d < n.
    static std::optional<P256Key> fromBytes(QByteArrayView bigEndian);
    // d from hexadecimal text (either case, no prefix; leading zeros allowed);
    // none unless it parses and 0 < d < n.
    static std::optional<P256Key> fromHex(QStringView hex);

    P256Key(P256Key&&) noexcept;
    P256Key& operator=(P256Key&&) noexcept;
    ~P256Key();

    // d as lower-case hexadecimal without leading zeros.
    QString toHex() const;
    // The uncompressed public point 0x04 ‖ X ‖ Y of Q = d·G (65 bytes).
    const QByteArray& publicPoint() const;
    // The 91-byte DER SubjectPublicKeyInfo of Q.
    QByteArray spki() const;

    // ECDSA of a 32-byte digest, taken as the message representative without
    // further hashing; the nonce is the RFC 6979 one with HMAC-SHA-256, and s
    // is not normalised to the lower half. Throws std::invalid_argument for a
    // digest of another size.
    Signature signRaw(QByteArrayView digest) const;
    // signRaw in DER (ecdsaDerSignature).
    QByteArray sign(QByteArrayView digest) const;

private:
    struct Impl;
    explicit P256Key(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// DER SEQUENCE { INTEGER r, INTEGER s } of two 32-byte big-endian integers,
// each in its shortest two's-complement form. Throws std::invalid_argument
// unless both are 32 bytes.
QByteArray ecdsaDerSignature(QByteArrayView r, QByteArrayView s);

} // namespace zm
