// Polled 8250 driver: line set-up and calibration, paced sending, receiving with a time-out
// counted in clock ticks, the DTR pulse train and the 110 bit/s wake-up.
#pragma once
#include <cstdint>

#include "platform/tick.h"

extern uint32_t byteTimeCount; // calibrated pacing unit (see calibrateByteTime)

uint16_t uartBase();      // 0x3F8 for COM1, 0x2F8 for COM2, from serialSettings.port
uint8_t lineFormatByte(); // LCR value without the divisor-latch bit
uint16_t baudDivisor();   // 115200 / baud
void programLine(uint16_t divisor);
void uartSetup();
void calibrateByteTime();
void pulseDtr();
// Results of wakeUpPager: the zeros reached the line, or the device makes neither their
// break nor their speed (nothing reached the pager).
constexpr int kWakeUpSent = 0;
constexpr int kWakeUpImpossible = -1;
int wakeUpPager();
// Results of sendByte (always kByteSent) and receiveByte (kByteReceived, or kByteTimedOut with
// the place left as it was).
constexpr int kByteSent = 1;
constexpr int kByteReceived = 1;
constexpr int kByteTimedOut = 0;
int sendByte(uint8_t b);
int receiveByte(uint8_t *place);
// receiveByte gives up at the fourth change of the clock: between 3 and 4 ticks, so an answer
// is sure to be taken within the first.
constexpr int kReceiveTimeoutChanges = 3;
constexpr uint64_t kReceiveTimeoutSureMicros =
    kReceiveTimeoutChanges * kTickNumerator / kTickDenominator;
void waitTicks(int16_t n);
void discardWaitingByte();
void uartReset(); // not calibrated, no receive behind
