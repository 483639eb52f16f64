#pragma once

#include <QString>

#include <optional>

namespace zm::auth {

// Local check of a TRC20 (TRON mainnet, Base58Check) address. The text is
// trimmed first; returns the message of the first rule it breaks, or nothing.
std::optional<QString> addressProblem(const QString& address);

// Local check of a new password and its repetition; lengths in UTF-16 code
// units, nothing trimmed. Returns the message of the first rule broken.
std::optional<QString> passwordProblem(const QString& password, const QString& repetition);

} // namespace zm::auth
