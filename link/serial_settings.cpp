/*
 * Holds the serial settings the link code shares, starting at the defaults.
 */
#include "link/serial_settings.h"

SerialSettings serialSettings = kDefaultSerialSettings;
