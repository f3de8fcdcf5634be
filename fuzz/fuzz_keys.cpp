// Any byte stream from the terminal through the key decoder, cut into reads at places the
// input chooses: every call makes progress or asks for more, an extended key always comes
// whole (0 and a scan code), and a lone Esc is only ever a whole key of one or two Esc bytes.
#include "platform/real/key_map.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    bool utf8 = (data[0] & 1) != 0;
    size_t cut = data[1]; // bytes that "arrive" before the rest
    data += 2;
    size -= 2;
    size_t pos = 0;
    size_t arrived = cut < size ? cut : size;
    bool complete = false;
    while (pos < size) {
        uint8_t out[2];
        int count = -1;
        int used = pcKeysFromBytes(data + pos, static_cast<int>(arrived - pos), complete, utf8, out,
                                   &count);
        if (arrived == pos) used = -2; // nothing arrived yet: let more come
        if (used == 0 || used == -2) {
            if (used == 0 && complete) abort(); // a complete input must make progress
            if (arrived < size) {
                arrived = size;
                complete = false;
            } else {
                complete = true;
            }
            continue;
        }
        if (used < 0 || pos + static_cast<size_t>(used) > arrived) abort();
        if (count < 0 || count > 2) abort();
        if (count == 2 && out[0] != 0) abort();
        if (count == 1 && out[0] == 0) abort();
        if (count == 1 && out[0] == 27) {
            for (int i = 0; i < used; i++)
                if (data[pos + i] != 27) abort();
        }
        pos += static_cast<size_t>(used);
        complete = complete && pos < size;
    }
    return 0;
}
