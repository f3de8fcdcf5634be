// COM port facts from the system's device tree in the registry: the Ports class device whose
// Device Parameters\PortName is the port, its hardware ids, driver service and parameters.
//
// Only the registry calls of advapi32 are used: SetupAPI, which would read the same tree,
// imports user32, and a console program with user32 loaded is treated as a windowed one,
// which gets no log-off or shutdown event (tests/win/test_imports.sh).
#include "platform/win/serial_win_facts.h"

#include "platform/win/serial_win.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Registry key names are at most 255 characters; a path here is at most three of them below
// a root.
constexpr int kKeyChars = 256;
constexpr int kPathChars = 1024;
constexpr int kValueChars = 512;

// The Ports class (COM and LPT ports), as a device's ClassGUID value spells it.
const wchar_t kPortsClass[] = L"{4D36E978-E325-11CE-BFC1-08002BE10318}";

const RegistryRoot kSystemRoot = {HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet"};

void copyText(char *to, const char *from, size_t size) {
    size_t i = 0;
    for (; i + 1 < size && from[i] != '\0'; i++) to[i] = from[i];
    if (size > 0) to[i] = '\0';
}

void narrow(const wchar_t *wide, char *text, int size) {
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, size, nullptr, nullptr) == 0 && size > 0)
        text[0] = '\0';
}

// A text value (REG_SZ; REG_MULTI_SZ gives its first string, the most specific hardware id),
// "" where there is none.
bool textValue(HKEY key, const wchar_t *subKey, const wchar_t *name, wchar_t *value, DWORD chars) {
    DWORD bytes = (chars - 2) * sizeof *value;
    memset(value, 0, chars * sizeof *value);
    if (RegGetValueW(key, subKey, name, RRF_RT_REG_SZ | RRF_RT_REG_MULTI_SZ, nullptr, value,
                     &bytes) == ERROR_SUCCESS)
        return value[0] != L'\0';
    value[0] = L'\0';
    return false;
}

