// The walk of the registry's device tree behind a COM port's facts, over fake trees written
// under HKEY_CURRENT_USER in the test's Wine prefix: each case is the devices the tree holds,
// the port asked for, and the facts and wake-up that follow.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/win/serial_win_facts.h"

namespace {

// Each case gets its own subkey here, named after the case, so one case's devices don't show up in
// another's tree. The key "none" below it has to stay unused as a case name, because a later test
// needs it absent.
const wchar_t kTestRoot[] = L"Software\\kq57-test";

// The strings are plain ASCII, since wide() turns them into registry text one char at a time.
struct FakeDevice {
    const char *instance;    // below Enum: ENUMERATOR\DEVICE\INSTANCE
    const char *classGuid;   // the Ports class, or another
    const char *service;     // the driver service
    const char *hardwareIds; // the REG_MULTI_SZ strings, separated by '|'
    const char *mfg, *friendlyName;
    const char *portName; // Device Parameters\PortName
    int latencyTimer;     // Device Parameters\LatencyTimer, -1: none
    bool started;         // listed in its service's Enum key
};

const char kPorts[] = "{4D36E978-E325-11CE-BFC1-08002BE10318}";
const char kModems[] = "{4d36e96d-e325-11ce-bfc1-08002be10318}";

// The instance joins its IDs with '+' and the hardware ID carries no REV part, so the case using
// this device expects a bcdDevice of 0. It is also the one started device with a LatencyTimer.
const FakeDevice kFtdi = {"FTDIBUS\\VID_0403+PID_6001+A50285BIA\\0000",
                          kPorts,
                          "FTSER2K",
                          "FTDIBUS\\COMPORT&VID_0403&PID_6001",
                          "FTDI",
                          "USB Serial Port (COM5)",
                          "COM5",
                          16,
                          true};
// It claims COM5 like kFtdi and kCh340, but with another product ID and a timer of 1, so facts
// taken from it by mistake would fail the comparison.
const FakeDevice kFtdiUnplugged = {"FTDIBUS\\VID_0403+PID_6015+DN01X2Y3A\\0000",
                                   kPorts,
                                   "FTSER2K",
                                   "FTDIBUS\\COMPORT&VID_0403&PID_6015",
                                   "FTDI",
                                   "USB Serial Port (COM5)",
                                   "COM5",
                                   1,
                                   false};
// Mfg has the indirect form "@inf,%token%;text", and the expected manufacturer is only the text
// after the semicolon, "wch.cn". The expected bcdDevice 0x0264 comes from REV_0264 in the first
// hardware ID, read as hex; the instance path has no revision.
const FakeDevice kCh340 = {"USB\\VID_1A86&PID_7523\\5&2C0D1A3&0&2",
                           kPorts,
                           "CH341SER_A64",
                           "USB\\VID_1A86&PID_7523&REV_0264|USB\\VID_1A86&PID_7523",
                           "@oem7.inf,%wch.cn%;wch.cn",
                           "USB-SERIAL CH340 (COM5)",
                           "COM5",
                           -1,
                           true};
const FakeDevice kUsbser = {"USB\\VID_2341&PID_0043\\85739313337351D0E1A1",
                            kPorts,
                            "usbser",
                            "USB\\VID_2341&PID_0043&REV_0001|USB\\VID_2341&PID_0043",
                            "@mdmcpq.inf,%mfgname%;Compatible USB serial device",
                            "USB Serial Device (COM4)",
                            "COM4",
                            -1,
                            true};
// There is no VID or PID in any of its IDs, so usb must be false and the three numbers 0.
const FakeDevice kInbox = {"ACPI\\PNP0501\\0",
                           kPorts,
                           "Serial",
                           "ACPI\\PNP0501|*PNP0501",
                           "(Standard port types)",
                           "Communications Port (COM1)",
                           "COM1",
                           -1,
                           true};
// It is started and named COM5 like a real match, which leaves the class GUID as the reason to
// pass it over.
const FakeDevice kModem = {
    "ROOT\\MODEM\\0000",        kModems, "Modem", "MDMGEN", "(Standard Modem Types)",
    "Standard 33600 bps Modem", "COM5",  -1,      true};

// An empty resolved is not compared; the other strings must match exactly, even when empty.
struct Expected {
    const char *ttyName, *driver, *resolved, *manufacturer, *product;
    bool usb;
    uint16_t vendorId, productId, bcdDevice;
    int latencyTimerMs;
    WakeupMethod wakeup; // with 110 bit/s read back
};

struct Case {
    const char *name;
    // The list doesn't own its elements. The arrays behind it last as long as kCases, which is
    // static, but a copy of a Case would not keep them alive.
    std::initializer_list<const FakeDevice *> devices;
    const char *path;
    Expected expected;
};

// Without a device the numbers are 0, but the latency timer is -1, and the wake-up is bytes, as
// for a virtual port.
const Expected kNoDevice = {"", "", "", "", "", false, 0, 0, 0, -1, WakeupBytes};

const Case kCases[] = {
    {"ftdi",
     {&kInbox, &kFtdi},
     "\\\\.\\COM5",
     {"COM5", "FTSER2K", kFtdi.instance, "FTDI", "USB Serial Port (COM5)", true, 0x0403, 0x6001, 0,
      16, WakeupTimedBreak}},
    {"ch340",
     {&kCh340},
     "COM5",
     {"COM5", "CH341SER_A64", kCh340.instance, "wch.cn", "USB-SERIAL CH340 (COM5)", true, 0x1A86,
      0x7523, 0x0264, -1, WakeupTimedBreak}},
    {"usbser",
     {&kInbox, &kUsbser},
     "COM4",
     {"COM4", "usbser", kUsbser.instance, "Compatible USB serial device",
      "USB Serial Device (COM4)", true, 0x2341, 0x0043, 0x0001, -1, WakeupTimedBreak}},
    {"inbox",
     {&kInbox, &kFtdi},
     "\\\\.\\COM1",
     {"COM1", "Serial", kInbox.instance, "(Standard port types)", "Communications Port (COM1)",
      false, 0, 0, 0, -1, WakeupBytes}},
    {"listed-nowhere", {&kInbox, &kFtdi, &kUsbser}, "COM9", kNoDevice},
    {"other-number", {&kFtdi}, "COM6", kNoDevice},
    {"empty-tree", {}, "COM1", kNoDevice},
    // An adapter once plugged in keeps its key and may keep the number; the one started now
    // is the port.
    {"unplugged-beside-started",
     {&kFtdiUnplugged, &kCh340},
     "COM5",
     {"COM5", "CH341SER_A64", kCh340.instance, "wch.cn", "USB-SERIAL CH340 (COM5)", true, 0x1A86,
      0x7523, 0x0264, -1, WakeupTimedBreak}},
    {"unplugged-only", {&kFtdiUnplugged}, "COM5", kNoDevice},
    // A modem's PortName is not a port of the Ports class.
    {"modem", {&kModem}, "COM5", kNoDevice},
};

// The copy ends at the first null, so a string list can't pass through here with its nulls in
// place; that is why hardwareIds uses '|'.
std::wstring wide(const char *text) {
    std::wstring w;
    for (const char *c = text; *c != '\0'; c++) w += static_cast<wchar_t>(*c);
    return w;
}

// Missing parent keys are created too, and an existing key is opened with its values intact, which
// lets two devices share one service's list. The caller must close the handle. A failure is
// recorded, but the test goes on.
HKEY createKey(const std::wstring &path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS)
        << std::string(path.begin(), path.end());
    return key;
}

