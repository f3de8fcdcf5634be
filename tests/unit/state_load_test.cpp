// Loading the state file: the layout, the merge under the UserMask and the fatal reports.
#include "state/state_file.h"
#include "state_test_support.h"

#include <sys/stat.h>

using namespace statetest;

namespace {

using StateLoadTest = StateFileTest;

// The settings section of the defaults, byte for byte: five little-endian values, then
// their sum 1 + 0 + 2 + 8 + 1200 = 0x04BB.
TEST(StateFormat, SettingsSectionLayout) {
    Bytes file = encodeFile(DefaultImage, kDefaultSerialSettings);
    ASSERT_EQ(file.size(), 142u);
    Bytes settings(file.begin() + 130, file.end());
    EXPECT_EQ(settings,
              (Bytes{0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x08, 0x00, 0xB0, 0x04, 0xBB, 0x04}));
}

// Whole files byte for byte: files written by earlier versions must still load.
TEST(StateFormat, FilesByteForByte) {
    EXPECT_EQ(encodeFile(DefaultImage, kDefaultSerialSettings), hexBytes(kDefaultFileHex));
    PagerImage pattern;
    fillPattern(pattern);
    EXPECT_EQ(encodeFile(pattern, kDefaultSerialSettings), hexBytes(kPatternFileHex));
}

// The fixed bytes load: the default file gives the default image and settings.
TEST_F(StateLoadTest, LoadsTheFixedDefaultFile) {
    writeFile(kStateFileName, hexBytes(kDefaultFileHex));
    pagerImage[4] = 'X';
    serialSettings.baud = 9600;
    loadState();
    EXPECT_EQ(memcmp(pagerImage, DefaultImage, kImageSize), 0);
    EXPECT_EQ(serialSettings.baud, 1200);
    EXPECT_EQ(serialSettings.port, 1);
}

// Every bit of the saved image differs from the default: the user's bits come from the
// file, all others (password, address types, model text ...) stay the built-in ones.
TEST_F(StateLoadTest, MergesUnderUserMask) {
    PagerImage saved;
    for (int i = 0; i < kImageSize; i++) saved[i] = static_cast<uint8_t>(~DefaultImage[i]);
    writeFile(kStateFileName, encodeFile(saved, SerialSettings{2, 3, 1, 7, 2400}));

    loadState();

    for (int i = 0; i < kImageSize; i++)
        EXPECT_EQ(pagerImage[i], (saved[i] & UserMask[i]) | (DefaultImage[i] & ~UserMask[i]))
            << "byte " << i;
    EXPECT_EQ(pagerImage[56], 0x00); // password: built-in
    EXPECT_EQ(pagerImage[57], 0x00);
    for (int i = 48; i < 56; i++) EXPECT_EQ(pagerImage[i], DefaultImage[i]) << "type byte " << i;
    EXPECT_EQ(pagerImage[4], static_cast<uint8_t>(~DefaultImage[4])); // title: the file's
    EXPECT_EQ(pagerImage[83], (DefaultImage[83] & 0xF0) | (saved[83] & 0x0F));
    EXPECT_EQ(serialSettings.port, 2);
    EXPECT_EQ(serialSettings.parity, 3);
    EXPECT_EQ(serialSettings.stopBits, 1);
    EXPECT_EQ(serialSettings.dataBits, 7);
    EXPECT_EQ(serialSettings.baud, 2400);
}

// The most extreme settings the UART can still be driven with are accepted, among them
// every parity code and stop-bit count (the line format takes only their low bits).
TEST_F(StateLoadTest, AcceptsUsableSettingsAtTheLimits) {
    const SerialSettings cases[] = {
        {1, 0, 1, 5, 2},     {2, 7, 2, 8, 32767}, {1, 4, 1, 6, 110},
        {1, -1, 2, 8, 1200}, {1, 8, 2, 8, 1200},  {2, -32768, 32767, 7, 2400},
        {1, 0, 0, 8, 1200},  {1, 0, 3, 8, 1200},  {1, 15, -1, 5, 9600},
    };
    for (const SerialSettings &s : cases) {
        SCOPED_TRACE("parity " + std::to_string(s.parity) + " stop bits " +
                     std::to_string(s.stopBits));
        writeFile(kStateFileName, encodeFile(DefaultImage, s));
        loadState();
        EXPECT_EQ(serialSettings.baud, s.baud);
        EXPECT_EQ(serialSettings.parity, s.parity);
        EXPECT_EQ(serialSettings.stopBits, s.stopBits);
    }
}

void setSettings(Bytes &file, SerialSettings s) {
    encodeSettingsSection(s, file.data() + 130);
}

struct DamagedCase {
    const char *what;
    int code;
    void (*damage)(Bytes &file);
};

const DamagedCase kDamagedCases[] = {
    {.what = "image byte changed",
     .code = kErrorImageDamaged,
     .damage = [](Bytes &f) { f[10] ^= 0x01; }},
    {.what = "image checksum changed",
     .code = kErrorImageDamaged,
     .damage = [](Bytes &f) { f[129] ^= 0x80; }},
    {.what = "empty file", .code = kErrorImageDamaged, .damage = [](Bytes &f) { f.clear(); }},
    {.what = "cut inside the image",
     .code = kErrorImageDamaged,
     .damage = [](Bytes &f) { f.resize(60); }},
    {.what = "settings byte changed",
     .code = kErrorSettingsDamaged,
     .damage = [](Bytes &f) { f[132] ^= 0x01; }},
    {.what = "settings checksum changed",
     .code = kErrorSettingsDamaged,
     .damage = [](Bytes &f) { f[141] ^= 0x01; }},
    {.what = "cut after the image",
     .code = kErrorSettingsDamaged,
     .damage = [](Bytes &f) { f.resize(130); }},
    {.what = "cut inside the settings",
     .code = kErrorSettingsDamaged,
     .damage = [](Bytes &f) { f.resize(139); }},
};

TEST_F(StateLoadTest, DamagedFileIsFatal) {
    for (const DamagedCase &c : kDamagedCases) {
        SCOPED_TRACE(c.what);
        Bytes file = hexBytes(kDefaultFileHex);
        c.damage(file);
        writeFile(kStateFileName, file);
        EXPECT_EXIT((reportToStderr(), loadState()), ::testing::ExitedWithCode(1),
                    reportPattern("The overlay file is damaged.", c.code));
    }
}

// Settings with a matching checksum that the program never produces (port, parity, stop
// bits, data bits, baud), and the reason the advice gives.
const struct {
    SerialSettings settings;
    const char *reason;
} kRefusedSettings[] = {
    {{0, 0, 2, 8, 1200}, "port 0, not COM1 or COM2"},
    {{3, 0, 2, 8, 1200}, "port 3, not COM1 or COM2"},
    {{1, 0, 2, 4, 1200}, "4 data bits, not 5 to 8"},
    {{1, 0, 2, 9, 1200}, "9 data bits, not 5 to 8"},
    {{1, 0, 2, 8, 0}, "0 bit/s, less than 2"}, // would divide by zero
    {{2, 0, 2, 8, 0}, "0 bit/s, less than 2"},
    {{1, 0, 2, 8, 1}, "1 bit/s, less than 2"}, // the divisor would not fit
    {{1, 0, 2, 8, -1200}, "-1200 bit/s, less than 2"},
    {{0, 0, 0, 0, 0}, "port 0, not COM1 or COM2"},
};

TEST_F(StateLoadTest, UnusableSettingsAreFatalAndSayWhy) {
    for (const auto &c : kRefusedSettings) {
        SCOPED_TRACE(c.reason);
        writeFile(kStateFileName, encodeFile(DefaultImage, c.settings));
        PagerImage image;
        SerialSettings s;
        EXPECT_EQ(readStateFile(kStateFileName, image, &s), kErrorSettingsDamaged);
        char text[1024];
        formatFatalAdvice(kErrorSettingsDamaged, text, sizeof text);
        EXPECT_EQ(std::string(text), "kq57.ovl in " + dir_ +
                                         " holds serial settings no port can use (" + c.reason +
                                         "): replace it with 'kq57-state init --force'");
        EXPECT_EXIT((reportToStderr(), loadState()), ::testing::ExitedWithCode(1),
                    reportPattern("The overlay file is damaged.", kErrorSettingsDamaged));
    }
}

TEST_F(StateLoadTest, FileThatCannotBeOpenedIsFatal) {
    struct Case {
        const char *what;
        void (*make)();
    };
    const Case cases[] = {
        {"missing", [] { unlink(kStateFileName); }},
        {"a directory", [] { unlink(kStateFileName), mkdir(kStateFileName, 0755); }},
        {"a FIFO (must not hang)", [] { unlink(kStateFileName), mkfifo(kStateFileName, 0644); }},
        {"a dangling symlink",
         [] { unlink(kStateFileName), (void)!symlink("gone", kStateFileName); }},
        {"a valid start with 200 MB behind it", [] { (void)!truncate(kStateFileName, 200 << 20); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EXIT((reportToStderr(), loadState()), ::testing::ExitedWithCode(1),
                    reportPattern("File system error.", kErrorLoadOpen));
        rmdir(kStateFileName);
        unlink(kStateFileName);
        writeFile(kStateFileName, encodeFile(DefaultImage, kDefaultSerialSettings));
    }
}

// The cleanup the program sets (screen, terminal, ports) runs before the report is printed.
TEST_F(StateLoadTest, FatalReportRunsTheCleanupFirst) {
    unlink(kStateFileName);
    EXPECT_EXIT((reportToStderr(), setFatalCleanup([] { printf("[cleanup]"); }), loadState()),
                ::testing::ExitedWithCode(1),
                "^\\[cleanup\\]" + reportPattern("File system error.", kErrorLoadOpen));
}

// The line behind the two of the report: which file, in which directory, why, what to do.
TEST_F(StateLoadTest, FatalAdviceNamesTheFileTheReasonAndTheRemedy) {
    struct Case {
        const char *what;
        void (*make)();
        int code;
        const char *advice; // %s is the working directory
    };
    const Case cases[] = {
        {"missing", [] { unlink(kStateFileName); }, kErrorLoadOpen,
         "kq57.ovl not found in %s: create it with 'kq57-state init'"},
        {"a directory", [] { unlink(kStateFileName), mkdir(kStateFileName, 0755); }, kErrorLoadOpen,
         "cannot read kq57.ovl in %s: Is a directory: put a state file made by 'kq57-state "
         "init' in its place"},
        {"a FIFO", [] { unlink(kStateFileName), mkfifo(kStateFileName, 0644); }, kErrorLoadOpen,
         "cannot read kq57.ovl in %s: not a regular file: put a state file made by "
         "'kq57-state init' in its place"},
        {"200 MB", [] { (void)!truncate(kStateFileName, 200 << 20); }, kErrorLoadOpen,
         "cannot read kq57.ovl in %s: larger than a state file can be (64 KiB): it is no "
         "state file; move it away and create one with 'kq57-state init'"},
        {"image damaged",
         [] {
             Bytes f = encodeFile(DefaultImage, kDefaultSerialSettings);
             f[3] ^= 1;
             writeFile(kStateFileName, f);
         },
         kErrorImageDamaged,
         "kq57.ovl in %s is damaged (the image does not match its checksum): replace it with "
         "'kq57-state init --force'"},
        {"settings checksum wrong",
         [] {
             Bytes f = encodeFile(DefaultImage, kDefaultSerialSettings);
             f[140] ^= 1;
             writeFile(kStateFileName, f);
         },
         kErrorSettingsDamaged,
         "kq57.ovl in %s is damaged (the settings do not match their checksum): replace it "
         "with 'kq57-state init --force'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kStateFileName, encodeFile(DefaultImage, kDefaultSerialSettings));
        c.make();
        PagerImage image;
        SerialSettings s;
        EXPECT_EQ(readStateFile(kStateFileName, image, &s), c.code);
        char text[1024], expected[1024];
        formatFatalAdvice(c.code, text, sizeof text);
        snprintf(expected, sizeof expected, c.advice, dir_.c_str());
        EXPECT_STREQ(text, expected);
        rmdir(kStateFileName);
        unlink(kStateFileName);
    }
}

// A failed check leaves the image and settings as they were (the tool relies on it).
TEST_F(StateLoadTest, ReadStateFileReportsWithoutTouching) {
    Bytes file = encodeFile(DefaultImage, kDefaultSerialSettings);
    setSettings(file, {2, 0, 2, 8, 0});
    writeFile(kStateFileName, file);
    PagerImage image;
    memset(image, 0x5A, sizeof image);
    SerialSettings s = {9, 9, 9, 9, 9};
    EXPECT_EQ(readStateFile(kStateFileName, image, &s), kErrorSettingsDamaged);
    for (uint8_t b : image) EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(s.port, 9);
    EXPECT_EQ(readStateFile("no-such-file", image, &s), kErrorLoadOpen);
}

// For a tool that needs only the settings: the same damaged files, with the image section
// ignored and the settings still checked.
TEST_F(StateLoadTest, SettingsAloneIgnoreADamagedImage) {
    for (const DamagedCase &c : kDamagedCases) {
        SCOPED_TRACE(c.what);
        Bytes file = hexBytes(kDefaultFileHex);
        setSettings(file, {2, 0, 1, 7, 2400});
        c.damage(file);
        writeFile(kStateFileName, file);
        SerialSettings s = {9, 9, 9, 9, 9};
        bool imageDamaged = false;
        int code = readStateSettings(kStateFileName, &s, &imageDamaged);
        bool settingsThere = file.size() == static_cast<size_t>(kStateFileSize);
        EXPECT_EQ(code,
                  c.code == kErrorImageDamaged && settingsThere ? kStateOk : kErrorSettingsDamaged);
        EXPECT_EQ(imageDamaged, c.code == kErrorImageDamaged);
        EXPECT_EQ(s.port, code == kStateOk ? 2 : 9);
        EXPECT_EQ(s.baud, code == 0 ? 2400 : 9);
    }
    writeFile(kStateFileName, hexBytes(kDefaultFileHex));
    SerialSettings s = {9, 9, 9, 9, 9};
    bool imageDamaged = true;
    EXPECT_EQ(readStateSettings(kStateFileName, &s, &imageDamaged), kStateOk);
    EXPECT_FALSE(imageDamaged);
    EXPECT_EQ(s.baud, 1200);
    EXPECT_EQ(readStateSettings("no-such-file", &s, &imageDamaged), kErrorLoadOpen);
}

} // namespace
