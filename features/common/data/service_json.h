#pragma once

#include "core/json/json.h"
#include "features/common/data/decimal_text.h"

#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <optional>
#include <string_view>

namespace zm::data {

using json::Json;
using json::ObjectReader;

// Bounds of service texts: identifiers, short names, longer prose.
inline constexpr int kMaxIdLength = 128;
inline constexpr int kMaxNameLength = 256;
inline constexpr int kMaxProseLength = 8192;

// The object holds only these keys and every required one. The data object of
// an answer may also carry "server_time", which the API client reads to align
// its clock; `answer` admits it.
enum class Scope { item, answer };
void requireKeys(const ObjectReader& r, std::initializer_list<std::string_view> required,
                 std::initializer_list<std::string_view> optional, Scope scope = Scope::item);

// True only for the JSON value true; any other value or none is false.
bool trueOnly(const ObjectReader& r, std::string_view key);

// A required date-time text that parses.
QDateTime dateTime(const ObjectReader& r, std::string_view key);
// Missing or null gives nullopt; otherwise as dateTime.
std::optional<QDateTime> optionalDateTime(const ObjectReader& r, std::string_view key);
// Missing, null or a text that is no date-time gives nullopt; a value of
// another kind than text fails.
std::optional<QDateTime> lenientDateTime(const ObjectReader& r, std::string_view key);

// A required amount text (see isDecimalText).
QString decimal(const ObjectReader& r, std::string_view key, Sign sign = Sign::unsigned_);
std::optional<QString> optionalDecimal(const ObjectReader& r, std::string_view key,
                                       Sign sign = Sign::unsigned_);

// Missing or null gives the fallback; another kind than integer fails.
qint64 integerOr(const ObjectReader& r, std::string_view key, qint64 fallback, qint64 min = 0,
                 qint64 max = std::numeric_limits<qint64>::max());

} // namespace zm::data
