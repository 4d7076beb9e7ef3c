// Test helper: a byte string written as a list of byte values, as the hand-worked frames are.
#pragma once

#include <initializer_list>
#include <string>

inline std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}
