// The two pieces of a command's session with the pager that the form and kq57-prog share.
#pragma once
#include <cstdint>

// openSession with password (two bytes) in the image's password bytes for this one opening
// only: whatever the result, the image's own password is put back at once.
int16_t openSessionWithPassword(const uint8_t password[2]);

// After endSession (also the one writeImageVerified sends), for a program that closes the
// port next: waits for the end byte's echo, since closing drops output not yet sent. The form
// keeps its port open and does not wait.
void waitForEndByte();
