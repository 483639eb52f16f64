#pragma once

#ifndef Q_MOC_RUN
#include "core/state/subscription.h"
#include "core/ui/page_model.h"
#include "features/session/data/account_summary.h"
#include "features/trial/data/trial_status.h"
#endif

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zm::plans {

// The free trial offer of the plans screen: shown only to an account the
// summary reports without a plan, and the claim of the trial.
class TrialOfferModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_NAMED_ELEMENT(TrialOffer)
    QML_UNCREATABLE("names only")
    Q_PROPERTY(Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool claiming READ claiming NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    // None takes no space, Loading is a bone, Offer the claim card, Disabled
    // one line and Granted the card without button.
    enum class Mode { None, Loading, Offer, Disabled, Granted };
    Q_ENUM(Mode)

    explicit TrialOfferModel(const ui::PageScope& scope, QObject* parent = nullptr);
    ~TrialOfferModel() override;

    Mode mode() const { return m_mode; }
    QString title() const { return m_title; }
    QString body() const { return m_body; }
    bool claiming() const { return m_claiming; }
    QString errorText() const { return m_errorText; }

    Q_INVOKABLE void claim();
    Task<void> runClaim();

signals:
    void changed();

private:
    void update();

    Watch<AsyncValue<session::AccountSummary>> m_me;
    std::optional<Watch<AsyncValue<trial::TrialStatus>>> m_status;
    std::optional<trial::TrialGrant> m_grant;
    bool m_claiming = false;
    QString m_errorText;
    Mode m_mode = Mode::None;
    QString m_title;
    QString m_body;
};

} // namespace zm::plans
