#pragma once

#include <QString>

#include <optional>

namespace zm::invite {

// The shared invitation text: this prefix followed by the code.
inline constexpr auto kInviteSharePrefix = "ZomelVPN邀请码 ";

// The six-character code in a typed or pasted invitation text, which may
// carry the product prefixes of a shared invitation; none when there is no
// valid code.
std::optional<QString> parseInviteCode(const QString& text);

} // namespace zm::invite
