// Control of the simulated platform, for tests: a virtual clock, a scripted keyboard, the
// screen buffer, and the virtual COM1 and COM2 lines with whatever peer a test plugs in.
//
// Virtual time advances only through the platform: each clockTimeOfDay() and portIn() call
// moves it on by kSimPollMicros (so that a polling loop always ends), and every wait or pause
// jumps straight to its end (or to the next line event). Nothing depends on the real clock.
#pragma once
#include <cstdint>

constexpr uint64_t kSimPollMicros = 10;

// Back to program-start conditions: blank screen, empty key queue, bell count 0, clock at
// 2026-12-23 10:00:00.00, both lines connected but with no peer (silent) until one is plugged.
void simReset();

// Virtual clock.
void simSetDateTime(int year, int month, int day, int hour, int minute, int second);
uint64_t simNowMicros();
void simAdvanceMicros(uint64_t micros);

// Scripted keyboard. A delay entry makes the keyboard stay empty for that much virtual time
// once everything before it has been read. When the queue is empty and a read or idle wait
// would go on for more than an hour of virtual time, the simulation aborts the test.
void simPushKey(int code);             // an ordinary key code 1..255
void simPushExtendedKey(int scanCode); // 0 then the scan code
void simPushText(const char *text);    // each byte as a key
void simPushDelayMillis(uint32_t millis);
int simKeysLeft();

// Console observations.
int simBellCount();
int simCursorNormalCount(); // times conCursorNormal() was called
int simSignalHoldDepth();   // conHoldSignals() not yet released
// conEndingSoon() answers false that many times more, then true (the console closed on
// Windows); -1, as after simReset(): never.
void simSetEndingSoonAfter(int calls);

// Serial lines. port is 1 or 2.
// The far end of a line. receive gets each byte the PC sends, complete on the line at
// endMicros, and fills out with the bytes that come back, at most kSimMaxAnswers: delayMicros
// counts from the end of the previous byte, the line time of each byte comes on top.
// *firstIsEcho set: out[0] is the PC's own byte coming back, complete with it.
struct SimAnswer {
    uint8_t byte;
    uint32_t delayMicros;
};
constexpr int kSimMaxAnswers = 8;
struct SimLinePeer {
    int (*receive)(void *context, uint8_t byte, uint64_t endMicros, SimAnswer *out,
                   bool *firstIsEcho);
};
void simSetLinePeer(int port, const SimLinePeer *peer, void *context); // nullptr: none
void simSetLineConnected(int port, bool connected); // a disconnected line is silent
// The other programs that portOpeners finds on the port's device (nullptr: none, as after
// simReset).
struct PortOpeners;
void simSetPortOpeners(int port, const PortOpeners *openers);
// Every byte that crossed the line since simReset, in order: the PC's bytes (toPager true)
// and the pager's (toPager false, echoes included), with the virtual time it was sent.
struct SimLineByte {
    uint64_t micros;
    uint8_t byte;
    bool toPager;
};
int simLineLog(int port, const SimLineByte **bytes);
// How the line hands the pager's bytes to the PC's receiver. By default each byte is handed
// over as its last stop bit ends, with that moment. Otherwise like a real device: the moment
// is not told, bytes come in packets that leave packetMicros after the first byte no packet
// carries yet, latencyMicros plus a random 0..jitterMicros later (in order), and a read takes
// at most maxPerRead bytes (0: all that are there). simReset restores the default.
struct SimDelivery {
    bool tellsTimes;
    uint32_t packetMicros;
    uint32_t latencyMicros;
    uint32_t jitterMicros;
    int maxPerRead;
    uint32_t seed;
};
void simSetDelivery(int port, const SimDelivery &delivery);

// The modem-control lines as last written (bit 0 DTR, bit 1 RTS), with their change history.
uint8_t simModemLines(int port);
struct SimModemChange {
    uint64_t micros;
    uint8_t lines; // bit 0 DTR, bit 1 RTS
};
int simModemLog(int port, const SimModemChange **changes); // every change since simReset

// The device behind the line as the UART drives it: every speed and format it is given, every
// byte handed to it and every break on and off, with the virtual time. By default the device
// makes every speed; simSetLineBreakFrom makes it one that cannot make divisors from divisor
// up (the wake-up's 110 bit/s is 1047), so that their zero bytes are made with break (0: none).
enum SimDeviceEventKind { SimDeviceFormat, SimDeviceByte, SimDeviceBreakOn, SimDeviceBreakOff };
struct SimDeviceEvent {
    uint64_t micros;
    SimDeviceEventKind kind;
    uint16_t divisor; // SimDeviceFormat
    uint8_t lcr;      // SimDeviceFormat
    uint8_t byte;     // SimDeviceByte
};
int simDeviceLog(int port, const SimDeviceEvent **events); // since simReset
void simSetLineBreakFrom(int port, uint16_t divisor);
// The device refuses every break (a driver without break control); readsBack110: it reports
// 110 bit/s when set to it, so that the wake-up falls back to bytes at that speed.
void simSetLineRefusesBreak(int port, bool readsBack110);
// The driver takes micros over the device's next break on (on true) or off, and the break
// takes effect only as it returns (a control transfer that waited, a guest given no processor).
void simDelayNextBreak(int port, bool on, uint32_t micros);

// Called at every portIn and portOut (before the access), e.g. to watch the status line
// while a transfer runs. nullptr switches it off; simReset switches it off.
void simSetPortObserver(void (*observer)(void *context), void *context);

// Called at the start of every clockPauseSeconds, while the screen still shows what the pause
// is for (a status message, the revealed passwords). nullptr switches it off; simReset does too.
void simSetPauseObserver(void (*observer)(int seconds, void *context), void *context);

// Prints every byte of both lines, with its virtual time, to stderr (simReset: off).
void simSetLineTrace(bool on);