// A description the driver's setup file gives indirectly ("@oem3.inf,%desc%;USB Serial Port")
// carries its text after the last semicolon.
void narrowDescription(const wchar_t *value, char *text, int size) {
    const wchar_t *semicolon = value[0] == L'@' ? wcsrchr(value, L';') : nullptr;
    narrow(semicolon != nullptr ? semicolon + 1 : value, text, size);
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

HKEY openKey(const RegistryRoot &root, const wchar_t *below) {
    wchar_t path[kPathChars];
    swprintf(path, kPathChars, L"%ls\\%ls", root.path, below);
    HKEY key;
    if (RegOpenKeyExW(root.key, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

bool subKeyName(HKEY key, DWORD index, wchar_t *name) {
    DWORD chars = kKeyChars;
    return RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// Whether the device instance is one the system has started now: the services' Enum keys
// list those, and a device once seen but not plugged in keeps its key under Enum (and maybe
// the port's number). Where the service lists nothing at all, that cannot be told: the device
// counts as there.
bool instancePresent(const RegistryRoot &root, const wchar_t *service, const wchar_t *instance) {
    wchar_t below[kPathChars];
    swprintf(below, kPathChars, L"Services\\%ls\\Enum", service);
    HKEY list = openKey(root, below);
    if (list == nullptr) return true;
    bool present = false;
    wchar_t name[kKeyChars], value[kValueChars];
    for (DWORD i = 0; !present; i++) {
        DWORD chars = kKeyChars, type;
        DWORD bytes = (kValueChars - 1) * sizeof *value;
        memset(value, 0, sizeof value);
        if (RegEnumValueW(list, i, name, &chars, nullptr, &type, reinterpret_cast<BYTE *>(value),
                          &bytes) != ERROR_SUCCESS)
            break;
        present = type == REG_SZ && _wcsicmp(value, instance) == 0;
    }
    RegCloseKey(list);
    return present;
}

// The device instance at Enum\instance, when it is a port of the Ports class named portName.
bool isThePort(HKEY device, const wchar_t *portName) {
    wchar_t value[kValueChars];
    return textValue(device, nullptr, L"ClassGUID", value, kValueChars) &&
           _wcsicmp(value, kPortsClass) == 0 &&
           textValue(device, L"Device Parameters", L"PortName", value, kValueChars) &&
           _wcsicmp(value, portName) == 0;
}

void describeDevice(HKEY device, const wchar_t *instance, SerialFacts *facts) {
    wchar_t value[kValueChars];
    narrow(instance, facts->resolved, sizeof facts->resolved);
    if (textValue(device, nullptr, L"Service", value, kValueChars))
        narrow(value, facts->driver, sizeof facts->driver);
    if (textValue(device, nullptr, L"Mfg", value, kValueChars))
        narrowDescription(value, facts->manufacturer, sizeof facts->manufacturer);
    if (textValue(device, nullptr, L"FriendlyName", value, kValueChars) ||
        textValue(device, nullptr, L"DeviceDesc", value, kValueChars))
        narrowDescription(value, facts->product, sizeof facts->product);
    if (textValue(device, nullptr, L"HardwareID", value, kValueChars) &&
        idAfter(value, L"VID_", &facts->vendorId) && idAfter(value, L"PID_", &facts->productId)) {
        facts->usb = true;
        idAfter(value, L"REV_", &facts->bcdDevice);
    }
    DWORD latency, size = sizeof latency;
    if (RegGetValueW(device, L"Device Parameters", L"LatencyTimer", RRF_RT_REG_DWORD, nullptr,
                     &latency, &size) == ERROR_SUCCESS)
        facts->latencyTimerMs = static_cast<int>(latency);
}

// Looks at each device instance Enum\enumerator\device\instance; true when one was the port
// and is present, described in facts.
bool findPort(const RegistryRoot &root, const wchar_t *portName, SerialFacts *facts) {
    HKEY enumerators = openKey(root, L"Enum");
    if (enumerators == nullptr) return false;
    bool found = false;
    wchar_t enumerator[kKeyChars], device[kKeyChars], instance[kKeyChars];
    for (DWORD e = 0; !found && subKeyName(enumerators, e, enumerator); e++) {
        HKEY devices;
        if (RegOpenKeyExW(enumerators, enumerator, 0, KEY_READ, &devices) != ERROR_SUCCESS)
            continue;
        for (DWORD d = 0; !found && subKeyName(devices, d, device); d++) {
            HKEY instances;
            if (RegOpenKeyExW(devices, device, 0, KEY_READ, &instances) != ERROR_SUCCESS) continue;
            for (DWORD i = 0; !found && subKeyName(instances, i, instance); i++) {
                HKEY key;
                if (RegOpenKeyExW(instances, instance, 0, KEY_READ, &key) != ERROR_SUCCESS)
                    continue;
                wchar_t id[kPathChars], service[kValueChars];
                swprintf(id, kPathChars, L"%ls\\%ls\\%ls", enumerator, device, instance);
                textValue(key, nullptr, L"Service", service, kValueChars);
                if (isThePort(key, portName) && instancePresent(root, service, id)) {
                    describeDevice(key, id, facts);
                    found = true;
                }
                RegCloseKey(key);
            }
            RegCloseKey(instances);
        }
        RegCloseKey(devices);
    }
    RegCloseKey(enumerators);
    return found;
}

} // namespace

void serialFactsFrom(const RegistryRoot &root, const char *path, SerialFacts *facts) {
    memset(facts, 0, sizeof *facts);
    facts->latencyTimerMs = -1;
    copyText(facts->path, path, sizeof facts->path);
    char name[32];
    serialComName(path, name, sizeof name);
    if (name[0] == '\0') return;
    // What the name leads to in the object manager, for a port no device is listed for.
    wchar_t wideName[32], target[kValueChars];
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wideName, 32);
    if (QueryDosDeviceW(wideName, target, kValueChars) != 0)
        narrow(target, facts->resolved, sizeof facts->resolved);
    if (findPort(root, wideName, facts)) copyText(facts->ttyName, name, sizeof facts->ttyName);
}

void serialFactsFor(const char *path, SerialFacts *facts) {
    serialFactsFrom(kSystemRoot, path, facts);
}
