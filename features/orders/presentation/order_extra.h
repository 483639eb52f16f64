#pragma once

#include "core/json/json.h"

#include <QVariant>

#include <optional>

namespace zm::orders {

// A raw order object as a navigation's extra value (a map), and back; none
// for anything that is not an object.
QVariant orderExtra(const json::Json& order);
std::optional<json::Json> orderFromExtra(const QVariant& extra);

} // namespace zm::orders
