#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace zm {

// The signed-in session. Immutable.
struct Session {
    QString accountNo;
    QString deviceId;
    QString accessToken;
    QString refreshToken;
    QString inviteCode; // empty when the service gave none

    json::Json toJson() const;
    // Throws FormatError when one of the four required texts is missing or not
    // a text, or when "invite_code" is neither missing, null nor a text.
    static Session fromJson(const json::Json& value);

    // The same session with new tokens; nullopt keeps a token.
    Session copyWith(std::optional<QString> accessToken, std::optional<QString> refreshToken) const;

    bool operator==(const Session&) const = default;
};

// Two sessions belong to the same login when account number and device id are
// equal; tokens and invitation code do not count. No session is the same login
// as anything.
bool sameLogin(const std::optional<Session>& a, const std::optional<Session>& b);

} // namespace zm
