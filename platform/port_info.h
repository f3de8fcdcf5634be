// A COM port's device as a program sees it that looks at it rather than through it
// (kq57-prog: which device a port opens and why; check: its facts, its opening, its wake-up,
// who holds it). The real platform asks the system; the simulated one describes its lines.
#pragma once
#include <cstdint>

constexpr int kSerialPathSize = 256;

// Why a port's device could not be used at its latest opening.
enum SerialProblem {
    SerialProblemNone,
    SerialProblemNotFound,
    SerialProblemPermission,
    SerialProblemBusy,
    SerialProblemNotTerminal,
    SerialProblemOwnTerminal,
    SerialProblemGone,
    SerialProblemOther,
};

// Which device a port opens: the path chosen (portUseDevicePath), the COMn entry in the
// working directory (usually a symlink), the port's standard device for want of that entry,
// or the port's own name in a system that looks for no entry (Windows: \\.\COM1).
enum SerialDeviceSource {
    SerialSourceChosen,
    SerialSourceEntry,
    SerialSourceDefault,
    SerialSourceSystemName,
};
void portUseDevicePath(int port, const char *path); // kq57-prog --port DEVICE
const char *portDevicePath(int port);
// Where the next opening finds the device; shown receives it as the user knows it.
SerialDeviceSource portDeviceSource(int port, char *shown, int size);
const char *portEntryName(int port); // "COM1" or "COM2"
// The port as the user named it: the device given with portUseDevicePath, else its entry name.
const char *portName(int port);

constexpr int kFactTextSize = 128;

// What the system says about the device: what the path resolves to, its driver, the USB
// adapter behind it and its latency timer.
struct SerialFacts {
    char path[kFactTextSize];     // as given (COM1, /dev/serial/by-id/...)
    char resolved[kFactTextSize]; // where its symlinks lead (/dev/ttyUSB0), also to a missing
                                  // node; "" when path itself does not exist
    char ttyName[32];             // the kernel's name (ttyUSB0), "" when unknown
    char driver[32];              // the driver's name in sysfs (ftdi_sio, serial), "" unknown
    bool pseudoTerminal;          // a pty: no driver, no breaks, no modem lines
    bool usb;                     // a USB adapter: the ids below are known
    uint16_t vendorId, productId, bcdDevice;
    char manufacturer[kFactTextSize], product[kFactTextSize];
    char chip[32];      // the chip where the driver and ids tell it (FT232R), else ""
    int latencyTimerMs; // the adapter's latency timer, -1 where it has none
};
void portFacts(int port, SerialFacts *facts); // of the device the next opening finds

enum WakeupMethod {
    WakeupBytes,      // six 0x00 bytes at 110 bit/s: the port makes that speed exactly
    WakeupTimedBreak, // the same low and high times made with break at the transfer speed
    WakeupNone,       // the device refused the break, and 110 bit/s is not sure
};
// Why a port that chose none cannot wake the pager, as the commands and check say it, and its
// cause alone, for kq57's report row, which has no room for the rest.
#define KQ57_CANNOT_WAKE_CAUSE "the adapter cannot send a break or 110 bit/s"
constexpr const char *kCannotWakeCause = KQ57_CANNOT_WAKE_CAUSE;
constexpr const char *kCannotWakeReason =
    KQ57_CANNOT_WAKE_CAUSE ": the pager cannot be woken through it";
#undef KQ57_CANNOT_WAKE_CAUSE

// The wake-up the port chose when it opened its device, as it chose it: the way, the speed
// the device read back after 110 bit/s (0: none) and why ("timed break: ftdi_sio FT232BM
// cannot make 110 bit/s"; "" before the first opening). A device that refuses the timed break
// changes it at the refusal (to bytes, or none).
struct PortWakeup {
    WakeupMethod method;
    int readBackBitsPerSecond;
    char reason[256];
};
const PortWakeup *portWakeup(int port);

enum LowLatency { LowLatencyNotOffered, LowLatencyWasOn, LowLatencySwitchedOn, LowLatencyRefused };

// The open device as it is now. 0, or kPortNotOpen.
constexpr int kPortNotOpen = -1;
struct PortOpenState {
    bool settingsKnown;
    int bitsPerSecond;
    int dataBits;
    char parity; // N, O, E, M, S
    int stopBits;
    LowLatency lowLatency;
    int latencyTimerMs; // now, after the low-latency request; -1 where there is none
};
int portOpenState(int port, PortOpenState *state);

// The latest opening's problem, and whether it is a permission the dialout group would give.
SerialProblem portOpenProblem(int port, bool *joinDialout);

// The device node's permissions for this process.
enum DialoutGroup { DialoutNone, DialoutMember, DialoutRoot, DialoutNotMember };
struct PortPermissions {
    int error;     // errno of a failed stat, else 0 (and the rest below is filled)
    char mode[11]; // "crw-rw----"
    char owner[32], group[32];
    bool allowed; // read and write
    DialoutGroup dialout;
};
void portPermissions(int port, PortPermissions *permissions);

// The processes holding a lock on the port's device, else those that have it open; the
// count, at most max.
struct PortHolder {
    int pid;
    char name[64];
};
int portHolders(int port, PortHolder *holders, int max);

// Every other process that has the port's device open (the same device as the kernel sees
// it), found among all processes' open files. Not this process, and not the program at the
// far end of a pseudo-terminal (it holds the master side): neither takes the line's bytes.
// hidden: the open files of some processes could not be read (another user's, without root),
// so there may be more than were seen.
constexpr int kMaxPortOpeners = 8;
struct PortOpeners {
    int count; // the first kMaxPortOpeners of them in holders
    PortHolder holders[kMaxPortOpeners];
    bool hidden;
};
void portOpeners(int port, PortOpeners *openers);

// The pid of a running process whose command name is name, or 0 (ModemManager, brltty).
int processRunning(const char *name);

// Which of the findings above the system has at all, so that kq57-prog check shows only
// those: a COM port on Windows has no mode bits, owner or group, needs no dialout group, is
// not told who holds it, and the programs that take new serial ports on Linux do not run
// there.
struct PortFindings {
    bool permissions;  // portPermissions: the device's mode, owner, group and the dialout group
    bool holders;      // portHolders and portOpeners: which other programs have the port
    bool portGrabbers; // processRunning for the programs that take new serial ports
};
PortFindings portFindings();
