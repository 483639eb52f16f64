/*
 * Holds the rules for release data that the check, the download and the about screen share.
 * AppReleaseInfo::parse accepts a document whole or not at all, and updateKindFor compares its
 * builds with the running one. The URL helpers decide which hosts may be contacted, carry a
 * published query over unchanged and derive a local file name. Numbers may come as JSON integers
 * or as text, and both pass the same 64-bit limit.
 */
#include "features/update/data/release_info.h"

#include "zm/build_config.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cstdint>
#include <string>

namespace zm::update {
namespace {

using json::Json;

// An optional sign and ASCII digits, within 64 bits.
std::optional<qint64> integerText(const QString& text) {
    // Anchored, so "12a" and " 12" give none, although toLongLong alone would skip the space.
    static const QRegularExpression kInteger(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    if (!kInteger.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // Digits beyond 64 bits match the pattern but fail the conversion, and give none.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// An integer member, or a text member holding one.
std::optional<qint64> integerOrText(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_integer()) {
        // Above this limit the conversion to a signed value would turn negative.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return it->get<qint64>();
    }
    if (it->is_string())
        return integerText(json::toQString(it->get<std::string>()));
    return std::nullopt;
}

// Missing and not a text both give none, while an empty text is returned as it is.
std::optional<QString> text(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(it->get<std::string>());
}

bool isSha256Hex(const QString& text) {
    static const QRegularExpression kHex(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));
    return kHex.match(text).hasMatch();
}

} // namespace

std::optional<AppReleaseInfo> AppReleaseInfo::parse(const Json& value) {
    // An exception from the JSON library also ends as none, so callers have one case for an
    // invalid document.
    try {
        if (!value.is_object())
            return std::nullopt;
        const auto data = value.find("data");
        // Accepts the release wrapped in a "data" object or bare at the top level.
        const Json& doc = data != value.end() && data->is_object() ? *data : value;

        const auto version = text(doc, "version");
        const auto url = text(doc, "url");
        const auto sha256 = text(doc, "sha256");
        const auto notes = text(doc, "notes");
        const auto releasedAt = text(doc, "released_at");
        const auto build = integerOrText(doc, "build");
        const auto size = integerOrText(doc, "size");
        const auto minimum = integerOrText(doc, "min_supported_build");
        // The size and release date are required and checked, though the result does not carry
        // them.
        if (!version || !url || !sha256 || !notes || !releasedAt || !build || !size || !minimum)
            return std::nullopt;
        if (!QDateTime::fromString(*releasedAt, Qt::ISODateWithMs).isValid())
            return std::nullopt;
        if (!isSha256Hex(*sha256))
            return std::nullopt;
        // The member may be absent, but a text there must be 64 hexadecimal digits.
        if (const auto cert = text(doc, "cert_sha256"); cert && !isSha256Hex(*cert))
            return std::nullopt;
        // Lowered because downloadRelease accepts and compares lower-case digits only.
        return AppReleaseInfo{*version, *build, *url, sha256->toLower(), *minimum, *notes};
    } catch (...) {
        return std::nullopt;
    }
}

// The minimum is tested first, so it wins when both apply. For a release of build 120, running
// build 100 is forced with a minimum of 110 and optional with 90; running build 120 with either
// minimum is current.
UpdateKind updateKindFor(qint64 runningBuild, const AppReleaseInfo& release) {
    if (runningBuild < release.minSupportedBuild)
        return UpdateKind::forced;
    if (runningBuild < release.build)
        return UpdateKind::optional;
    return UpdateKind::current;
}

// Text that is not an integer counts as build 0.
qint64 buildNumberOf(const QString& text) {
    return integerText(text).value_or(0);
}

// Both "1.0.0" and "1.0.0+beta" give 0.
qint64 buildOfVersionText(const QString& versionText) {
    const auto plus = versionText.lastIndexOf(QLatin1Char('+'));
    return plus < 0 ? 0 : buildNumberOf(versionText.mid(plus + 1));
}

bool releaseUrlAllowed(const QUrl& url) {
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || !url.userInfo().isEmpty())
        return false;
    const QString host = url.host().toLower();
    // An address without a port counts as 443, so a written ":443" passes and ":8443" does not.
    if (host.isEmpty() || url.port(443) != 443)
        return false;
    for (const std::string_view allowed : config::kReleaseHosts) {
        // The whole host must match; a subdomain of a listed host needs its own entry.
        if (host == QLatin1String(allowed.data(), qsizetype(allowed.size())))
            return true;
    }
    return false;
}

// None means no "?" before the fragment. A link ending in "?" gives an empty query instead, so the
// two stay distinct.
std::optional<QByteArray> publishedQuery(const QString& link) {
    const qsizetype mark = link.indexOf(QLatin1Char('?'));
    const qsizetype fragment = link.indexOf(QLatin1Char('#'));
    if (mark < 0 || (fragment >= 0 && fragment < mark))
        return std::nullopt;
    const QByteArray written = link.mid(mark + 1, fragment < 0 ? -1 : fragment - mark - 1).toUtf8();
    QByteArray query;
    query.reserve(written.size());
    for (const char c : written) {
        // Every visible ASCII character stays, escapes included.
        if (c > 0x20 && c < 0x7F) {
            query += c;
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        // char may be signed, and a negative value would index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        query += '%';
        // The high half comes first: a space, 0x20, becomes "%20" and byte 0xE4 becomes "%E4".
        query += kHex[byte >> 4];
        query += kHex[byte & 0xF];
    }
    return query;
}

QString releaseFileName(const QUrl& url) {
    // The last segment decoded on its own, so that an encoded "/" stays in it.
    const QString path = url.path(QUrl::FullyEncoded);
    // "/dl/app%2F1.exe" decodes to "app/1.exe", and the loop below turns that into "app_1.exe".
    // Cutting after decoding would give "1.exe".
    QString name = QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                          u == '.' || u == '_' || u == '-';
        if (!kept)
            c = QLatin1Char('_');
    }
    // A path ending in "/" leaves no name, and the dot names mean folders, so these get a fixed
    // name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("zomel-update.bin");
    return name;
}

} // namespace zm::update
