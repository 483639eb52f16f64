/*
 * Accepts an API address only if it is an HTTPS origin with a dotted host name. isSecureApiBaseUrl
 * is a chain of refusals that goes from the URL's structure through port and scheme to the host's
 * labels. checkedApiBaseUrl turns a refusal into StateError and otherwise returns the text
 * unchanged.
 */
#include "core/config/api_base_url.h"

#include "core/errors/errors.h"
#include "zm/build_config.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace zm {

bool isSecureApiBaseUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    if (text != text.trimmed())
        return false;
    if (url.host().isEmpty() || !url.userInfo().isEmpty() || text.contains(QLatin1Char('@')))
        return false;
    if (url.hasQuery() || url.hasFragment())
        return false;
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return false;
    // Without an explicit port the scheme's default applies; a scheme other than http or https
    // yields 0 and fails the range check.
    const int port = url.port(
        url.scheme() == QLatin1String("https") ? 443 : (url.scheme() == QLatin1String("http") ? 80 : 0));
    if (port < 1 || port > 65535)
        return false;
    if (url.scheme() != QLatin1String("https"))
        return false;

    // The encoded (ACE) form: the label rules apply to what is looked up,
    // and an internationalised host is "xn--" labels there.
    const QString host = url.host(QUrl::EncodeUnicode).toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") ||
        host == QLatin1String("10.0.2.2"))
        return false;
    if (QHostAddress address; address.setAddress(host) || host.startsWith(QLatin1Char('[')))
        return false;
    if (!host.contains(QLatin1Char('.')))
        return false;
    for (const char* suffix : {".localhost", ".local", ".test", ".invalid"})
        if (host.endsWith(QLatin1String(suffix)))
            return false;

    // One label has 1 to 63 characters (1 + 61 + 1) and no hyphen at either end. A trailing dot in
    // the host leaves an empty last part, which fails.
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?")));
    for (const QString& part : host.split(QLatin1Char('.')))
        if (!label.match(part).hasMatch())
            return false;
    return true;
}

QString checkedApiBaseUrl(const QString& configured) {
    if (!isSecureApiBaseUrl(configured))
        throw StateError(QStringLiteral("正式构建必须使用有效的 HTTPS API 域名"));
    return configured;
}

QString checkedApiBaseUrl() {
    return checkedApiBaseUrl(
        QString::fromUtf8(config::kApiBaseUrl.data(), qsizetype(config::kApiBaseUrl.size())));
}

} // namespace zm
