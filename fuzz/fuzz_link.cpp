// The link commands and image transfers against a pager the fuzzer bends (fuzz_line.cpp).
// Input byte 0 chooses the run, the rest steers the line:
//   bit 0  COM2 instead of COM1
//   bit 1  the pager holds another password (the opening is refused)
//   bit 2  the pager's password reply is 00 00 (no version check)
//   bit 3  the pager reports an unsupported version
//   bits 4..5  0 read, 1 write, 2 read then write, 3 write then read (each its own session)
// What must hold: openSession and readImage leave the image alone; readImage never sets a
// bit of its destination outside the WireMask; writeAndVerify changes the image only in the
// bits outside the WireMask of words 34, 40, 41 and 55; results stay in their ranges; every
// status text is 1..78 characters and shows on row 22 as given; each run ends in bounded
// virtual time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/screen.h"
#include "fuzz/fuzz_line.h"
#include "image/image.h"
#include "link/protocol.h"
#include "link/serial_settings.h"
#include "link/transfer.h"
#include "link/uart.h"
#include "peer/pager_model.h"
#include "platform/console.h"
#include "platform/sim/sim_control.h"

namespace {

constexpr uint64_t kRunLimitMicros = 900ULL * 1000000ULL; // far beyond the slowest run

// KQ57_FUZZ_VERBOSE=1 tells what each run did and traces the line, for reading a reproducer.
bool verbose = false;

void note(const char *what, int result) {
    if (verbose)
        fprintf(stderr, "fuzz_link: %s -> %d at %.3f s\n", what, result,
                static_cast<double>(simNowMicros()) / 1e6);
}

void fail(const char *what) {
    fprintf(stderr, "fuzz_link: %s\n", what);
    abort();
}

// The bits writeAndVerify may change: the pager's own bits of the partly masked words.
bool mayChangeOnWrite(int byte, uint8_t *bits) {
    int word = byte / 2;
    if (word != 34 && word != 40 && word != 41 && word != 55) return false;
    *bits = static_cast<uint8_t>(~WireMask[byte]);
    return true;
}

void checkReadBufferMasked(const uint8_t *buffer) {
    for (int i = 0; i < kImageSize; i++)
        if (buffer[i] & ~WireMask[i]) fail("readImage set a destination bit outside the WireMask");
}

void runRead() {
    uint8_t before[kImageSize];
    memcpy(before, pagerImage, kImageSize);
    showStatus(kAttrStatus, "  Reading from Pager ...  ");
    int16_t r = readImage(ReadBuffer);
    note("readImage", r);
    if (r != kTransferOk && r != kTransferFailed)
        fail("readImage returned a value other than 0 or -1");
    checkReadBufferMasked(ReadBuffer);
    if (memcmp(before, pagerImage, kImageSize) != 0) fail("readImage changed the image");
    if (r == kTransferOk) endSession();
}

void runWrite() {
    uint8_t before[kImageSize];
    memcpy(before, pagerImage, kImageSize);
    showStatus(kAttrStatus, "   Writing to Pager  ...  ");
    int r = writeAndVerify();
    note("writeAndVerify", r);
    if (r != kWriteNotVerified && r != kWriteVerified)
        fail("writeAndVerify returned a value other than 0 or 1");
    checkReadBufferMasked(ReadBuffer);
    for (int i = 0; i < kImageSize; i++) {
        uint8_t allowed = 0;
        mayChangeOnWrite(i, &allowed);
        if ((before[i] ^ pagerImage[i]) & ~allowed) {
            fprintf(stderr, "fuzz_link: writeAndVerify changed image byte %d: %02X -> %02X\n", i,
                    before[i], pagerImage[i]);
            abort();
        }
    }
}

// One session: open, transfer. Returns after the transfer or the failed opening.
void runSession(bool write) {
    uint8_t before[kImageSize];
    memcpy(before, pagerImage, kImageSize);
    int16_t r = openSession();
    note("openSession", r);
    if (r != kSessionOpen && r != kSessionNoLink && r != kSessionPasswordRejected &&
        r != kSessionBadVersion)
        fail("openSession returned an unknown result");
    if (memcmp(before, pagerImage, kImageSize) != 0) fail("openSession changed the image");
    if (r != kSessionOpen) return;
    if (write)
        runWrite();
    else
        runRead();
}

} // namespace

// Every status text goes through here (the linker wraps showStatus), so each one is checked
// on the screen as it is shown.
extern "C" void __real__Z10showStatushPKc(uint8_t attr, const char *text);
extern "C" void __wrap__Z10showStatushPKc(uint8_t attr, const char *text) {
    size_t length = strlen(text);
    if (length < 1 || length > 78) {
        fprintf(stderr, "fuzz_link: status text of %zu characters: \"%s\"\n", length, text);
        abort();
    }
    __real__Z10showStatushPKc(attr, text);
    int first = (kScreenColumns - static_cast<int>(length)) / 2;
    for (int col = 1; col <= kScreenColumns; col++) {
        ScreenCell cell = conCell(col, kStatusRow);
        bool inText = col >= first && col < first + static_cast<int>(length);
        uint8_t code = inText ? static_cast<uint8_t>(text[col - first]) : ' ';
        if (cell.code != code || (inText && cell.attr != attr))
            fail("row 22 does not show the status text as given");
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *v = getenv("KQ57_FUZZ_VERBOSE");
    verbose = v && *v && *v != '0';
    fuzzLineSetTrace(verbose);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    simReset();
    uint8_t options = size > 0 ? data[0] : 0;
    fuzzLineFeed(size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    fuzzLineSetTimeLimit(simNowMicros() + kRunLimitMicros);

    resetImageToDefault();
    memset(ReadBuffer, 0, sizeof ReadBuffer);
    serialSettings = kDefaultSerialSettings;
    if (options & 1) serialSettings.port = 2;
    byteTimeCount = 0;
    PagerModel *pager = fuzzLinePager();
    if (options & 2) pager->password[0] ^= 0x11;
    if (options & 4) pager->reply[0] = pager->reply[1] = 0x00;
    if (options & 8) pager->memory[47] = 0x3235;
    drawMainScreen();

    switch ((options >> 4) & 3) {
    case 0: runSession(false); break;
    case 1: runSession(true); break;
    case 2:
        runSession(false);
        runSession(true);
        break;
    default:
        runSession(true);
        runSession(false);
        break;
    }
    return 0;
}
