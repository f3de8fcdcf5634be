// The reasons behind the file layer's errors, for messages: the four it gives a meaning of
// its own, the same on every system, and the system's text for the rest.
#include "platform/file.h"
#include "platform/file_system_error.h"

const char *fileErrorText(int error) {
    if (error == kFileErrorTooLarge) return "larger than a state file can be (64 KiB)";
    if (error == ENODEV) return "not a regular file";
    if (error == ESTALE) return "replaced by another file since it was read";
    // Only the making of a temporary file reports it (an entry in the way is kFileExists).
    if (error == EEXIST)
        return "no free name for a temporary file beside it: every one tried was taken";
    return fileSystemErrorText(error);
}
