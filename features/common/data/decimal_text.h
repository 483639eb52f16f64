#pragma once

#include <QString>

namespace zm::data {

enum class Sign { unsigned_, signed_ };

// A money amount of the service as it travels: digits, optionally a point and
// digits, and with Sign::signed_ an optional leading "+" or "-". Amounts stay texts
// end to end; they are never turned into floating point.
bool isDecimalText(const QString& text, Sign sign = Sign::unsigned_);

} // namespace zm::data
