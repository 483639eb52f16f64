/*
 * Decides by text checks alone, without a lookup, whether identities, keys, hosts, addresses and
 * endpoints have an accepted form. The checks build on each other: endpoint splits off the port
 * and hands the host to validVpnHost, which tries detail::ip before the host name rules, and
 * detail::ip tries ipv4 before IPv6. Callers get a plain yes or no and keep using their own text,
 * since nothing is normalised here. The only state is the constant expressions, built on first
 * use, so the order of calls does not matter.
 */
#include "platform/vpn/profiles/vpn_validators.h"

#include "platform/vpn/profiles/wireguard_rules.h"

#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace zm::vpn {
namespace {

// Searches anywhere in the text, so a rule for the whole text has to be anchored. The nonZero rule
// in detail::ip relies on the plain search.
bool matches(const QRegularExpression& rule, const QString& text) {
    return rule.match(text).hasMatch();
}

bool asciiOnly(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

bool validVpnIdentity(const QString& text) {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}:[A-Za-z0-9_-]{1,64}")));
    return matches(rule, text);
}

bool validWireGuardPublicKey(const QString& value) {
    // 32 bytes take 44 characters of base64. Refusing non-ASCII text first keeps toLatin1()
    // lossless, so the comparison at the end is made against the real input.
    if (value.size() != 44 || !asciiOnly(value))
        return false;
    const QByteArray text = value.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // The length of the text does not settle this: 44 characters without padding decode to 33
    // bytes, and with two "=" to 31.
    if (!decoded || decoded.decoded.size() != 32)
        return false;
    if (std::all_of(decoded.decoded.begin(), decoded.decoded.end(), [](char b) { return b == 0; }))
        return false;
    // Re-encoding catches non-zero padding bits and every other lenient form.
    return decoded.decoded.toBase64() == text;
}

bool validVpnHost(const QString& text) {
    if (detail::ip(text))
        return true;
    static const QRegularExpression digitsAndDots(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9.]*")));
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    if (text.size() > 253 || !text.contains(QLatin1Char('.')) || matches(digitsAndDots, text))
        return false;
    // The split keeps empty parts, and a label needs at least one character, so "a..b" and "a.b."
    // are refused. A label has at most 1 + 61 + 1 = 63 characters.
    const QStringList labels = text.split(QLatin1Char('.'));
    return std::all_of(labels.begin(), labels.end(),
                       [](const QString& part) { return matches(label, part); });
}

bool isIpLiteral(const QString& text) {
    if (detail::ipv4(text))
        return true;
    // QHostAddress alone is lenient (blanks, "1.2.3", hex parts, scope ids):
    // admit only the characters of a plain IPv6 text first.
    static const QRegularExpression ipv6Chars(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f:.]+")));
    if (!text.contains(QLatin1Char(':')) || !matches(ipv6Chars, text))
        return false;
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isCanonicalPositiveDecimal(const QString& text) {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,18}")));
    if (!matches(rule, text))
        return false;
    // Up to 18 digits always fit. At 19 digits both texts have the same length, so comparing them
    // as text orders them as numbers: "9223372036854775808" fails on its last digit. Converting
    // first would risk an overflow.
    return text.size() < 19 || text <= QLatin1String("9223372036854775807");
}

namespace detail {

bool ipv4(const QString& text) {
    static const QRegularExpression part(
        QRegularExpression::anchoredPattern(QStringLiteral("0|[1-9][0-9]{0,2}")));
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // The pattern allows three digits at most, so toInt() cannot overflow; "256" fails the
    // comparison and "01" the pattern.
    return std::all_of(parts.begin(), parts.end(),
                       [](const QString& p) { return matches(part, p) && p.toInt() < 256; });
}

bool ip(const QString& text) {
    if (ipv4(text)) {
        const int first = text.section(QLatin1Char('.'), 0, 0).toInt();
        return first >= 1 && first <= 223;
    }
    // Eight groups of four digits and seven colons make 39 characters. A dot is not admitted, so
    // an IPv6 text with an embedded IPv4 tail is refused here.
    static const QRegularExpression shape(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f:]{2,39}")));
    static const QRegularExpression nonZero(QStringLiteral("[1-9a-fA-F]"));
    static const QRegularExpression group(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{1,4}")));
    if (!matches(shape, text) || text.contains(QLatin1String(":::")) || !matches(nonZero, text) ||
        text.startsWith(QLatin1String("ff"), Qt::CaseInsensitive))
        return false;
    const QStringList halves = text.split(QLatin1String("::"));
    if (halves.size() > 2)
        return false;
    qsizetype groups = 0;
    for (const QString& half : halves) {
        // A text that starts or ends with "::" leaves an empty half, which adds no groups.
        if (half.isEmpty())
            continue;
        const QStringList parts = half.split(QLatin1Char(':'));
        for (const QString& p : parts)
            if (!matches(group, p))
                return false;
        groups += parts.size();
    }
    // "2001:db8::1" counts 2 + 1 = 3 groups, and "::" stands for the other five. With "::" eight
    // written groups are too many, as it must replace at least one; without it exactly eight are
    // needed.
    return halves.size() == 2 ? groups < 8 : groups == 8;
}

bool interfaceAddress(const QString& text) {
    if (!text.endsWith(QLatin1String("/32")))
        return false;
    const QString host = text.chopped(3);
    // Must come before the octets are indexed and converted below, as it guarantees four numeric
    // parts.
    if (!ipv4(host))
        return false;
    const QStringList octets = host.split(QLatin1Char('.'));
    const int first = octets[0].toInt();
    const int second = octets[1].toInt();
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168);
}

// An unbracketed host cannot contain a colon, so the port is never confused with the last group of
// an IPv6 address. The pattern admits ports up to 99999; the comparison at the end refuses 70000,
// for example.
bool endpoint(const QString& text) {
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\[[0-9A-Fa-f:]+\\]|[^:]+):([1-9][0-9]{0,4})")));
    if (text.size() > 320)
        return false;
    const auto match = rule.match(text);
    if (!match.hasMatch())
        return false;
    QString host = match.captured(1);
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    return validVpnHost(host) && match.captured(2).toInt() <= 65535;
}

} // namespace detail
} // namespace zm::vpn
