#pragma once

#include <QString>

namespace zm {

// A random version-4 UUID text (lower case, no braces), from the system's
// secure random source. Used for device uids and idempotency keys.
QString newUuidV4();

} // namespace zm
