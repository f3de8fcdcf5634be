// Shared set-up for the tests of the main screen, the editor loop and the pager commands.
#pragma once

#include "app/screen.h"
#include "image/editor_state.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "link/transfer.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/pc.h"
#include "platform/sim/sim_control.h"
#include "state/state_format.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_speed.h"
#include "tests/unit/test_globals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace apptest {

// Program-start conditions on the simulated platform, with the line at the tests' own speed
// (the speed of a StateDirectory's file).
inline void resetProgram() {
    resetGlobals();
    serialSettings.baud = kTestBaud;
}

// A temporary working directory holding a valid state file with the given contents; the
// test runs inside it and leaves it again when the object goes.
class StateDirectory {
  public:
    explicit StateDirectory(const uint8_t *image = DefaultImage,
                            const SerialSettings &settings = kTestSerialSettings) {
        writeFile(image, settings);
    }
    void writeFile(const uint8_t *image, const SerialSettings &settings) {
        uint8_t bytes[kStateFileSize];
        encodeStateFile(image, settings, bytes);
        std::ofstream out(kStateFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes), sizeof bytes);
    }
    std::string readFile() const {
        std::ifstream in(kStateFileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    TempWorkDir dir_{"kq57-app-test"};
};

// The glyphs of one screen row, columns first..last.
inline std::u32string rowText(int row, int first = 1, int last = kScreenColumns) {
    std::u32string text;
    for (int col = first; col <= last; col++) text += kCp437ToUnicode[conCell(col, row).code];
    return text;
}

inline std::string rowTextUtf8(int row, int first = 1, int last = kScreenColumns) {
    std::string text;
    for (int col = first; col <= last; col++) {
        char buf[4];
        int n = cp437ToUtf8(conCell(col, row).code, buf);
        text.append(buf, n);
    }
    return text;
}

inline std::string fieldText(int field, int width) {
    const FieldDescriptor &f = FieldTable[field];
    return rowTextUtf8(f.row, f.valueColumn, f.valueColumn + width - 1);
}

inline uint8_t fieldAttr(int field) {
    return conCell(FieldTable[field].valueColumn, FieldTable[field].row).attr;
}

// An extended key that no row of the form's key table names: it does nothing, so the tests
// press it to let the loop run an idle pass (FormKeys.TheKeyThatDoesNothingHasNoRow).
constexpr int kScanNoAction = kScanF4;

inline void pushExtended(int scan) {
    simPushExtendedKey(scan);
}

} // namespace apptest
