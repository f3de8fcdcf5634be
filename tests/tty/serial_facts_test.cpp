// Serial device facts from a sysfs tree laid out as the kernel makes it (directories, relative
// symlinks, attribute files) in a temporary directory, and the wake-up they call for.
#include "platform/real/serial_facts.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A sysfs tree under root, with the links as relative as the kernel's.
struct FakeSys {
    fs::path root;
    void file(const std::string &path, const std::string &text) {
        fs::path p = root / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text << "\n";
    }
    void dir(const std::string &path) { fs::create_directories(root / path); }
    void link(const std::string &path, const std::string &target) {
        fs::path p = root / path;
        fs::create_directories(p.parent_path());
        fs::create_directories(root / target);
        fs::create_symlink(fs::relative(root / target, p.parent_path()), p);
    }
    // A tty's class entry and device links: tty lives at DEVICE/tty/NAME.
    void tty(const std::string &name, const std::string &device) {
        std::string node = device + "/tty/" + name;
        file(node + "/dev", "188:0");
        link(node + "/device", device);
        link(node + "/subsystem", "class/tty");
        link("class/tty/" + name, node);
    }
    void driver(const std::string &device, const std::string &bus, const std::string &name) {
        link(device + "/driver", "bus/" + bus + "/drivers/" + name);
        link(device + "/subsystem", "bus/" + bus);
    }
    // A USB device with one interface and a usb-serial port on it; returns the port's path.
    std::string usbSerial(const std::string &name, const char *vendor, const char *product,
                          const char *bcd, const char *manufacturer, const char *productName,
                          const char *driverName, const char *latency) {
        std::string usb = "devices/pci0000:00/0000:00:14.0/usb1/1-2";
        file(usb + "/idVendor", vendor);
        file(usb + "/idProduct", product);
        file(usb + "/bcdDevice", bcd);
        file(usb + "/manufacturer", manufacturer);
        file(usb + "/product", productName);
        std::string interface = usb + "/1-2:1.0";
        file(interface + "/bInterfaceNumber", "00");
        driver(interface, "usb", driverName);
        std::string port = interface + "/" + name;
        driver(port, "usb-serial", driverName);
        if (latency) file(port + "/latency_timer", latency);
        tty(name, port);
        return port;
    }
};

class SerialFactsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::make_unique<TempWorkDir>("kq57-facts-test");
        sys.root = fs::path(dir->path()) / "sys";
        serialFactsSetRoot(sys.root.c_str());
    }
    void TearDown() override {
        serialFactsSetRoot(nullptr);
        dir.reset();
    }
    // COM1 made again, as a link to device (which need not exist here).
    std::string com1To(const char *device) {
        fs::remove("COM1");
        fs::create_symlink(device, "COM1");
        return "COM1";
    }
    SerialFacts factsFor(const std::string &path) {
        SerialFacts f;
        serialFactsFor(path.c_str(), &f);
        return f;
    }
    std::unique_ptr<TempWorkDir> dir;
    FakeSys sys;
};

std::string wakeup(const SerialFacts &f, int readBack, WakeupMethod *method) {
    char why[160];
    *method = serialWakeupFor(&f, readBack, why, sizeof why);
    return why;
}

// An FTDI adapter behind /dev/serial/by-id: the ids, the chip from bcdDevice, the latency
// timer; Linux 6.1 reads back B110 for it, and still it cannot make 110 bit/s.
TEST_F(SerialFactsTest, FtdiAdapterByIdIsWokenWithTimedBreak) {
    sys.usbSerial("ttyUSB0", "0403", "6001", "0400", "FTDI", "USB <-> Serial", "ftdi_sio", "16");
    fs::create_directories("dev/serial/by-id");
    fs::create_symlink("../../ttyUSB0", "dev/serial/by-id/usb-FTDI_USB_Serial-if00-port0");
    SerialFacts f = factsFor("dev/serial/by-id/usb-FTDI_USB_Serial-if00-port0");
    EXPECT_STREQ(f.path, "dev/serial/by-id/usb-FTDI_USB_Serial-if00-port0");
    EXPECT_EQ(std::string(f.resolved), dir->path() + "/dev/ttyUSB0"); // unplugged node
    EXPECT_STREQ(f.ttyName, "ttyUSB0");
    EXPECT_STREQ(f.driver, "ftdi_sio");
    EXPECT_FALSE(f.pseudoTerminal);
    EXPECT_TRUE(f.usb);
    EXPECT_EQ(f.vendorId, 0x0403);
    EXPECT_EQ(f.productId, 0x6001);
    EXPECT_EQ(f.bcdDevice, 0x0400);
    EXPECT_STREQ(f.manufacturer, "FTDI");
    EXPECT_STREQ(f.product, "USB <-> Serial");
    EXPECT_STREQ(f.chip, "FT232BM");
    EXPECT_EQ(f.latencyTimerMs, 16);
    WakeupMethod m;
    EXPECT_EQ(wakeup(f, 110, &m), "timed break: ftdi_sio FT232BM cannot make 110 bit/s");
    EXPECT_EQ(m, WakeupTimedBreak);
    EXPECT_EQ(wakeup(f, 9600, &m), "timed break: ftdi_sio FT232BM cannot make 110 bit/s");
    EXPECT_EQ(m, WakeupTimedBreak);
}

