/*
 * Builds byte arrays from integer lists, keeping the low eight bits of each.
 */
#pragma once

#include <QByteArray>

#include <initializer_list>

namespace qv::test {

inline QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out += static_cast<char>(static_cast<unsigned char>(v));
    return out;
}

}  // namespace qv::test
