/*
 * Builds locations from route patterns and matches locations back to parameters. Building
 * percent-encodes each value into one segment; matching cuts off query and fragment, compares
 * segment by segment and decodes. Both split with segmentsOf(), which drops the first character
 * unchecked, so a pattern must begin with a slash.
 */
#include "core/ui/route_path.h"

#include <QList>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace zm::ui {

namespace {

// A dot is not in the list, so the value ".." is written as "%2E%2E".
bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '~';
}

// The views point into the caller's string, which must outlive them.
QList<QStringView> segmentsOf(QStringView path) {
    // "/" has no segments; "/a/b" has "a" and "b".
    if (path == u"/")
        return {};
    QList<QStringView> segments;
    for (QStringView part : path.mid(1).split(u'/'))
        segments.push_back(part);
    return segments;
}

} // namespace

// Works on UTF-8 bytes: "a/b" becomes "a%2Fb" and "é" becomes "%C3%A9".
QString encodePathSegment(QStringView value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char byte : value.toUtf8()) {
        if (unreserved(byte)) {
            encoded += QLatin1Char(byte);
        } else {
            // Where char is signed, bytes from 0x80 up are negative and would index outside kHex.
            const auto b = static_cast<unsigned char>(byte);
            encoded += QLatin1Char('%');
            encoded += QLatin1Char(kHex[b >> 4]);
            encoded += QLatin1Char(kHex[b & 0xF]);
        }
    }
    return encoded;
}

QString buildLocation(QStringView pattern, const PathParameters& parameters) {
    if (pattern == u"/")
        return QStringLiteral("/");
    QString location;
    for (QStringView segment : segmentsOf(pattern)) {
        location += QLatin1Char('/');
        if (segment.startsWith(u':')) {
            const QString name = segment.mid(1).toString();
            // An empty value is refused like a missing one, since matchPath() rejects an empty
            // parameter segment.
            const auto found = parameters.constFind(name);
            if (found == parameters.constEnd() || found->isEmpty())
                throw std::invalid_argument("missing path parameter " + name.toStdString());
            location += encodePathSegment(*found);
        } else {
            location += segment;
        }
    }
    return location;
}

QStringView pathOf(QStringView location) {
    const auto end = std::min(location.indexOf(u'?') < 0 ? location.size() : location.indexOf(u'?'),
                              location.indexOf(u'#') < 0 ? location.size() : location.indexOf(u'#'));
    return location.left(end);
}

std::optional<PathParameters> matchPath(QStringView pattern, QStringView location) {
    const QStringView path = pathOf(location);
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const auto wanted = segmentsOf(pattern);
    const auto given = segmentsOf(path);
    // A trailing slash counts: "/a/" has the segments "a" and "", so it does not match "/a".
    if (wanted.size() != given.size())
        return std::nullopt;
    PathParameters parameters;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (wanted[i].startsWith(u':')) {
            if (given[i].isEmpty())
                return std::nullopt;
            // Decoded only after splitting, so an encoded slash stays inside its value.
            parameters.insert(wanted[i].mid(1).toString(), QUrl::fromPercentEncoding(given[i].toUtf8()));
        } else if (wanted[i] != given[i]) {
            return std::nullopt;
        }
    }
    return parameters;
}

} // namespace zm::ui
