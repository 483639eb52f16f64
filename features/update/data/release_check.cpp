/*
 * Builds the release address from the API base, checks it before any request, and maps the
 * answer's status and body to a release or an error.
 */
#include "features/update/data/release_check.h"

#include "features/update/data/update_rejected.h"

#include <QStringDecoder>

namespace zm::update {

Task<std::optional<AppReleaseInfo>> fetchLatest(QString apiBaseUrl, UpdateNetwork network) {
    QString base = apiBaseUrl;
    // Bases ending in "/" or "//" give the same link as one without a slash.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QString link = base + QStringLiteral("/v1/app/latest?platform=windows");
    const QUrl url(link);
    if (!releaseUrlAllowed(url))
        throw UpdateRejected(QStringLiteral("更新地址无效"));

    // Declared before the client, so it is destroyed after it.
    const auto connections = network.connections();
    const auto client = clientFor(url, *connections, *network.clock);
    const HttpResponse response = co_await client->send(getRequestFor(url, publishedQuery(link)));
    if (response.status == 404)
        throw NoReleasePublished();
    if (response.status != 200)
        throw UpdateRejected(QStringLiteral("暂时无法检查更新"));
    const QString invalid = QStringLiteral("更新信息无效");
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The conversion to QString does the decoding, so hasError means something only after this
    // line.
    const QString text = utf8.decode(response.body);
    if (utf8.hasError())
        throw FormatError(invalid);
    co_return AppReleaseInfo::parse(json::parse(text.toUtf8(), invalid));
}

} // namespace zm::update
