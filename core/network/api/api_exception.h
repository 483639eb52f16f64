#pragma once

#include "core/errors/errors.h"
#include "core/json/json.h"

#include <optional>

namespace zm {

// An error answer of the service, or one the API client raises itself in the
// service's terms (40101 when no or another login is stored). Its message is
// never empty: an absent, empty or blank one reads "请求失败", and
// hasMessage() says whether the service gave one of its own.
class ApiException : public Error {
public:
    ApiException(int code, const QString& message, std::optional<json::Json> details = std::nullopt,
                 std::optional<QString> requestId = std::nullopt);

    // The service's five-digit code, or HTTP status × 100 + 1 when it gave none.
    int code() const noexcept { return m_code; }
    bool hasMessage() const noexcept { return m_hasMessage; }
    const std::optional<json::Json>& details() const noexcept { return m_details; }
    const std::optional<QString>& requestId() const noexcept { return m_requestId; }

    QString typeName() const override { return QStringLiteral("ApiException"); }
    // "ApiException(<code>, <message>, request_id=<request id or null>)".
    QString textForm() const override;

private:
    int m_code;
    bool m_hasMessage;
    std::optional<json::Json> m_details;
    std::optional<QString> m_requestId;
};

} // namespace zm
