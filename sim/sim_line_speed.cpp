// The speed and format the program set on the pseudo-terminal, as one character's time.
// termios2 gives the speed in bit/s, so no table of speed codes is needed; its header
// cannot share a file with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "sim/sim_program.h"

uint32_t simLineCharMicros(int fd, SimLineFormat *format) {
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0 || t.c_ospeed == 0) return 0;
    int dataBits = 5 + static_cast<int>((t.c_cflag & CSIZE) / CS6);
    int parityBits = (t.c_cflag & PARENB) ? 1 : 0;
    // Two stop bits with five data bits are one and a half on a UART.
    int stopHalves = (t.c_cflag & CSTOPB) ? (dataBits == 5 ? 3 : 4) : 2;
    int halves = 2 * (1 + dataBits + parityBits) + stopHalves;
    if (format) {
        format->bitsPerSecond = t.c_ospeed;
        format->dataBits = dataBits;
        format->parity = parityBits ? ((t.c_cflag & PARODD) ? 'O' : 'E') : 'N';
        format->stopHalves = stopHalves;
    }
    return static_cast<uint32_t>((uint64_t{500000} * halves + t.c_ospeed / 2) / t.c_ospeed);
}
