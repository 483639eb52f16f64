/*
 * Picks the first peer out of the dump by position: blank lines go first, so index 1 is the line
 * after the interface line. Fields 4, 5 and 6 must all be plain numbers, or there is no result.
 */
#include "platform/vpn/wireguard/tunnel_dump.h"

#include <QStringList>

#include <algorithm>

namespace zm::vpn {

namespace {

std::optional<qint64> counter(const QString& field) {
    // toLongLong alone would also take a sign or surrounding spaces, so "-1" is refused here; a
    // number beyond 64 bits clears ok.
    if (field.isEmpty() ||
        !std::all_of(field.begin(), field.end(), [](QChar c) { return c.isDigit() && c.unicode() < 0x80; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

std::optional<TunnelDump> parseDump(const QString& text) {
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            lines.push_back(line);
    }
    if (lines.size() < 2)
        return std::nullopt;
    const QStringList fields = lines[1].split(QLatin1Char('\t'));
    if (fields.size() < 8)
        return std::nullopt;
    const auto handshake = counter(fields[4]);
    const auto rx = counter(fields[5]);
    const auto tx = counter(fields[6]);
    if (!handshake || !rx || !tx)
        return std::nullopt;
    return TunnelDump{*handshake, *rx, *tx};
}

} // namespace zm::vpn
