#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/network/http/transport_error.h"
#include "core/storage/session.h"
#include "features/common/data/api_calls.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace zm::connection::test {

// The service's connect endpoints as the connection controller reaches
// them, in place of the API client under the real ConnectionApi. Every call
// is recorded with the session it was made for. Without a script a call gets
// a valid answer for its request (a profile for the node, line or egress id
// it names, an empty object elsewhere); scripts are used one per call of
// their path:
//
//     service.failService(kProfiles, 40301);
//     service.hang(kLease);           // waits until resume(kLease)
class FakeConnectService final : public data::ApiCalls {
public:
    static constexpr char kWgKey[] = "/v1/devices/current/wg-key";
    static constexpr char kProfiles[] = "/v1/connect/profiles";
    static constexpr char kLease[] = "/v1/connect/quentavpn";
    static constexpr char kRelease[] = "/v1/connect/quentavpn/release";
    static constexpr char kEgress[] = "/v1/connect/egress";
    static constexpr char kDiagnostics[] = "/v1/connect/diagnostics";

    struct Call {
        QString method;
        QString path;
        std::optional<Session> session;
        json::Json body;
    };

    explicit FakeConnectService(const Clock& clock);

    void answer(const QString& path, json::Json data);
    void fail(const QString& path, std::exception_ptr error);
    void failService(const QString& path, int code, const QString& message = QStringLiteral("refused"));
    void failTransport(const QString& path, TransportError::Kind kind);
    // The next call waits until resume(path), then answers as unscripted.
    void hang(const QString& path);
    void resume(const QString& path);
    bool hanging(const QString& path) const;
    // The notice of egress answers.
    void setEgressNotice(QString notice) { m_egressNotice = std::move(notice); }

    const std::vector<Call>& calls() const { return m_calls; }
    // The paths called, in order.
    QStringList paths() const;
    int count(const QString& path) const;
    std::vector<Call> callsTo(const QString& path) const;
    void clearCalls() { m_calls.clear(); }

    // data::ApiCalls
    Task<json::Json> call(QString method, QString path, data::CallOptions options) override;
    Task<data::ConditionalData> getIfChanged(QString path, std::optional<QString> etag) override;
    qint64 clockOffset() const override { return 0; }

    // Valid answers.
    json::Json ownNodeAnswer(const QString& nodeId) const;
    json::Json leaseAnswer(const QString& lineId) const;
    json::Json egressAnswer(const QString& egressId) const;

private:
    struct Script {
        std::optional<json::Json> data;
        std::exception_ptr error;
        bool hang = false;
    };
    json::Json defaultAnswer(const QString& path, const json::Json& body) const;
    std::string serviceTime(qint64 seconds) const;

    const Clock& m_clock;
    QMap<QString, std::deque<Script>> m_scripts;
    QMap<QString, Completion<void>> m_hung;
    std::vector<Call> m_calls;
    QString m_egressNotice;
};

} // namespace zm::connection::test
