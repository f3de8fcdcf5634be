// A command's session with the pager: an opening with another password, an ending that
// reaches the line.
#include "link/session.h"

#include "image/image.h"
#include "link/protocol.h" // openSession
#include "link/uart.h"

int16_t openSessionWithPassword(const uint8_t password[2]) {
    uint8_t *bytes = pagerImage + kPasswordByte;
    uint8_t saved[2] = {bytes[0], bytes[1]};
    bytes[0] = password[0];
    bytes[1] = password[1];
    int16_t r = openSession();
    bytes[0] = saved[0];
    bytes[1] = saved[1];
    return r;
}

void waitForEndByte() {
    uint8_t echo;
    receiveByte(&echo);
}
