#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <limits>
#include <optional>
#include <string_view>

namespace zm::data {

using json::Json;
using json::ObjectReader;

// Service readers check the members their answer's rules name, for the kinds
// and forms those rules state, and nothing else: members nobody names are
// ignored, so the service may add fields.

// True only for the JSON value true; any other value or none is false.
bool trueOnly(const ObjectReader& r, std::string_view key);

// A required date-time text that parses.
QDateTime dateTime(const ObjectReader& r, std::string_view key);
// Missing or null gives nullopt; otherwise as dateTime.
std::optional<QDateTime> optionalDateTime(const ObjectReader& r, std::string_view key);
// Missing, null or a text that is no date-time gives nullopt; a value of
// another kind than text fails.
std::optional<QDateTime> lenientDateTime(const ObjectReader& r, std::string_view key);

// Missing or null gives the fallback; another kind than integer fails.
qint64 integerOr(const ObjectReader& r, std::string_view key, qint64 fallback);

} // namespace zm::data
