// Shared pieces of the state file tests: a temporary working directory, file helpers and
// a way to see the fatal report (which goes to standard output) in a death test.
#pragma once

#include "image/image.h"
#include "link/serial_settings.h"
#include "state/state_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace statetest {

using Bytes = std::vector<uint8_t>;

inline Bytes encodeFile(const uint8_t *image, const SerialSettings &s) {
    Bytes file(kStateFileSize);
    encodeStateFile(image, s, file.data());
    return file;
}

inline void writeFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in a directory, without "." and "..", sorted.
inline std::vector<std::string> listDirectory(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// text as a regular expression that matches it literally.
inline std::string literalPattern(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        if (strchr(".[]()*+?{}|^$\\", c) != nullptr) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The regular expression a fatal report with this message and code must match; with
// advice, the line that follows them too.
inline std::string reportPattern(const char *message, int code, const std::string &advice = "") {
    std::string pattern =
        "\n" + literalPattern(message) + " \nError code: " + std::to_string(code) + "\n";
    if (!advice.empty()) pattern += literalPattern(advice) + "\n";
    return pattern;
}

// Death tests match standard error; the report goes to standard output.
inline void reportToStderr() {
    dup2(2, 1);
}

// Program-start state in a fresh temporary working directory holding a valid state file.
class StateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kq57-state-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        resetImageToDefault();
        serialSettings = kDefaultSerialSettings;
        writeFile(kStateFileName, encodeFile(DefaultImage, kDefaultSerialSettings));
    }
    void TearDown() override {
        if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot leave " << dir_;
        std::string command = "chmod -R u+rwx '" + dir_ + "' && rm -rf '" + dir_ + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir_;
        resetImageToDefault();
        serialSettings = kDefaultSerialSettings;
    }
    std::string dir_;
    std::string oldCwd_;
};

} // namespace statetest
