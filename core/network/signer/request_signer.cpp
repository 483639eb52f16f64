#include "core/network/signer/request_signer.h"

#include "core/security/hashing.h"

#include <QStringList>

#include <algorithm>

namespace zm {
namespace {

void appendQueryComponent(QString& out, const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            out.append(QLatin1Char(c));
        } else if (byte == ' ') {
            out.append(u'+');
        } else {
            out.append(u'%');
            out.append(QLatin1Char(kHex[byte >> 4]));
            out.append(QLatin1Char(kHex[byte & 0x0F]));
        }
    }
}

} // namespace

QString RequestSigner::canonical(const QByteArray& body, const QString& deviceUid, const QString& method,
                                 const QString& nonce, const QString& path, const QueryMap& query,
                                 const QString& timestamp) {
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
    // std::map<QString> already iterates keys in code-unit order.
    QString out;
    for (const auto& [key, values] : query) {
        std::vector<QString> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        for (const QString& value : sorted) {
            if (!out.isEmpty())
                out.append(u'&');
            appendQueryComponent(out, key);
            out.append(u'=');
            appendQueryComponent(out, value);
        }
    }
    return out;
}

} // namespace zm
