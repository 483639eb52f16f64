#pragma once

#include "core/json/json.h"

#include <QString>

namespace zm::auth {

// The title of a device object of the service: its own name, else its model,
// else its platform (a name or model that only repeats the platform is not
// shown), else "设备 " and its id.
QString deviceTitle(const json::Json& device);

// The text of one member: a string as it is, a missing or null value as "",
// any other value in its JSON form.
QString memberText(const json::Json& object, std::string_view key);

} // namespace zm::auth
