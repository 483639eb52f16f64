#pragma once

#include "core/json/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace zm::update {

// The latest release as the self-update reads it: complete, with a valid
// SHA-256 (64 lower-case hexadecimal digits).
struct AppReleaseInfo {
    QString version;
    qint64 build = 0;
    QString url;
    QString sha256;
    qint64 minSupportedBuild = 0;
    QString notes;

    // The release document, flat or wrapped as {"data": {…}}; none when any
    // member is missing or invalid. Never throws.
    static std::optional<AppReleaseInfo> parse(const json::Json& value);
};

enum class UpdateKind { current, optional, forced };

// forced below the minimum supported build, optional below the release's build.
UpdateKind updateKindFor(qint64 runningBuild, const AppReleaseInfo& release);

// A build number text ("156") as an integer; 0 when it is not one.
qint64 buildNumberOf(const QString& text);
// The integer after the last "+" of a version text ("1.0.0+100" → 100); 0 when none.
qint64 buildOfVersionText(const QString& versionText);

// Only https on port 443 (written or not), without user information, on one
// of the build's release hosts.
bool releaseUrlAllowed(const QUrl& url);

// The query of a link exactly as written: the text after its first "?" up
// to a "#", with only what a request line cannot carry (blanks, controls,
// non-ASCII characters) percent-encoded as UTF-8. None without a "?". A
// signed link compares these bytes, so they never go through QUrl, which
// changes the case of escapes and decodes unreserved ones.
std::optional<QByteArray> publishedQuery(const QString& link);

// The URL's last path segment with every character outside A–Z a–z 0–9 . _ -
// replaced by "_"; "zomel-update.bin" when that leaves "", "." or "..".
QString releaseFileName(const QUrl& url);

} // namespace zm::update
