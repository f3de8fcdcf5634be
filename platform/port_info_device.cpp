// Which device a COM port opens and what the system says of it, for Linux and Windows alike:
// the serial device file's own answers (platform/serial.h).
#include "platform/port_info.h"
#include "platform/serial.h"

void portUseDevicePath(int port, const char *path) {
    serialUseDevicePath(port, path);
}

const char *portDevicePath(int port) {
    return serialDevicePath(port);
}

SerialDeviceSource portDeviceSource(int port, char *shown, int size) {
    return serialDeviceSource(port, shown, size);
}

const char *portEntryName(int port) {
    return serialEntryName(port);
}

const char *portName(int port) {
    return serialPortName(port);
}

void portFacts(int port, SerialFacts *facts) {
    serialFactsFor(serialDevicePath(port), facts);
}
