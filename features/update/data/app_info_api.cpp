/*
 * Asks the injected reader for the Windows release and lets AppRelease judge the answer against a
 * build number fixed at construction.
 */
#include "features/update/data/app_info_api.h"

#include "features/update/data/release_info.h"
#include "zm/build_config.h"

namespace zm::update {

AppInfoApi::AppInfoApi(PublicRead read, qint64 currentBuild)
    : m_read(std::move(read))
    , m_currentBuild(currentBuild) {}

qint64 AppInfoApi::appVersionBuild() {
    return buildOfVersionText(
        QString::fromUtf8(config::kAppVersion.data(), static_cast<qsizetype>(config::kAppVersion.size())));
}

Task<AppRelease> AppInfoApi::latest() {
    // Copied before the await, so that nothing after it touches this object.
    const qint64 build = m_currentBuild;
    QueryMap query;
    query[QStringLiteral("platform")].push_back(QStringLiteral("windows"));
    const json::Json data = co_await m_read(std::move(query));
    co_return AppRelease::fromLatest(data, build);
}

} // namespace zm::update
