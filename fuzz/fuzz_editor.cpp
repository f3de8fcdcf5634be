// The editor's key handling and the field editing rules on the simulated platform, one key
// at a time through editorStep. Input: byte 0 bit 0 set means the next 128 bytes are laid
// over the default image under the UserMask (any contents a read or the state file can
// bring); every following byte is a key, 0 taking the next byte as an extended scan code.
// F1, F2 and F3 become kScanNoAction (the port switch and the pager commands are not
// editing); Esc ends the run. After every key: currentField is a row of FieldTable,
// cursorOffset lies inside the current field, the passwords are masked again, the image
// changed only in the bytes of the field that was current when the key came, and the current
// field shows its value highlighted.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/editor.h"
#include "app/form_keys.h"
#include "app/screen.h"
#include "image/display.h"
#include "image/editor_state.h"
#include "image/image.h"
#include "link/serial_settings.h"
#include "platform/console.h"
#include "platform/pc.h"
#include "platform/sim/sim_control.h"

namespace {

// An extended key that no row of the form's key table names.
constexpr int kScanNoAction = kScanF4;

// key: the key code, or 256 + scan code for an extended key.
void fail(const char *what, int key) {
    if (key >= 256)
        fprintf(stderr, "fuzz_editor: %s (after extended key 0, %d)\n", what, key - 256);
    else
        fprintf(stderr, "fuzz_editor: %s (after key %d)\n", what, key);
    abort();
}

void checkAfterKey(const uint8_t *before, int field, int key) {
    const EditorState &s = editorState;
    if (s.currentField < 0 || s.currentField >= kFieldCount) fail("currentField out of range", key);
    const FieldDescriptor &f = FieldTable[s.currentField];
    if (s.cursorOffset < 0 || s.cursorOffset >= f.displayWidth)
        fail("cursorOffset outside the current field", key);
    if (s.revealSecrets != 0) fail("the passwords stayed revealed", key);

    const FieldDescriptor &edited = FieldTable[field];
    for (int i = 0; i < kImageSize; i++) {
        bool inField = i >= edited.imageOffset && i < edited.imageOffset + edited.byteLength;
        if (!inField && before[i] != pagerImage[i]) {
            fprintf(stderr, "fuzz_editor: field %d, image byte %d changed\n", field, i);
            fail("a key changed a byte outside the current field", key);
        }
    }

    uint8_t text[kMaxFieldText];
    int n = formatFieldValue(pagerImage, s.currentField, false, text);
    for (int i = 0; i < n; i++) {
        ScreenCell cell = conCell(f.valueColumn + i, f.row);
        if (cell.code != text[i] || cell.attr != kAttrHighlight)
            fail("the current field does not show its value highlighted", key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    simReset();
    resetImageToDefault();
    serialSettings = kDefaultSerialSettings;
    editorState = EditorState{0, 0, 0};
    size_t pos = 0;
    if (size > 0 && (data[pos++] & 1)) {
        for (int i = 0; i < kImageSize && pos < size; i++, pos++)
            pagerImage[i] =
                static_cast<uint8_t>((data[pos] & UserMask[i]) | (pagerImage[i] & ~UserMask[i]));
    }
    drawMainScreen();
    editorEnter();

    uint8_t before[kImageSize];
    while (pos < size) {
        int key = data[pos++];
        memcpy(before, pagerImage, kImageSize);
        int field = editorState.currentField;
        if (key == 0) {
            int scan = pos < size ? data[pos++] : 0;
            if (scan >= kScanF1 && scan <= kScanF3) scan = kScanNoAction;
            simPushExtendedKey(scan);
            key = 256 + scan;
        } else {
            simPushKey(key);
        }
        bool goOn = editorStep();
        if (goOn == (key == kKeyEsc))
            fail("editorStep went on after Esc or stopped without it", key);
        if (!goOn) break;
        checkAfterKey(before, field, key);
    }
    return 0;
}