TEST_F(SerialFactsTest, FtdiChipFromBcdDevice) {
    const struct {
        const char *bcd, *chip;
    } cases[] = {
        {"0200", "FT232AM"}, {"0400", "FT232BM"}, {"0500", "FT2232C"},
        {"0600", "FT232R"},  {"0700", "FT2232H"}, {"0800", "FT4232H"},
        {"0900", "FT232H"},  {"1000", "FT-X"},    {"0300", ""}, // not a chip we know
    };
    for (const auto &c : cases) {
        fs::remove_all(sys.root);
        sys.usbSerial("ttyUSB3", "0403", "6001", c.bcd, "FTDI", "FT232R USB UART", "ftdi_sio", "1");
        SerialFacts f = factsFor(com1To("/dev/ttyUSB3"));
        EXPECT_STREQ(f.chip, c.chip) << c.bcd;
        EXPECT_EQ(f.latencyTimerMs, 1) << c.bcd;
    }
}

// The other USB adapters: none is known to make 110 bit/s exactly.
TEST_F(SerialFactsTest, OtherUsbAdaptersAreWokenWithTimedBreak) {
    const struct {
        const char *vendor, *product, *driver, *why;
    } cases[] = {
        {"10c4", "ea60", "cp210x",
         "timed break: cp210x cannot make 110 bit/s (a CP2102 makes 300)"},
        {"067b", "2303", "pl2303", "timed break: pl2303 is not known to make 110 bit/s exactly"},
        {"1a86", "7523", "ch341-uart",
         "timed break: ch341-uart is not known to make 110 bit/s exactly"},
    };
    for (const auto &c : cases) {
        fs::remove_all(sys.root);
        sys.usbSerial("ttyUSB1", c.vendor, c.product, "0100", "Maker", "Bridge", c.driver, nullptr);
        SerialFacts f = factsFor(com1To("/dev/ttyUSB1"));
        EXPECT_STREQ(f.driver, c.driver);
        EXPECT_TRUE(f.usb);
        EXPECT_EQ(f.vendorId, strtoul(c.vendor, nullptr, 16)) << c.driver;
        EXPECT_STREQ(f.chip, "") << c.driver;
        EXPECT_EQ(f.latencyTimerMs, -1) << c.driver;
        WakeupMethod m;
        EXPECT_EQ(wakeup(f, 110, &m), c.why);
        EXPECT_EQ(m, WakeupTimedBreak);
    }
}

// A CDC ACM modem: the tty's device is the USB interface itself.
TEST_F(SerialFactsTest, AcmDeviceFindsItsUsbDevice) {
    std::string usb = "devices/pci0000:00/0000:00:14.0/usb1/1-4";
    sys.file(usb + "/idVendor", "2341");
    sys.file(usb + "/idProduct", "0043");
    sys.file(usb + "/bcdDevice", "0001");
    sys.file(usb + "/product", "Uno");
    sys.driver(usb + "/1-4:1.0", "usb", "cdc_acm");
    sys.tty("ttyACM0", usb + "/1-4:1.0");
    SerialFacts f = factsFor(com1To("/dev/ttyACM0"));
    EXPECT_STREQ(f.resolved, "/dev/ttyACM0");
    EXPECT_STREQ(f.driver, "cdc_acm");
    EXPECT_TRUE(f.usb);
    EXPECT_EQ(f.productId, 0x0043);
    EXPECT_STREQ(f.product, "Uno");
    WakeupMethod m;
    wakeup(f, 110, &m);
    EXPECT_EQ(m, WakeupTimedBreak);
}

