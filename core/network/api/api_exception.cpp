#include "core/network/api/api_exception.h"

namespace zm {
namespace {

// An empty or blank message says nothing: the user sees the generic text.
QString userMessage(const QString& message) {
    return message.trimmed().isEmpty() ? QStringLiteral("请求失败") : message;
}

} // namespace

ApiException::ApiException(int code, const QString& message, std::optional<json::Json> details,
                           std::optional<QString> requestId)
    : Error(userMessage(message))
    , m_code(code)
    , m_hasMessage(!message.trimmed().isEmpty())
    , m_details(std::move(details))
    , m_requestId(std::move(requestId)) {}

QString ApiException::textForm() const {
    return QStringLiteral("ApiException(%1, %2, request_id=%3)")
        .arg(m_code)
        .arg(message(), m_requestId.value_or(QStringLiteral("null")));
}

} // namespace zm
