#pragma once

#include <QString>

namespace zm::session {

// Why the service refuses the account a connection: the entitlement's
// "blocked_reason", read once where the summary is read. A text of no known
// reason is `other` and keeps the service's text.
class BlockedReason {
public:
    enum class Code { noPlan, expired, quotaExhausted, suspended, other };
    using enum Code;

    // A known reason with its text; `other` without one. Not explicit: a
    // code stands for its reason wherever one is taken.
    BlockedReason(Code code);
    // Exact texts only: another case or surrounding blanks is `other`.
    static BlockedReason fromText(QString text);

    Code code() const noexcept { return m_code; }
    // The text as the service gave it.
    const QString& text() const noexcept { return m_text; }

    bool operator==(const BlockedReason&) const = default;
    bool operator==(Code code) const noexcept { return m_code == code; }

private:
    BlockedReason(Code code, QString text)
        : m_code(code)
        , m_text(std::move(text)) {}

    Code m_code;
    QString m_text;
};

} // namespace zm::session
