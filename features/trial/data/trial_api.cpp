/*
 * Sends the trial calls as GET and POST on one path and parses the JSON answers; a claim obtains
 * the installation id first and is sent signed.
 */
#include "features/trial/data/trial_api.h"

#include "features/trial/data/install_id.h"

namespace zm::trial {

Task<TrialStatus> TrialApi::status() {
    const data::CallOptions options;
    const auto api = m_api();
    const json::Json answer = co_await api->call(QStringLiteral("GET"), QStringLiteral("/v1/trial"), options);
    co_return TrialStatus::fromJson(answer);
}

Task<QString> TrialApi::installId() {
    // Held until the await ends, because trialInstallId takes the store by reference.
    const auto ids = m_ids();
    co_return co_await trialInstallId(*ids);
}

Task<TrialGrant> TrialApi::claim() {
    const QString id = co_await installId();
    data::CallOptions options;
    options.json = json::Json{{"install_id", json::toStd(id)}};
    options.sign = true;
    const auto api = m_api();
    const json::Json answer =
        co_await api->call(QStringLiteral("POST"), QStringLiteral("/v1/trial"), options);
    co_return TrialGrant::fromJson(answer);
}

} // namespace zm::trial
