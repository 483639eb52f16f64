#pragma once

#include <QString>

namespace zm::data {

// A plain decimal number: one or more digits, optionally a point and one or
// more digits. Money amounts stay texts end to end; they are never turned
// into floating point.
bool isDecimalText(const QString& text);

} // namespace zm::data
