// kq57-prog's line: the serial settings of kq57.ovl or the defaults, and the port as
// chosen, with where each came from told to the user.
#pragma once

// Takes the settings from kq57.ovl in the working directory when there is one (only its
// settings section: kq57-prog never uses the image), else the defaults, then the port from
// portOption (COM1, COM2, a device path; nullptr: the settings' port). Says on standard
// error which port is used and why, and adds that to every port problem reported later.
// kProgLineOk, or kProgLineStateFileUnusable having said why.
constexpr int kProgLineOk = 0;
constexpr int kProgLineStateFileUnusable = -1;
int setUpProgLine(const char *portOption);
