#pragma once

#include <QString>

namespace zm::connection {

// Line ids as this device keeps them: 1 to 40 ASCII letters, digits, "_" and
// "-". Every catalogue id fits, so anything else in a stored document is
// damage, not a line.
bool isStorableLineId(const QString& id);

} // namespace zm::connection
