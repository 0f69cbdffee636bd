#pragma once
// Whole files as bytes, for the replay tests that write, damage and read
// back replay files.
#include <fstream>
#include <sstream>
#include <string>

namespace recorder_test {

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace recorder_test
