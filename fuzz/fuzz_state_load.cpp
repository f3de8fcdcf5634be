// The state-file loader on arbitrary file contents. The bytes are written as kq57.ovl in a
// private temporary directory and read back by readStateFile, the check that loadState runs
// before its fatal end. What must hold: the result is 0, 503 or 505 exactly as the two
// checksums and the settings' usability say; an accepted file changes the default image only
// under the UserMask and yields usable settings; a refused file changes nothing.
//
// An input longer than the file format may carry one extra byte behind it that asks for the
// checksums to be made right first (bit 0 image, bit 1 settings), so that the fuzzer reaches
// the merge and the settings checks without having to find two 16-bit sums by itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "image/image.h"
#include "link/serial_settings.h"
#include "state/state_file.h"
#include "state/state_format.h"

namespace {

char stateDir[4000];
char statePath[4096];

void fail(const char *what) {
    fprintf(stderr, "fuzz_state_load: %s\n", what);
    abort();
}

// At the end of the run, so that no replay or fuzzing run leaves its directory behind.
void removeStateDirectory() {
    unlink(statePath);
    rmdir(stateDir);
}

void makeStateDirectory() {
    const char *base = getenv("TMPDIR");
    snprintf(stateDir, sizeof stateDir, "%s/kq57-fuzz-state-XXXXXX", base && *base ? base : "/tmp");
    if (!mkdtemp(stateDir)) fail("cannot create the temporary directory");
    snprintf(statePath, sizeof statePath, "%s/%s", stateDir, kStateFileName);
    atexit(removeStateDirectory);
}

void writeStateFile(const uint8_t *bytes, size_t size) {
    int fd = open(statePath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) fail("cannot write the state file");
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n <= 0) fail("cannot write the state file");
        done += static_cast<size_t>(n);
    }
    close(fd);
}

uint16_t le16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void putLe16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The file as the loader must see it: padded with zeros to the format's length.
struct Expected {
    uint8_t plain[kImageSize];
    bool imageSumOk;
    bool settingsSumOk;
    SerialSettings settings;
};

void expectFrom(const uint8_t *file, Expected *e) {
    uint16_t sum = 0;
    for (int i = 0; i < kImageSize; i++) {
        e->plain[i] = static_cast<uint8_t>(file[i] ^ kScrambleKey[i] ^ kScrambleConstant);
        sum = static_cast<uint16_t>(sum + e->plain[i]);
    }
    e->imageSumOk = sum == le16(file + kImageSize);
    const uint8_t *s = file + kSettingsSectionOffset;
    uint16_t settingsSum = 0;
    for (int i = 0; i < 5; i++) settingsSum = static_cast<uint16_t>(settingsSum + le16(s + 2 * i));
    e->settingsSumOk = settingsSum == le16(s + 10);
    e->settings =
        SerialSettings{static_cast<int16_t>(le16(s + 0)), static_cast<int16_t>(le16(s + 2)),
                       static_cast<int16_t>(le16(s + 4)), static_cast<int16_t>(le16(s + 6)),
                       static_cast<int16_t>(le16(s + 8))};
}

// What the UART can be programmed with: a port that exists, 5..8 data bits and a divisor
// 115200 / baud in 1..65535. Any parity code and stop-bit count: the line control register
// takes only their low bits.
bool usable(const SerialSettings &s) {
    if (s.port != 1 && s.port != 2) return false;
    if (s.dataBits < 5 || s.dataBits > 8) return false;
    return s.baud >= 2;
}

bool sameSettings(const SerialSettings &a, const SerialSettings &b) {
    return a.port == b.port && a.parity == b.parity && a.stopBits == b.stopBits &&
           a.dataBits == b.dataBits && a.baud == b.baud;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    makeStateDirectory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static uint8_t bytes[1 << 16];
    if (size > sizeof bytes) return 0;
    memcpy(bytes, data, size);
    if (size > static_cast<size_t>(kStateFileSize)) {
        uint8_t fix = bytes[kStateFileSize];
        if (fix & 1) {
            uint16_t sum = 0;
            for (int i = 0; i < kImageSize; i++)
                sum = static_cast<uint16_t>(sum + (bytes[i] ^ kScrambleKey[i] ^ kScrambleConstant));
            putLe16(bytes + kImageSize, sum);
        }
        if (fix & 2) {
            uint8_t *s = bytes + kSettingsSectionOffset;
            uint16_t sum = 0;
            for (int i = 0; i < 5; i++) sum = static_cast<uint16_t>(sum + le16(s + 2 * i));
            putLe16(s + 10, sum);
        }
    }
    writeStateFile(bytes, size);

    uint8_t file[kStateFileSize] = {};
    memcpy(file, bytes, size < sizeof file ? size : sizeof file);
    Expected e;
    expectFrom(file, &e);

    uint8_t image[kImageSize];
    memcpy(image, DefaultImage, kImageSize);
    const SerialSettings untouched = {-7, -7, -7, -7, -7};
    SerialSettings settings = untouched;
    int code = readStateFile(statePath, image, &settings);

    int want = !e.imageSumOk                               ? kErrorImageDamaged
               : (!e.settingsSumOk || !usable(e.settings)) ? kErrorSettingsDamaged
                                                           : kStateOk;
    if (code != want) {
        fprintf(stderr, "fuzz_state_load: result %d, expected %d\n", code, want);
        abort();
    }
    if (code != 0) {
        if (memcmp(image, DefaultImage, kImageSize) != 0) fail("a refused file changed the image");
        if (!sameSettings(settings, untouched)) fail("a refused file changed the settings");
        return 0;
    }
    for (int i = 0; i < kImageSize; i++) {
        if ((image[i] ^ DefaultImage[i]) & ~UserMask[i]) fail("a bit outside the UserMask changed");
        if ((image[i] ^ e.plain[i]) & UserMask[i]) fail("a saved bit under the UserMask was lost");
    }
    if (!usable(settings)) fail("unusable settings were accepted");
    if (!sameSettings(settings, e.settings)) fail("accepted settings differ from the file's");
    return 0;
}
