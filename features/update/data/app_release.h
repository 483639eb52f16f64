#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace zm::update {

// The latest release as the about screen reports it.
struct AppRelease {
    QString version; // never empty
    QString notes;
    qint64 build = 0;
    // The running build is below the release's minimum supported build.
    bool forced = false;
    // A link that passed safeReleaseLink.
    std::optional<QString> url;

    // The data of "/v1/app/latest"; throws FormatError "更新信息无效" when
    // the version, the notes or the build is missing or of the wrong kind.
    static AppRelease fromLatest(const json::Json& data, qint64 currentBuild);
};

// An https link with a host, without user information and with a port in
// 1..65535, in its normalised form; none for anything else. Any host.
std::optional<QString> safeReleaseLink(const json::Json& value);

} // namespace zm::update
