// The profile reader on arbitrary text. What must hold: it never crashes; a refused text
// leaves the image untouched and names a line that exists (or none); an accepted one gives
// an image whose profile reads back to the same image, byte for byte, and whose text is the
// same when written again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image/image.h"
#include "profile/profile.h"

namespace {

void fail(const char *what) {
    fprintf(stderr, "fuzz_profile: %s\n", what);
    abort();
}

int linesIn(const char *text, int n) {
    int lines = n > 0 ? 1 : 0;
    for (int i = 0; i < n; i++)
        if (text[i] == '\n' && i + 1 < n) lines++;
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kProfileMaxText) return 0;
    const char *text = reinterpret_cast<const char *>(data);
    int n = static_cast<int>(size);
    uint8_t image[kImageSize];
    memset(image, 0xA5, sizeof image);
    ProfileError error;
    if (parseProfile(text, n, image, &error) != kProfileOk) {
        for (uint8_t b : image)
            if (b != 0xA5) fail("a refused profile changed the image");
        if (error.line < 0 || error.line > linesIn(text, n)) fail("the error names no line");
        if (strnlen(error.text, sizeof error.text) == 0) fail("an error without a text");
        return 0;
    }
    static char written[kProfileMaxText];
    int length = formatProfile(image, written, sizeof written);
    if (length <= 0) fail("the image of an accepted profile cannot be written");
    uint8_t back[kImageSize];
    if (parseProfile(written, length, back, &error) != kProfileOk)
        fail("a written profile is refused");
    if (memcmp(back, image, kImageSize) != 0) fail("the round trip changed the image");
    static char again[kProfileMaxText];
    if (formatProfile(back, again, sizeof again) != length || memcmp(again, written, length) != 0)
        fail("the profile text changed when written again");
    return 0;
}
