#pragma once
// Scratch files for the reader tests: each test writes its inputs into a
// directory of its own, so tests can run in parallel processes.
#include <LinearMath/btAlignedObjectArray.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace readers_test {

// The scratch directories made by this process, removed when it ends so that
// runs leave nothing behind in the temporary folder.
struct ScratchDirectories {
    std::vector<std::string> made;
    ~ScratchDirectories() {
        std::error_code ignored;
        for (const std::string& dir : made) std::filesystem::remove_all(dir, ignored);
    }
};
inline ScratchDirectories scratchDirectories;

// A fresh directory for the running test, ending in '/'.
inline std::string scratchDirectory() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string dir = ::testing::TempDir() + "quorvel_readers_" + std::to_string(getpid()) + "_" + name + "/";
    if (mkdir(dir.c_str(), 0700) == 0) scratchDirectories.made.push_back(dir);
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

// Writes text to fileName in the test's scratch directory and returns what
// load(path of that file) returns; output receives what the load printed,
// path the file's path.
template <class Load>
bool loadScratchFile(const std::string& fileName, const std::string& text, Load load, std::string* output = nullptr,
                     std::string* path = nullptr) {
    const std::string file = writeFile(scratchDirectory() + fileName, text);
    if (path) *path = file;
    bool ok = false;
    const std::string printed = captureOutput([&] { ok = load(file.c_str()); });
    if (output) *output = printed;
    return ok;
}

inline std::vector<int> toVector(const btAlignedObjectArray<int>& a) {
    std::vector<int> v;
    for (int i = 0; i < a.size(); ++i) v.push_back(a[i]);
    return v;
}

}  // namespace readers_test
