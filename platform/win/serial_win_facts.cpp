// COM port facts from SetupAPI: the Ports class device whose PortName is the port, its
// hardware ids, driver service and device parameters.
//
// SetupAPI is loaded here when facts are first asked for, not imported: it may load user32,
// and a console program with user32 loaded is treated as a windowed one, which gets no
// log-off or shutdown event. So the programs start without it (tests/win/test_imports.sh),
// and a program that never looks at a port's facts never gets it.
#include "platform/win/serial_win_facts.h"

#include "platform/win/serial_win.h"

// clang-format off
#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

constexpr int kPropertyChars = 512;

// The SetupAPI calls used here, from the system's own copy of the library (never one in the
// working directory).
struct SetupApi {
    bool tried, loaded;
    decltype(&SetupDiGetClassDevsW) getClassDevs;
    decltype(&SetupDiEnumDeviceInfo) enumDeviceInfo;
    decltype(&SetupDiOpenDevRegKey) openDevRegKey;
    decltype(&SetupDiGetDeviceInstanceIdW) getDeviceInstanceId;
    decltype(&SetupDiGetDeviceRegistryPropertyW) getDeviceRegistryProperty;
    decltype(&SetupDiDestroyDeviceInfoList) destroyDeviceInfoList;
};
SetupApi setupApi = {};

template <typename F> bool entry(HMODULE library, const char *name, F *to) {
    *to = reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(library, name)));
    return *to != nullptr;
}

// Whether SetupAPI is there; loaded at the first call, kept for the program's life.
bool setupApiLoaded() {
    SetupApi &a = setupApi;
    if (a.tried) return a.loaded;
    a.tried = true;
    HMODULE library = LoadLibraryExW(L"setupapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return false;
    a.loaded = entry(library, "SetupDiGetClassDevsW", &a.getClassDevs) &&
               entry(library, "SetupDiEnumDeviceInfo", &a.enumDeviceInfo) &&
               entry(library, "SetupDiOpenDevRegKey", &a.openDevRegKey) &&
               entry(library, "SetupDiGetDeviceInstanceIdW", &a.getDeviceInstanceId) &&
               entry(library, "SetupDiGetDeviceRegistryPropertyW", &a.getDeviceRegistryProperty) &&
               entry(library, "SetupDiDestroyDeviceInfoList", &a.destroyDeviceInfoList);
    return a.loaded;
}

void copyText(char *to, const char *from, size_t size) {
    size_t i = 0;
    for (; i + 1 < size && from[i] != '\0'; i++) to[i] = from[i];
    if (size > 0) to[i] = '\0';
}

void narrow(const wchar_t *wide, char *text, int size) {
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr) == 0 && size > 0)
        text[0] = '\0';
}

bool property(HDEVINFO set, SP_DEVINFO_DATA *info, DWORD which, wchar_t *value, DWORD chars) {
    DWORD type;
    memset(value, 0, chars * sizeof *value);
    return setupApi.getDeviceRegistryProperty(set, info, which, &type,
                                              reinterpret_cast<BYTE *>(value),
                                              (chars - 2) * sizeof *value, nullptr) != 0;
}

// The hexadecimal number after key ("VID_") in a hardware id, as FTDIBUS\COMPORT&VID_0403&
// PID_6001 or USB\VID_10C4&PID_EA60&REV_0100 carry them.
bool idAfter(const wchar_t *ids, const wchar_t *key, uint16_t *value) {
    const wchar_t *at = wcsstr(ids, key);
    if (at == nullptr) return false;
    wchar_t *end;
    unsigned long v = wcstoul(at + wcslen(key), &end, 16);
    if (end == at + wcslen(key) || v > 0xFFFF) return false;
    *value = static_cast<uint16_t>(v);
    return true;
}

// The device's parameters key holds its PortName, and for an FTDI adapter its LatencyTimer.
void readParameters(HDEVINFO set, SP_DEVINFO_DATA *info, wchar_t *portName, DWORD chars,
                    int *latencyMs) {
    portName[0] = L'\0';
    HKEY key = setupApi.openDevRegKey(set, info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) return;
    DWORD type, bytes = (chars - 1) * sizeof *portName;
    if (RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE *>(portName),
                         &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        portName[0] = L'\0';
    else
        portName[bytes / sizeof *portName] = L'\0';
    DWORD latency, size = sizeof latency;
    if (RegQueryValueExW(key, L"LatencyTimer", nullptr, &type, reinterpret_cast<BYTE *>(&latency),
                         &size) == ERROR_SUCCESS &&
        type == REG_DWORD)
        *latencyMs = static_cast<int>(latency);
    RegCloseKey(key);
}

void describeDevice(HDEVINFO set, SP_DEVINFO_DATA *info, SerialFacts *facts) {
    wchar_t value[kPropertyChars];
    if (setupApi.getDeviceInstanceId(set, info, value, kPropertyChars - 1, nullptr))
        narrow(value, facts->resolved, sizeof facts->resolved);
    if (property(set, info, SPDRP_SERVICE, value, kPropertyChars))
        narrow(value, facts->driver, sizeof facts->driver);
    if (property(set, info, SPDRP_MFG, value, kPropertyChars))
        narrow(value, facts->manufacturer, sizeof facts->manufacturer);
    if (property(set, info, SPDRP_FRIENDLYNAME, value, kPropertyChars) ||
        property(set, info, SPDRP_DEVICEDESC, value, kPropertyChars))
        narrow(value, facts->product, sizeof facts->product);
    // The first of the hardware ids is the most specific one.
    if (property(set, info, SPDRP_HARDWAREID, value, kPropertyChars) &&
        idAfter(value, L"VID_", &facts->vendorId) && idAfter(value, L"PID_", &facts->productId)) {
        facts->usb = true;
        idAfter(value, L"REV_", &facts->bcdDevice);
    }
}

} // namespace

bool serialDeviceListsAvailable() {
    return setupApiLoaded();
}

void serialFactsFor(const char *path, SerialFacts *facts) {
    memset(facts, 0, sizeof *facts);
    facts->latencyTimerMs = -1;
    copyText(facts->path, path, sizeof facts->path);
    char name[32];
    serialComName(path, name, sizeof name);
    if (name[0] == '\0') return;
    // What the name leads to in the object manager, for a port no device is listed for.
    wchar_t wideName[32], target[kPropertyChars];
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, 32);
    if (QueryDosDeviceW(wideName, target, kPropertyChars) != 0)
        narrow(target, facts->resolved, sizeof facts->resolved);

    if (!setupApiLoaded()) return; // as for a port the system lists no device for
    HDEVINFO set = setupApi.getClassDevs(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA info;
    info.cbSize = sizeof info;
    for (DWORD i = 0; setupApi.enumDeviceInfo(set, i, &info); i++) {
        wchar_t portName[64];
        int latency = -1;
        readParameters(set, &info, portName, 64, &latency);
        if (_wcsicmp(portName, wideName) != 0) continue;
        copyText(facts->ttyName, name, sizeof facts->ttyName);
        facts->latencyTimerMs = latency;
        describeDevice(set, &info, facts);
        break;
    }
    setupApi.destroyDeviceInfoList(set);
}
