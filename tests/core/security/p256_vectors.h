#pragma once

#include <QByteArray>
#include <QString>

namespace zm::test {

// The P-256 private key of the deterministic ECDSA vectors (RFC 6979, A.2.5).
inline const QString kRfcKey =
    QStringLiteral("c9afa9d845ba75166b5c215767b1d6934e50c3db36e89b127b8a622b120f6721");
// What a P-256 SubjectPublicKeyInfo holds before the uncompressed point.
inline const QByteArray kSpkiPrefix =
    QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200");

} // namespace zm::test
