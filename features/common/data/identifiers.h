#pragma once

#include <QString>

namespace zm::data {

// 8-4-4-4-12 hexadecimal digits, either case.
bool isCanonicalUuid(const QString& text);

// The text as one percent-encoded path segment: every byte outside the
// unreserved set is escaped, so "/", "?", "#" and "%" cannot change which
// endpoint a request reaches. Throws std::invalid_argument naming `what` for
// an empty text and for "." or "..", which a server would resolve as steps.
QString pathSegment(const QString& text, const char* what);

} // namespace zm::data
