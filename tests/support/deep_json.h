#pragma once

#include <QByteArray>

namespace zm::test {

// {"a":[[…]],"b":1} with `levels` nested arrays under "a": a deep value
// followed by another member, the shape that costs a parser most.
inline QByteArray deepJson(int levels) {
    return "{\"a\":" + QByteArray(levels, '[') + QByteArray(levels, ']') + ",\"b\":1}";
}

} // namespace zm::test