void setText(HKEY key, const wchar_t *name, const std::wstring &value, DWORD type = REG_SZ) {
    // The size is in bytes and includes the final null: "COM5" takes (4 + 1) * 2 = 10. Using
    // size() also counts nulls inside a REG_MULTI_SZ value.
    DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(
        RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE *>(value.c_str()), bytes),
        ERROR_SUCCESS);
}

void setNumber(HKEY key, const wchar_t *name, DWORD value) {
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                             sizeof value),
              ERROR_SUCCESS);
}

// The tree for one case under HKCU\Software\kq57-test\NAME, as the system keeps its own.
std::wstring writeTree(const Case &c) {
    std::wstring root = std::wstring(kTestRoot) + L"\\" + wide(c.name);
    // Remains of an interrupted run would add devices and raise Count. The result is ignored
    // because the key is normally absent.
    RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
    // Made even for a case without devices, so "empty-tree" has an Enum key with nothing below it,
    // unlike a root that is missing.
    RegCloseKey(createKey(root + L"\\Enum"));
    for (const FakeDevice *d : c.devices) {
        std::wstring instance = wide(d->instance);
        HKEY key = createKey(root + L"\\Enum\\" + instance);
        setText(key, L"ClassGUID", wide(d->classGuid));
        setText(key, L"Service", wide(d->service));
        std::wstring ids = wide(d->hardwareIds);
        for (wchar_t &ch : ids)
            if (ch == L'|') ch = L'\0';
        // "A|B" is now A, null, B, null, and the null that setText counts in closes the list.
        ids += L'\0'; // the list's end, after the last string's own
        setText(key, L"HardwareID", ids, REG_MULTI_SZ);
        setText(key, L"Mfg", wide(d->mfg));
        setText(key, L"FriendlyName", wide(d->friendlyName));
        RegCloseKey(key);
        HKEY parameters = createKey(root + L"\\Enum\\" + instance + L"\\Device Parameters");
        setText(parameters, L"PortName", wide(d->portName));
        // With -1 the value is left out altogether, and the facts must then report -1.
        if (d->latencyTimer >= 0) setNumber(parameters, L"LatencyTimer", d->latencyTimer);
        RegCloseKey(parameters);
        // Each service lists its started instances as "0", "1", ... and their Count.
        HKEY list = createKey(root + L"\\Services\\" + wide(d->service) + L"\\Enum");
        // Count stays 0 when the service's list is new. Otherwise the number stored by an earlier
        // device of the same service is the next free entry name.
        DWORD count = 0, size = sizeof count;
        RegGetValueW(list, nullptr, L"Count", RRF_RT_REG_DWORD, nullptr, &count, &size);
        // An unplugged device keeps its keys under Enum but gets no entry here: kFtdiUnplugged
        // alone leaves a list with Count 0, while a first started device becomes "0" and Count 1.
        if (d->started) {
            setText(list, std::to_wstring(count).c_str(), instance);
            count++;
        }
        setNumber(list, L"Count", count);
        RegCloseKey(list);
    }
    return root;
}

