// Shared pieces of the state file tests: a temporary working directory, file helpers and
// a way to see the fatal report (which goes to standard output) in a death test.
#pragma once

#include "image/image.h"
#include "link/serial_settings.h"
#include "state/state_format.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_speed.h"
#include "tests/unit/test_globals.h"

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

// Bytes written as hex pairs, blanks between them ignored.
inline Bytes hexBytes(const char *hex) {
    Bytes bytes;
    int value = 0, digits = 0;
    for (const char *c = hex; *c; c++) {
        if (*c == ' ') continue;
        value = value * 16 + (*c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10);
        if (++digits == 2) {
            bytes.push_back(static_cast<uint8_t>(value));
            value = digits = 0;
        }
    }
    return bytes;
}

// Files as kq57 writes them, byte for byte: the scrambled image, its checksum, the settings.
// The built-in default image with the default settings (what "kq57-state init" writes):
const char *const kDefaultFileHex = "FA 01 FA 29 8F 84 BE 2B EB 32 53 23 CD 33 FB 52 "
                                    "88 C5 F1 79 31 94 CA 0E E9 B1 E8 83 6E 61 C8 59 "
                                    "90 2F 72 D7 BB E9 27 F8 FA 42 96 78 80 15 28 82 "
                                    "09 7B 54 A4 EE 0B CD D5 F0 05 7D 45 2C CF 3F 6B "
                                    "E0 BB 5C 73 65 0B D5 4C FB E3 E4 CE 13 14 8D 72 "
                                    "33 16 A1 CB FC 95 36 F6 BD BE 0A 28 85 ED 2B 13 "
                                    "47 ED 31 46 DF 2A F2 BF 8D 87 6A 23 FA BB E7 DB "
                                    "2F F8 0A 40 85 51 56 52 7A 4E C0 62 24 FC 20 D7 "
                                    "B1 1B "
                                    "01 00 00 00 02 00 08 00 B0 04 BB 04";
// The image of fillPattern (byte i = i * 37 + 11) with the default settings:
const char *const kPatternFileHex = "AB 9B 93 90 30 60 77 05 90 2F 62 CD 45 FF CA 44 "
                                    "F3 65 03 F6 92 C3 BC 1D 2F 39 71 3E 59 08 FA 9A "
                                    "3A DC C2 AA 85 AE EB 3E A8 99 CE 53 66 88 88 45 "
                                    "F2 5B 99 46 E9 37 9C A3 D3 4D BB 1A 09 90 4B 25 "
                                    "F7 CB 7C C9 BA 3F FC 02 88 7B 59 2C 16 30 DF 04 "
                                    "58 D0 5A C4 F5 D2 C8 62 7C 57 4C 4B E7 A6 B8 E1 "
                                    "E3 B6 04 1C 99 BE 0F 60 A9 8A 05 97 A2 74 16 CD "
                                    "4E 5B 8F EA 4A A5 4F 6C 19 C6 6D B0 D3 E0 61 B1 "
                                    "40 3F "
                                    "01 00 00 00 02 00 08 00 B0 04 BB 04";
// The settings section of the defaults with COM2 (sum 0x04BC).
const char *const kCom2SettingsHex = "02 00 00 00 02 00 08 00 B0 04 BC 04";

// file with its settings section (bytes 130..141) replaced.
inline Bytes withSettings(Bytes file, const char *settingsHex) {
    Bytes settings = hexBytes(settingsHex);
    file.resize(130);
    file.insert(file.end(), settings.begin(), settings.end());
    return file;
}

inline void fillPattern(uint8_t *image) {
    for (int i = 0; i < kImageSize; i++) image[i] = static_cast<uint8_t>(i * 37 + 11);
}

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
        resetGlobals();
        serialSettings = kTestSerialSettings; // as loaded from the file below
        writeFile(kStateFileName, encodeFile(DefaultImage, kTestSerialSettings));
    }
    void TearDown() override { resetGlobals(); }
    TempWorkDir work_{"kq57-state-test"};
    const std::string &dir_ = work_.path();
};

} // namespace statetest
