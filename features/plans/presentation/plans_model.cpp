/*
 * Prepares the plans screen: the bound provider's list is grouped and turned into card maps inside
 * the converter, so QML receives finished texts. The trial offer is a child model with its own
 * state, and the remaining methods start a reload, a sheet or a page.
 */
#include "features/plans/presentation/plans_model.h"

#include "core/ui/routes.h"
#include "core/views/support_sheet.h"
#include "features/plans/data/plans_providers.h"
#include "features/plans/presentation/plan_texts.h"
#include "features/plans/presentation/trial_offer_model.h"

#include <QVariantList>
#include <QVariantMap>

namespace zm::plans {
namespace {

// A plan without a badge gets an empty string, so each card has the same keys.
QVariantList cards(const std::vector<PlanItem>& plans) {
    QVariantList out;
    for (const auto& plan : plans)
        out << QVariantMap{{QStringLiteral("code"), plan.code},
                           {QStringLiteral("name"), plan.name},
                           {QStringLiteral("badge"), plan.badge.value_or(QString())},
                           {QStringLiteral("highlighted"), isHighlightedPlan(plan)},
                           {QStringLiteral("meta"), planMeta(plan)},
                           {QStringLiteral("listPrice"), plan.listPrice}};
    return out;
}

} // namespace

PlansModel::PlansModel(const ui::PageScope& scope)
    : PageModel(scope) {
    m_plans = bindAsync(
        container(), plansProvider,
        [](const std::vector<PlanItem>& plans) {
            const PlanGroups groups = groupPlans(plans);
            // "empty" looks at the whole list, so it is true only when both groups are empty.
            return QVariant(QVariantMap{{QStringLiteral("empty"), plans.empty()},
                                        {QStringLiteral("time"), cards(groups.time)},
                                        {QStringLiteral("other"), cards(groups.other)}});
        },
        this);
    m_trial = new TrialOfferModel(scope, this);
    // Read once: the property is constant, so QML would not hear of a later change.
    m_supportAvailable = zm::supportAvailable(container());
}

PlansModel::~PlansModel() = default;

// Defined here because the header only declares TrialOfferModel, and the conversion to QObject*
// needs its full type.
QObject* PlansModel::trial() const {
    return m_trial;
}

// Not awaited: the outcome reaches the screen through the binding made in the constructor.
void PlansModel::retry() {
    (void)container().invalidate(plansProvider);
}

void PlansModel::contactSupport() {
    launch(showSupportSheet(scope()), QStringLiteral("support"));
}

void PlansModel::openPlan(const QString& code) {
    pushPage(routes::kPlanConfirm, code);
}

void PlansModel::openRedeem() {
    pushPage(routes::kRedeem);
}

} // namespace zm::plans

#include "moc_plans_model.cpp"
