#pragma once
// Builds expected protobuf wire bytes from a list of byte values, embedded zeros included.
#include <initializer_list>
#include <string>

namespace zerlin::test {

inline std::string Bytes(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

}  // namespace zerlin::test
