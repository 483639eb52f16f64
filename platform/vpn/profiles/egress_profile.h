#pragma once

#include "core/async/clock.h"
#include "core/json/json.h"
#include "platform/vpn/contract/connect_profile.h"

#include <QDateTime>
#include <QString>

namespace zm::vpn {

// What the service issued for one egress line: the Xray server configuration
// and a notice, valid for a bounded time.
class EgressProfile final : public ConnectProfile {
public:
    static constexpr qsizetype kMaxConfigLength = 262'144;

    EgressProfile(QString egressId, QString protocol, QString configJson, QDateTime expiresAt,
                  QString notice);

    // The answer's "config" encoded again as compact JSON, members in the
    // order received.
    const QString& configJson() const { return m_configJson; }
    // On the local clock.
    const QDateTime& expiresAt() const { return m_expiresAt; }
    const QString& notice() const { return m_notice; }

    // The answer of "/v1/connect/egress". `clockOffset` is the API client's
    // whole seconds of service time minus local time. Throws
    // FormatError("出口连接资料无效") on any refusal.
    static EgressProfile parseResponse(const json::Json& data, qint64 clockOffset, const QString& egressId,
                                       const QString& identity, const Clock& clock);

private:
    QString m_configJson;
    QDateTime m_expiresAt;
    QString m_notice;
};

// "e" and 1 to 19 digits without a leading zero.
bool validEgressId(const QString& value);
// The display label of a protocol code; an unknown code is shown as it is.
QString egressProtocolLabel(const QString& code);

} // namespace zm::vpn
