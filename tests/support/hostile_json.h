#pragma once

// JSON texts a hostile peer sends to a reader.

#include <QByteArray>

namespace qv::test {

// {"a":[[[ ... ]]],"b":1} with `levels` nested arrays: at 100,000 levels the 200 KB text overflows
// the stack of any reader that recurses once per level.
inline QByteArray deeplyNestedDocument(int levels = 100000) {
    return "{\"a\":" + QByteArray(levels, '[') + QByteArray(levels, ']') + ",\"b\":1}";
}

}  // namespace qv::test