TEST(SerialWinFacts, DeviceTreeCases) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        std::wstring rootPath = writeTree(c);
        const Expected &e = c.expected;
        // Left uninitialised, so serialFactsFrom itself has to set each field compared below, also
        // when it finds no device.
        SerialFacts facts;
        serialFactsFrom(RegistryRoot{HKEY_CURRENT_USER, rootPath.c_str()}, c.path, &facts);
        EXPECT_STREQ(facts.path, c.path);
        EXPECT_STREQ(facts.ttyName, e.ttyName);
        EXPECT_STREQ(facts.driver, e.driver);
        // Cases without a device leave open what resolved holds.
        if (e.resolved[0] != '\0') {
            EXPECT_STREQ(facts.resolved, e.resolved);
        }
        EXPECT_STREQ(facts.manufacturer, e.manufacturer);
        EXPECT_STREQ(facts.product, e.product);
        EXPECT_EQ(facts.usb, e.usb);
        EXPECT_EQ(facts.vendorId, e.vendorId);
        EXPECT_EQ(facts.productId, e.productId);
        EXPECT_EQ(facts.bcdDevice, e.bcdDevice);
        EXPECT_EQ(facts.latencyTimerMs, e.latencyTimerMs);
        // 110 is the speed read back, which the Serial service needs to get bytes; the null buffer
        // asks for no reason text.
        EXPECT_EQ(serialWakeupFor(&facts, 110, nullptr, 0), e.wakeup);
    }
    // Reached even after a failed EXPECT, which doesn't leave the test, so the trees of all cases
    // go together.
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestRoot);
}

// A root that is not there is a tree without devices.
TEST(SerialWinFacts, MissingTreeListsNoDevice) {
    SerialFacts facts;
    serialFactsFrom(RegistryRoot{HKEY_CURRENT_USER, L"Software\\kq57-test\\none"}, "COM1", &facts);
    EXPECT_STREQ(facts.ttyName, "");
    // -1 rather than 0 stands for no timer value.
    EXPECT_EQ(facts.latencyTimerMs, -1);
}

// The system's own tree under Wine lists no device for COM1.
TEST(SerialWinFacts, SystemTreeUnderWine) {
    SerialFacts facts;
    serialFactsFor("COM1", &facts); // under Wine: no device listed
    // The path is kept although no device was found for it.
    EXPECT_STREQ(facts.path, "COM1");
    EXPECT_STREQ(facts.ttyName, "");
    EXPECT_EQ(facts.latencyTimerMs, -1);
}

} // namespace
