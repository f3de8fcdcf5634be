// The state file kq57.ovl: serial settings and the image last written to a pager.
#pragma once

void loadState();
void saveImage();
void saveSettings();
[[noreturn]] void reportFatal(const char* message, int code);
