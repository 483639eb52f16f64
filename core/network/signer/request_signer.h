#pragma once

#include "core/network/signer/signature_headers.h"

#include <QByteArray>
#include <QString>

namespace zm {

// The canonical text of a signed request and its digest.
class RequestSigner {
public:
    RequestSigner() = delete;

    static constexpr const char* kTag = "ZM1-ECDSA-P256-SHA256";

    // Eight lines joined by "\n": tag, upper-case method, path ("/" when
    // empty), canonical query, time stamp, nonce, device uid, lower-case hex
    // SHA-256 of the body bytes.
    static QString canonical(const QByteArray& body, const QString& deviceUid, const QString& method,
                             const QString& nonce, const QString& path, const QueryMap& query,
                             const QString& timestamp);

    // SHA-256 of the text's UTF-8 bytes (32 bytes).
    static QByteArray digest(const QString& text);

    // Line 4 of the canonical text: pairs sorted by key, then by value (both in
    // UTF-16 code-unit order), each side encoded as a URI query component
    // ("+" for a blank, upper-case percent escapes of UTF-8), joined by "&".
    // Public so that its encoding can be checked on its own; callers use
    // canonical().
    static QString canonicalQuery(const QueryMap& query);
};

} // namespace zm
