#pragma once

#ifndef Q_MOC_RUN
#include "core/state/qml/qml_value.h"
#include "core/ui/page_model.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::plans {

class TrialOfferModel;

// The plans screen: the plans by duration and the others, the trial offer,
// the way to a redeem code.
class PlansModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    // value: {time: [card], other: [card]}; a card has code, name, badge,
    // highlighted, meta and listPrice.
    Q_PROPERTY(QObject* plans READ plans CONSTANT)
    Q_PROPERTY(QObject* trial READ trial CONSTANT)
    Q_PROPERTY(bool supportAvailable READ supportAvailable CONSTANT)

public:
    explicit PlansModel(const ui::PageScope& scope);
    ~PlansModel() override;

    QObject* plans() const { return m_plans; }
    QObject* trial() const;
    bool supportAvailable() const { return m_supportAvailable; }

    Q_INVOKABLE void retry();
    Q_INVOKABLE void contactSupport();
    Q_INVOKABLE void openPlan(const QString& code);
    Q_INVOKABLE void openRedeem();

private:
    QmlAsyncValue* m_plans = nullptr;
    TrialOfferModel* m_trial = nullptr;
    bool m_supportAvailable = false;
};

} // namespace zm::plans
