/*
 * Header lookup and query encoding as plain functions without shared state: encodeQuery joins
 * pairs whose keys and values both pass through encodeQueryComponent.
 */
#include "core/network/http/http_message.h"

namespace zm {

bool isHttpTokenChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

std::optional<QByteArray> findHeader(const HeaderList& headers, QByteArrayView name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

QByteArray encodeQueryComponent(const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Three bytes out for each byte in is the worst case, so the appends below stay within this
    // reservation.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out.append(c);
        } else if (byte == ' ') {
            out.append('+');
        } else {
            // The unsigned byte keeps the shift in range: "é" is C3 A9 in UTF-8 and leaves as
            // "%C3%A9".
            out.append('%');
            out.append(kHex[byte >> 4]);
            out.append(kHex[byte & 0x0F]);
        }
    }
    return out;
}

QByteArray encodeQuery(const QueryMap& query) {
    QByteArray out;
    for (const auto& [key, values] : query) {
        const QByteArray encodedKey = encodeQueryComponent(key);
        // A key with an empty list adds nothing, while an empty value still gives "key=". {a: [1,
        // 2], b: []} becomes "a=1&a=2".
        for (const auto& value : values) {
            if (!out.isEmpty())
                out.append('&');
            out.append(encodedKey).append('=').append(encodeQueryComponent(value));
        }
    }
    return out;
}

} // namespace zm
