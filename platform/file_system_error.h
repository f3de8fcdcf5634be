// The system's text for an errno value of the file layer (strerror on Linux; on Windows the
// Linux texts where the meaning is the same), behind fileErrorText.
#pragma once

const char *fileSystemErrorText(int error);
