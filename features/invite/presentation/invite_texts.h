#pragma once

#include "core/json/json.h"

#include <QString>

namespace zm::invite {

// What a refused bind tells the user, by the service's code.
QString inviteBindErrorText(int code);
// Whether a refusal means the account's invitation state changed, so the
// screen reloads it.
bool inviteBindErrorReloads(int code);

struct BindingCardText {
    QString title;
    QString body;
};
// The binding card's title and body for the account's bind status.
BindingCardText inviteBindingCardText(const QString& bindStatus, bool acceptsBinding);

// One counter of the invitation statistics; 0 unless it is a JSON integer.
qint64 inviteStatValue(const json::Json& stats, const char* key);

} // namespace zm::invite