// cdc_acm refuses the break of a device without the break capability (EOPNOTSUPP): bytes at
// 110 bit/s where it reads that speed back, else none. An FTDI adapter that refused one still
// gets none: it reads back 110 bit/s on Linux 6.1 and makes 275.
TEST_F(SerialFactsTest, ARefusedBreakFallsBackToBytesOnlyWhere110IsReadBack) {
    const struct {
        const char *driver;
        int readBack;
        WakeupMethod method;
        const char *why;
    } cases[] = {
        {"cdc_acm", 110, WakeupBytes,
         "bytes at 110 bit/s: cdc_acm refused the break (Operation not supported) and reads back "
         "110 bit/s"},
        {"cdc_acm", 9600, WakeupNone,
         "none: the adapter cannot send a break or 110 bit/s: the pager cannot be woken through "
         "it (cdc_acm refused the break: Operation not supported; it reads back 9600 bit/s after "
         "110)"},
        {"ftdi_sio", 110, WakeupNone,
         "none: the adapter cannot send a break or 110 bit/s: the pager cannot be woken through "
         "it (ftdi_sio refused the break: Operation not supported; it reads back 110 bit/s after "
         "110)"},
    };
    for (const auto &c : cases) {
        SerialFacts f{};
        snprintf(f.driver, sizeof f.driver, "%s", c.driver);
        char why[256];
        EXPECT_EQ(serialWakeupAfterRefusedBreak(&f, c.readBack, EOPNOTSUPP, why, sizeof why),
                  c.method)
            << c.driver << " " << c.readBack;
        EXPECT_STREQ(why, c.why);
        EXPECT_EQ(serialWakeupAfterRefusedBreak(&f, c.readBack, 0, nullptr, 0), c.method);
    }
}

// The PC's own port, as Linux 6.1 lays it out (the tty's device is the PNP device the serial
// driver serves) and as 6.5 and later do (a serial-base port and controller in between): bytes
// at 110 bit/s when the speed reads back as 110.
TEST_F(SerialFactsTest, PcPortIsWokenWithBytesWhenItReadsBack110) {
    for (bool serialBase : {false, true}) {
        fs::remove_all(sys.root);
        std::string pnp = "devices/pnp0/00:04";
        sys.driver(pnp, "pnp", "serial");
        std::string device = pnp;
        if (serialBase) {
            sys.driver(pnp + "/00:04:0", "serial-base", "ctrl");
            sys.driver(pnp + "/00:04:0/00:04:0.0", "serial-base", "port");
            device = pnp + "/00:04:0/00:04:0.0";
        }
        sys.tty("ttyS0", device);
        SerialFacts f = factsFor(com1To("/dev/ttyS0"));
        EXPECT_STREQ(f.driver, "serial") << serialBase;
        EXPECT_FALSE(f.usb);
        EXPECT_EQ(f.latencyTimerMs, -1);
        WakeupMethod m;
        EXPECT_EQ(wakeup(f, 110, &m),
                  "bytes at 110 bit/s: serial (8250/16550 UART) reads back 110 bit/s");
        EXPECT_EQ(m, WakeupBytes);
        EXPECT_EQ(wakeup(f, 9600, &m), "timed break: serial reads back 9600 bit/s after 110 bit/s");
        EXPECT_EQ(m, WakeupTimedBreak);
        EXPECT_EQ(wakeup(f, 0, &m), "timed break: serial did not report its speed after 110 bit/s");
        EXPECT_EQ(m, WakeupTimedBreak);
    }
    fs::remove_all(sys.root);
    sys.driver("devices/platform/serial8250", "platform", "serial8250");
    sys.tty("ttyS1", "devices/platform/serial8250");
    SerialFacts f = factsFor(com1To("/dev/ttyS1"));
    EXPECT_STREQ(f.driver, "serial8250");
    WakeupMethod m;
    wakeup(f, 110, &m);
    EXPECT_EQ(m, WakeupBytes);
}

// A pseudo-terminal (the simulator's line) follows the speed and drops breaks: bytes.
TEST_F(SerialFactsTest, PseudoTerminalIsWokenWithBytes) {
    int master, slave;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    symlink(name, "COM2");
    SerialFacts f = factsFor("COM2");
    EXPECT_STREQ(f.resolved, name);
    EXPECT_EQ(std::string("/dev/") + f.ttyName, name);
    EXPECT_TRUE(f.pseudoTerminal);
    EXPECT_STREQ(f.driver, "");
    WakeupMethod m;
    EXPECT_EQ(wakeup(f, 110, &m),
              "bytes at 110 bit/s: a pseudo-terminal (its peer follows the speed)");
    EXPECT_EQ(m, WakeupBytes);
    close(master);
    close(slave);
}

// Nothing known: no entry at all, or a device sysfs does not describe.
TEST_F(SerialFactsTest, UnknownDeviceIsWokenWithTimedBreak) {
    SerialFacts f = factsFor("no-such-port");
    EXPECT_STREQ(f.resolved, "");
    EXPECT_STREQ(f.ttyName, "");
    EXPECT_STREQ(f.driver, "");
    EXPECT_EQ(f.latencyTimerMs, -1);
    WakeupMethod m;
    EXPECT_EQ(wakeup(f, 110, &m), "timed break: the driver is not known, so 110 bit/s is not sure");
    EXPECT_EQ(m, WakeupTimedBreak);
    f = factsFor(com1To("/dev/ttyUSB9")); // not in the tree
    EXPECT_STREQ(f.resolved, "/dev/ttyUSB9");
    EXPECT_STREQ(f.ttyName, "ttyUSB9");
    EXPECT_STREQ(f.driver, "");
}

} // namespace
