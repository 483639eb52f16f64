#include "core/network/api/api_exception.h"

namespace zm {

ApiException::ApiException(int code, const QString& message, std::optional<json::Json> details,
                           std::optional<QString> requestId)
    : Error(message)
    , m_code(code)
    , m_details(std::move(details))
    , m_requestId(std::move(requestId)) {}

QString ApiException::textForm() const {
    return QStringLiteral("ApiException(%1, %2, request_id=%3)")
        .arg(m_code)
        .arg(message(), m_requestId.value_or(QStringLiteral("null")));
}

} // namespace zm
