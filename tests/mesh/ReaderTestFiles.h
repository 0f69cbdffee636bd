#pragma once
// Scratch files for the reader tests: each test writes its inputs into a
// directory of its own, so tests can run in parallel processes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace readers_test {

// A fresh directory for the running test, ending in '/'.
inline std::string scratchDirectory() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string dir = ::testing::TempDir() + "quorvel_readers_" + std::to_string(getpid()) + "_" + name + "/";
    mkdir(dir.c_str(), 0700);
    return dir;
}

inline std::string writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs f and returns what it printed on standard output.
template <class F>
std::string captureOutput(F f) {
    fflush(stdout);
    ::testing::internal::CaptureStdout();
    f();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace readers_test
