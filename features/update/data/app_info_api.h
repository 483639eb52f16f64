#pragma once

#include "core/async/task.h"
#include "core/json/json.h"
#include "core/network/http/http_message.h"
#include "features/update/data/app_release.h"

#include <functional>

namespace zm::update {

// The latest release for the about screen, read through the API client.
class AppInfoApi {
public:
    // GET "/v1/app/latest" without token or signature: the API client's getPublic.
    using PublicRead = std::function<Task<json::Json>(QueryMap query)>;

    // `currentBuild`: the build of the app's version text.
    explicit AppInfoApi(PublicRead read, qint64 currentBuild = appVersionBuild());

    // Passes on the API client's errors; FormatError "更新信息无效" for a bad document.
    Task<AppRelease> latest();

    // The build after the last "+" of the build-time version text (100 for "1.0.0+100").
    static qint64 appVersionBuild();

private:
    PublicRead m_read;
    qint64 m_currentBuild;
};

} // namespace zm::update
