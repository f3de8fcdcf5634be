// Shared set-up for the link tests on the simulated platform: program-start conditions, the
// bytes on the line, and a recorder of what the status line showed while a command ran.
#pragma once

#include "app/screen.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "link/transfer.h"
#include "link/uart.h"
#include "peer/pager_model.h"
#include "peer/pager_peer.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/port.h"
#include "platform/sim/sim_control.h"
#include "tests/support/test_speed.h"
#include "tests/unit/test_globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace linktest {

constexpr uint64_t kTickMicros = 54925; // 65536 / 1193180 s, rounded down

// Program start, with the line at the tests' own speed.
inline void resetLink() {
    resetGlobals();
    serialSettings.baud = kTestBaud;
}

inline std::vector<SimLineByte> lineLog(int port = 1) {
    const SimLineByte *bytes;
    int n = simLineLog(port, &bytes);
    return std::vector<SimLineByte>(bytes, bytes + n);
}

// The PC's bytes on the line from index `from` of the log on.
inline std::vector<uint8_t> sentBytes(size_t from = 0, int port = 1) {
    std::vector<uint8_t> out;
    std::vector<SimLineByte> log = lineLog(port);
    for (size_t i = from; i < log.size(); i++)
        if (log[i].toPager) out.push_back(log[i].byte);
    return out;
}

inline std::vector<uint8_t> receivedBytes(size_t from = 0, int port = 1) {
    std::vector<uint8_t> out;
    std::vector<SimLineByte> log = lineLog(port);
    for (size_t i = from; i < log.size(); i++)
        if (!log[i].toPager) out.push_back(log[i].byte);
    return out;
}

// When each of the PC's bytes went onto the line, from index `from` of the log on.
inline std::vector<uint64_t> sentTimes(size_t from = 0, int port = 1) {
    std::vector<uint64_t> out;
    std::vector<SimLineByte> log = lineLog(port);
    for (size_t i = from; i < log.size(); i++)
        if (log[i].toPager) out.push_back(log[i].micros);
    return out;
}

inline size_t logSize(int port = 1) {
    return lineLog(port).size();
}

inline std::string rowText(int row, int first = 1, int last = kScreenColumns) {
    std::string text;
    for (int col = first; col <= last; col++) text += static_cast<char>(conCell(col, row).code);
    return text;
}

inline std::string trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Puts a marker on the status line, so that a test can tell whether something cleared it.
inline void markStatusLine() {
    showStatus(kAttrStatus, "MARK");
}
inline bool statusLineCleared() {
    for (int col = 1; col <= kScreenColumns; col++) {
        ScreenCell c = conCell(col, kStatusRow);
        if (c.code != ' ' || c.attr != kAttrFrame) return false;
    }
    return true;
}

// Every distinct content of the status line seen at a port access, in order.
struct StatusRecorder {
    std::vector<std::string> texts;
    static void observe(void *self) {
        StatusRecorder *r = static_cast<StatusRecorder *>(self);
        std::string now = rowText(kStatusRow);
        if (r->texts.empty() || r->texts.back() != now) r->texts.push_back(now);
    }
    void start() { simSetPortObserver(observe, this); }
    void stop() { simSetPortObserver(nullptr, nullptr); }
    // The progress values (columns 48..51) shown under the given message.
    std::vector<int> progress(const char *message) const {
        std::vector<int> values;
        std::string head(message, 21); // the message up to its three dots
        for (const std::string &t : texts) {
            if (t.compare(26, 21, head) != 0) continue;
            std::string cell = t.substr(47, 4);
            if (cell[3] != '%') continue;
            int v = std::stoi(cell.substr(0, 3));
            if (values.empty() || values.back() != v) values.push_back(v);
        }
        return values;
    }
    bool saw(const std::string &message) const {
        for (const std::string &t : texts)
            if (trimmed(t) == trimmed(message)) return true;
        return false;
    }
};

// Lets the echo of the set-up's calibration byte arrive, so that it is not taken for the
// echo of the next byte sent.
inline void settleLine() {
    simAdvanceMicros(20000);
    portIn(0x3FD);
}

// Moves virtual time to the start of the next clock tick.
inline void alignToTick() {
    simAdvanceMicros(clockMicrosToNextTick());
}

} // namespace linktest
