/*
 * Turns the latest-release document into what the about screen shows. The version, notes and build
 * must be right or the whole document is refused, while a bad minimum build or link merely counts
 * as absent. Links are checked and then rebuilt with their query kept as published.
 */
#include "features/update/data/app_release.h"

#include "core/errors/errors.h"
#include "features/update/data/release_info.h"

#include <QUrl>

#include <cmath>
#include <cstdint>
#include <string>

namespace zm::update {
namespace {

using json::Json;

// An integer, or a number without fraction as that integer.
std::optional<qint64> jsonInt(const Json& value) {
    // 100 and 100.0 both give 100; 100.5 and the text "100" give none.
    if (value.is_number_integer()) {
        // A larger unsigned value would turn negative in the conversion below.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Within the range where every double is exactly an int64.
        if (std::isfinite(number) && number == std::round(number) && std::fabs(number) < 9.2e18)
            return static_cast<qint64>(number);
    }
    return std::nullopt;
}

// A missing member reads as JSON null, which fails the kind checks of the callers. The null is
// static because a reference to it is returned.
const Json& member(const Json& object, const char* key) {
    static const Json kNone;
    const auto it = object.find(key);
    return it == object.end() ? kNone : *it;
}

} // namespace

AppRelease AppRelease::fromLatest(const Json& data, qint64 currentBuild) {
    const QString invalid = QStringLiteral("更新信息无效");
    if (!data.is_object())
        throw FormatError(invalid);
    const Json& version = member(data, "version");
    const Json& notes = member(data, "notes");
    const auto build = jsonInt(member(data, "build"));
    if (!version.is_string() || version.get<std::string>().empty() || !notes.is_string() || !build)
        throw FormatError(invalid);
    const auto minimum = jsonInt(member(data, "min_supported_build"));
    AppRelease release;
    release.version = json::toQString(version.get<std::string>());
    release.notes = json::toQString(notes.get<std::string>());
    release.build = *build;
    // With a minimum of 120, build 100 is forced and build 120 is not. Without a readable minimum
    // nothing is forced.
    release.forced = minimum && currentBuild < *minimum;
    release.url = safeReleaseLink(member(data, "url"));
    return release;
}

std::optional<QString> safeReleaseLink(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    const QString link = json::toQString(value.get<std::string>());
    const QUrl url(link);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty() ||
        !url.userInfo().isEmpty())
        return std::nullopt;
    // A link without a port counts as 443; a written port 0 is refused below.
    const int port = url.port(443);
    if (port < 1 || port > 65535)
        return std::nullopt;
    // Normalised but for the query, which stays as published.
    QString normalised = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(QUrl::FullyEncoded);
    // Taken from the original text, since QUrl may rewrite escapes.
    if (const auto query = publishedQuery(link))
        normalised += QLatin1Char('?') + QString::fromLatin1(*query);
    if (url.hasFragment())
        normalised += QLatin1Char('#') + url.fragment(QUrl::FullyEncoded);
    return normalised;
}

} // namespace zm::update
