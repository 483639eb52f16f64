#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/state/provider_container.h"
#include "core/ui/page_model.h"
#include "features/update/data/app_release.h"
#endif

#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <optional>

namespace zm::settings {

// The service's website, privacy policy and terms of service; each none
// when it is not configured or fails the link check.
struct ServiceLinks {
    std::optional<QString> website;
    std::optional<QString> privacy;
    std::optional<QString> terms;
};
ServiceLinks checkedServiceLinks(const QString& website, const QString& privacy, const QString& terms);
// The built-in links, checked.
extern const ValueProvider<ServiceLinks> serviceLinksProvider;

// The line reporting a release, for the app of build `runningBuild`.
QString releaseMessage(const update::AppRelease& release, qint64 runningBuild);
// The line reporting a check that failed.
QString releaseFailureMessage(std::exception_ptr error);

// The about screen: name, version, the release check (it only reports;
// nothing is downloaded) and the service's links, which a tap copies.
class AboutModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // {version, notes, link} of the last successful check; empty without one.
    Q_PROPERTY(QVariantMap release READ release NOTIFY changed)
    // [{key, title, icon, link}] in order; link empty when not provided.
    Q_PROPERTY(QVariantList links READ links CONSTANT)

public:
    explicit AboutModel(const ui::PageScope& scope);
    ~AboutModel() override;

    QString version() const;
    bool checking() const { return m_checking; }
    QString message() const { return m_message; }
    QVariantMap release() const;
    QVariantList links() const { return m_links; }

    // Asks the service for the latest release; ignored while one check runs.
    Q_INVOKABLE void check();
    // Puts a link on the clipboard and says whether that worked.
    Q_INVOKABLE void copy(const QString& link);

    Task<void> runCheck();

signals:
    void changed();

private:
    bool m_checking = false;
    QString m_message;
    std::optional<update::AppRelease> m_release;
    QVariantList m_links;
};

} // namespace zm::settings
