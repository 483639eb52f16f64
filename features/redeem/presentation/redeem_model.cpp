#include "features/redeem/presentation/redeem_model.h"

#include "core/network/api/api_exception.h"
#include "features/redeem/data/redeem_providers.h"
#include "features/redeem/presentation/redeem_texts.h"
#include "features/session/state/session_controller.h"

namespace zm::redeem {

void RedeemModel::setInput(const QString& input) {
    if (m_input == input)
        return;
    m_input = input;
    emit changed();
}

QString RedeemModel::resultTitle() const {
    return m_result ? redeemResultTitle(*m_result) : QString();
}

QString RedeemModel::resultLine() const {
    return m_result ? redeemResultLine(*m_result) : QString();
}

Task<void> RedeemModel::redeemCode() {
    const QString code = m_input.trimmed();
    if (code.isEmpty() || m_busy)
        co_return;
    const auto page = alive();
    // The container outlives the page: the summary is refreshed even when
    // the page closes meanwhile.
    ProviderContainer* container = &this->container();
    m_busy = true;
    m_errorText.clear();
    emit changed();
    const auto api = container->read(redeemApiProvider);
    std::optional<RedeemResult> result;
    std::optional<QString> refusal;
    try {
        result = co_await api->redeem(code);
    } catch (const ApiException& e) {
        refusal = e.message();
    } catch (...) {
    }
    if (result) {
        try {
            co_await container->invalidate(meProvider);
        } catch (...) {
            // The summary's own screens show its failure.
        }
    } else if (refusal && *refusal == QStringLiteral("已使用")) {
        // The card may have been used by this account a moment ago.
        (void)container->invalidate(meProvider);
    }
    if (page.stale())
        co_return;
    if (result) {
        m_result = std::move(result);
        m_input.clear();
    } else {
        m_errorText = refusal.value_or(QStringLiteral("兑换失败，请稍后再试"));
    }
    m_busy = false;
    emit changed();
}

} // namespace zm::redeem

#include "moc_redeem_model.cpp"
