/*
 * Builds the text that a request signature covers, and its digest. canonical puts the request's
 * fields into a fixed order, using canonicalQuery for the query and sha256 for the body; digest
 * then hashes the joined text.
 */
#include "core/network/signer/request_signer.h"

#include "core/security/hashing.h"

#include <QStringList>

#include <algorithm>

namespace zm {

QString RequestSigner::canonical(const QByteArray& body, const QString& deviceUid, const QString& method,
                                 const QString& nonce, const QString& path, const QueryMap& query,
                                 const QString& timestamp) {
    // The order is part of the signed format: moving or dropping a line changes the digest.
    const QStringList lines{QString::fromLatin1(kTag),
                            method.toUpper(),
                            path.isEmpty() ? QStringLiteral("/") : path,
                            canonicalQuery(query),
                            timestamp,
                            nonce,
                            deviceUid,
                            QString::fromLatin1(sha256(body).toHex())};
    return lines.join(u'\n');
}

QByteArray RequestSigner::digest(const QString& text) {
    return sha256(text.toUtf8());
}

QString RequestSigner::canonicalQuery(const QueryMap& query) {
    // std::map<QString> already iterates keys in code-unit order; the wire
    // form keeps values in their given order, the signed form sorts them.
    QueryMap sorted = query;
    // Works on the copy, so the caller's value order stays. Key b with values 2, 1 and key a with
    // 3 give "a=3&b=1&b=2".
    for (auto& [key, values] : sorted)
        std::sort(values.begin(), values.end());
    return QString::fromLatin1(encodeQuery(sorted));
}

} // namespace zm
