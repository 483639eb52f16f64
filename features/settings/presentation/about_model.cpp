/*
 * Backs the about screen with the app version, the checked service links and a release check. The
 * links are read once in the constructor and stay fixed, while check() launches runCheck(), which
 * asks the update API and turns the outcome into a message. Properties that change share one
 * signal, sent when a check starts and again when it ends. The message functions are free
 * functions of their arguments, apart from the model.
 */
#include "features/settings/presentation/about_model.h"

#include "core/network/api/api_exception.h"
#include "core/ui/clipboard.h"
#include "core/ui/ui_providers.h"
#include "features/update/data/update_rejected.h"
#include "features/update/state/update_providers.h"
#include "zm/build_config.h"

namespace zm::settings {
namespace {

const QString kCheckFailed = QStringLiteral("暂时无法检查更新，请稍后重试。");

// The length is passed along because a string_view need not end in a null character.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// An empty link means not configured and skips the check. Others are wrapped as a JSON string, the
// form safeReleaseLink() is given here.
std::optional<QString> checkedLink(const QString& link) {
    if (link.isEmpty())
        return std::nullopt;
    return update::safeReleaseLink(json::Json(json::toStd(link)));
}

QVariantMap linkRow(const char* key, const char* title, const char* icon,
                    const std::optional<QString>& link) {
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("title"), QString::fromUtf8(title)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("link"), link.value_or(QString())}};
}

} // namespace

ServiceLinks checkedServiceLinks(const QString& website, const QString& privacy, const QString& terms) {
    return {checkedLink(website), checkedLink(privacy), checkedLink(terms)};
}

const ValueProvider<ServiceLinks> serviceLinksProvider{
    [](Ref&) {
        return checkedServiceLinks(text(config::kWebsiteLink), text(config::kPrivacyLink),
                                   text(config::kTermsLink));
    },
    {.name = "serviceLinksProvider"}};

QString releaseMessage(const update::AppRelease& release, qint64 runningBuild) {
    // Build numbers decide, not version texts: with build 42 running, a release of build 42 or 41
    // reports the app as current. The forced note is added only for a newer build.
    if (release.build <= runningBuild)
        return QStringLiteral("当前已是最新版本");
    QString message = QStringLiteral("发现新版本 ") + release.version;
    if (release.forced)
        message += QStringLiteral(" · 请升级后使用");
    return message;
}

QString releaseFailureMessage(std::exception_ptr error) {
    // Rethrowing is how the stored exception's type is recovered, so `error` must not be null. One
    // API code has its own text, a format error may supply its message, and everything else gets
    // the general failure text.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& failure) {
        return failure.code() == 40401 ? update::noReleaseMessage() : kCheckFailed;
    } catch (const FormatError& failure) {
        return failure.message().isEmpty() ? kCheckFailed : failure.message();
    } catch (...) {
        return kCheckFailed;
    }
}

AboutModel::AboutModel(const ui::PageScope& scope)
    : PageModel(scope) {
    const ServiceLinks links = container().read(serviceLinksProvider);
    m_links = {linkRow("website", "官方网站", "language", links.website),
               linkRow("privacy", "隐私政策", "description", links.privacy),
               linkRow("terms", "服务条款", "description", links.terms)};
}

AboutModel::~AboutModel() = default;

QString AboutModel::version() const {
    return text(config::kAppVersion);
}

QVariantMap AboutModel::release() const {
    if (!m_release)
        return {};
    return {{QStringLiteral("version"), m_release->version},
            {QStringLiteral("notes"), m_release->notes},
            {QStringLiteral("link"), m_release->url.value_or(QString())}};
}

void AboutModel::check() {
    launch(runCheck(), QStringLiteral("release check"));
}

Task<void> AboutModel::runCheck() {
    // A second tap ends here, before it can wipe the message or start another request.
    if (m_checking)
        co_return;
    m_checking = true;
    m_message.clear();
    m_release.reset();
    // Sent after the old message and release are cleared, so the screen shows neither while the
    // new check runs.
    emit changed();
    // Taken before the wait, because the page may be gone when the answer arrives. After that, no
    // member may be touched until stale() has been asked.
    const auto page = alive();
    std::optional<update::AppRelease> release;
    std::exception_ptr failure;
    try {
        const auto api = container().read(update::appInfoApiProvider);
        release = co_await api->latest();
    } catch (...) {
        // The failure is only stored here, so that success and failure both pass the stale test
        // before any member is written.
        failure = std::current_exception();
    }
    if (page.stale())
        co_return;
    if (release) {
        // The message must be built first, since the next line moves the release away.
        m_message = releaseMessage(*release, update::AppInfoApi::appVersionBuild());
        m_release = std::move(release);
    } else {
        m_message = releaseFailureMessage(failure);
    }
    m_checking = false;
    emit changed();
}

void AboutModel::copy(const QString& link) {
    if (link.isEmpty())
        return;
    const bool copied = container().read(ui::clipboardProvider)->setText(link);
    overlays().showSnack(copied ? QStringLiteral("链接已复制") : QStringLiteral("复制失败，请长按链接复制"));
}

} // namespace zm::settings

#include "moc_about_model.cpp"
