// Saving the state file: the image and settings sections, the fatal reports, and the
// atomic replacement that never leaves a torn or half-written file.
#include "platform/file.h"
#include "state/state_file.h"
#include "state_test_support.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace statetest;

namespace {

using StateSaveTest = StateFileTest;

TEST_F(StateSaveTest, SaveImageLeavesImageInMemoryUnchanged) {
    fillPattern(pagerImage);
    PagerImage before;
    memcpy(before, pagerImage, sizeof before);
    saveImage();
    EXPECT_EQ(memcmp(before, pagerImage, sizeof before), 0);
}

// Each save changes its own section only.
TEST_F(StateSaveTest, EachSaveWritesOnlyItsSection) {
    Bytes old = readFile(kStateFileName);
    fillPattern(pagerImage);
    serialSettings.port = 2;
    saveImage();
    EXPECT_EQ(readFile(kStateFileName), hexBytes(kPatternFileHex));

    saveSettings();
    EXPECT_EQ(readFile(kStateFileName), withSettings(hexBytes(kPatternFileHex), kCom2SettingsHex));
}

// What the program saves it finds again at the next start, merged into the default.
TEST_F(StateSaveTest, SaveThenLoadRoundTrip) {
    memcpy(pagerImage + 4, "  MY  PAGER   ", 14);
    pagerImage[32] = 0x82; // address 1 disabled
    pagerImage[56] = 0x12; // password: saved but never taken back
    pagerImage[49] = 0x88; // address type: not the user's either
    for (int i = 70; i < 76; i++) pagerImage[i] = static_cast<uint8_t>(0xA0 + i);
    pagerImage[83] = 0xFA;
    PagerImage edited;
    memcpy(edited, pagerImage, sizeof edited);
    serialSettings.port = 2;
    saveImage();
    saveSettings();

    resetImageToDefault();
    serialSettings = kDefaultSerialSettings;
    loadState();

    PagerImage expected;
    memcpy(expected, DefaultImage, sizeof expected);
    mergeUnderUserMask(expected, edited);
    EXPECT_EQ(memcmp(expected, pagerImage, sizeof expected), 0);
    EXPECT_EQ(memcmp(pagerImage + 4, "  MY  PAGER   ", 14), 0);
    EXPECT_EQ(pagerImage[70], 0xA0 + 70);
    EXPECT_EQ(pagerImage[56], 0x00);
    EXPECT_EQ(pagerImage[49], 0x00);
    EXPECT_EQ(pagerImage[83], 0x0A); // low nibble only
    EXPECT_EQ(serialSettings.port, 2);
}

// A short file gets the saved section at its place and zeros where nothing was; a long one
// keeps everything behind the sections as it was.
TEST_F(StateSaveTest, ShortFileIsCompletedAndLongFileKeepsItsTail) {
    Bytes file = encodeFile(DefaultImage, kDefaultSerialSettings);
    file.resize(130); // image section only
    writeFile(kStateFileName, file);
    serialSettings.port = 2;
    saveSettings();
    Bytes saved = readFile(kStateFileName);
    ASSERT_EQ(saved.size(), 142u);
    EXPECT_EQ(saved, withSettings(hexBytes(kDefaultFileHex), kCom2SettingsHex));
    loadState(); // whole again

    writeFile(kStateFileName, Bytes(40, 0xEE));
    saveImage();
    saved = readFile(kStateFileName);
    ASSERT_EQ(saved.size(), 142u);
    Bytes zeroSettings = hexBytes(kDefaultFileHex);
    zeroSettings.resize(130);
    zeroSettings.resize(142, 0x00);
    EXPECT_EQ(saved, zeroSettings);

    file = encodeFile(DefaultImage, kDefaultSerialSettings);
    file.resize(300, 0x77);
    writeFile(kStateFileName, file);
    saveSettings();
    Bytes expected = withSettings(hexBytes(kDefaultFileHex), kCom2SettingsHex);
    expected.resize(300, 0x77);
    EXPECT_EQ(readFile(kStateFileName), expected);
}

TEST_F(StateSaveTest, RemovedFileIsFatal) {
    unlink(kStateFileName);
    EXPECT_EXIT((reportToStderr(), saveImage()), ::testing::ExitedWithCode(1),
                reportPattern("File system error.", 403));
    EXPECT_EXIT((reportToStderr(), saveSettings()), ::testing::ExitedWithCode(1),
                reportPattern("File system error.", 405));
    EXPECT_EQ(listDirectory("."), std::vector<std::string>{}); // never created
}

// Every way the replacement can fail: the report, the old bytes still in place, and no
// temporary file left behind.
struct SaveFault {
    const char *what;
    void (*make)();    // in the test process, before the save
    void (*inChild)(); // in the dying process, just before the save
    void (*undo)();
};

void noop() {}

const SaveFault kSaveFaults[] = {
    {"read-only file", [] { chmod(kStateFileName, 0444); }, noop,
     [] { chmod(kStateFileName, 0644); }},
    {"directory in place of the file", [] { unlink(kStateFileName), mkdir(kStateFileName, 0755); },
     noop, noop},
    {"dangling symlink", [] { unlink(kStateFileName), (void)!symlink("gone.ovl", kStateFileName); },
     noop, noop},
    {"disk full while writing", noop,
     [] {
         // The file size limit makes the write fail part-way, as a full disk does.
         signal(SIGXFSZ, SIG_IGN);
         rlimit limit = {100, 100};
         setrlimit(RLIMIT_FSIZE, &limit);
     },
     noop},
};

TEST_F(StateSaveTest, FailedSaveIsFatalAndKeepsTheOldFile) {
    fillPattern(pagerImage);
    serialSettings.port = 2;
    for (const SaveFault &f : kSaveFaults) {
        for (int which = 0; which < 2; which++) {
            SCOPED_TRACE(std::string(f.what) + (which == 0 ? ", image" : ", settings"));
            Bytes old = encodeFile(DefaultImage, kDefaultSerialSettings);
            writeFile(kStateFileName, old);
            f.make();
            std::vector<std::string> before = listDirectory(".");
            struct stat stBefore;
            bool hadFile = lstat(kStateFileName, &stBefore) == 0 && S_ISREG(stBefore.st_mode);

            if (which == 0)
                EXPECT_EXIT((reportToStderr(), f.inChild(), saveImage()),
                            ::testing::ExitedWithCode(1), reportPattern("File system error.", 403));
            else
                EXPECT_EXIT((reportToStderr(), f.inChild(), saveSettings()),
                            ::testing::ExitedWithCode(1), reportPattern("File system error.", 405));

            EXPECT_EQ(listDirectory("."), before); // no temporary file
            if (hadFile) {
                EXPECT_EQ(readFile(kStateFileName), old);
                struct stat stAfter;
                ASSERT_EQ(lstat(kStateFileName, &stAfter), 0);
                EXPECT_EQ(stAfter.st_ino, stBefore.st_ino);
            }
            f.undo();
            rmdir(kStateFileName);
            unlink(kStateFileName);
        }
    }
}

// The report says which file could not be saved, why, and what to do.
TEST_F(StateSaveTest, FailedSaveSaysWhyAndWhatToDo) {
    const struct {
        void (*make)();
        void (*save)();
        int code;
        const char *advice; // after "cannot save kq57.ovl in DIR: "
    } cases[] = {
        {[] { chmod(kStateFileName, 0444); }, saveImage, 403,
         "Permission denied: make it writable for you (chmod u+w) and start kq57 again"},
        {[] { unlink(kStateFileName); }, saveSettings, 405,
         "No such file or directory: create it with 'kq57-state init'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.advice);
        c.make();
        EXPECT_EXIT((reportToStderr(), c.save()), ::testing::ExitedWithCode(1),
                    reportPattern("File system error.", c.code,
                                  "cannot save kq57.ovl in " + dir_ + ": " + c.advice));
    }
}

// Every temporary name taken (the random source made constant, its name made beforehand):
// the report says so and what to do, and the file is unchanged.
TEST_F(StateSaveTest, EveryTemporaryNameTakenSaysWhatToDo) {
    const Bytes before = readFile(kStateFileName);
    auto takeTheOneName = [] {
        fileSetRandomHook([] { return 0xabcULL; });
        writeFile(std::string(kStateFileName) + "." + std::to_string(getpid()) +
                      "-0000000000000abc.tmp",
                  Bytes(3, 0x55));
    };
    EXPECT_EXIT((reportToStderr(), takeTheOneName(), saveSettings()), ::testing::ExitedWithCode(1),
                reportPattern("File system error.", 405,
                              "cannot save kq57.ovl in " + dir_ +
                                  ": no free name for a temporary file beside it: every one "
                                  "tried was taken: kq57.ovl is unchanged; remove the "
                                  "kq57.ovl.*.tmp files that are not yours (or move to a "
                                  "directory only you may write) and start kq57 again"));
    EXPECT_EQ(readFile(kStateFileName), before);
}

// kq57-state saves with the same code: its remedies name its own command, not kq57.
TEST_F(StateSaveTest, RemediesNameTheProgramThatSaves) {
    const struct {
        void (*make)();
        const char *advice; // after "cannot save kq57.ovl in DIR: "
    } cases[] = {
        {[] { chmod(kStateFileName, 0444); },
         "Permission denied: make it writable for you (chmod u+w) and run 'kq57-state import' "
         "again"},
        {[] { rename(kStateFileName, "moved.ovl"), (void)!symlink("moved.ovl", kStateFileName); },
         "kq57.ovl was replaced while kq57-state ran: nothing was saved; find out what replaced "
         "it, and run 'kq57-state import' again"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.advice);
        ASSERT_EQ(system("rm -rf ./*"), 0);
        writeFile(kStateFileName, encodeFile(DefaultImage, kDefaultSerialSettings));
        loadState();
        c.make();
        EXPECT_EXIT((reportToStderr(), setStateFileUser("kq57-state", "run 'kq57-state import'"),
                     saveImage()),
                    ::testing::ExitedWithCode(1),
                    reportPattern("File system error.", 403,
                                  "cannot save kq57.ovl in " + dir_ + ": " + c.advice));
    }
}

// Where a new file could not take the old one's place unchanged, the file is updated where
// it is: same inode, same links, only the saved section changed, nothing left beside it.
TEST_F(StateSaveTest, UnwritableDirectoryOrHardLinkUpdatesInPlace) {
    struct Case {
        const char *what;
        void (*make)();
        void (*undo)();
    };
    const Case cases[] = {
        // No write bit on the directory: even root, which the kernel would let rename,
        // keeps to the directory as the user set it.
        {"read-only directory", [] { chmod(".", 0555); }, [] { chmod(".", 0755); }},
        {"second hard link", [] { (void)!link(kStateFileName, "other.ovl"); },
         [] { unlink("other.ovl"); }},
    };
    for (const Case &c : cases) {
        for (int which = 0; which < 2; which++) {
            SCOPED_TRACE(std::string(c.what) + (which == 0 ? ", image" : ", settings"));
            resetImageToDefault();
            serialSettings = kDefaultSerialSettings;
            writeFile(kStateFileName, encodeFile(DefaultImage, kDefaultSerialSettings));
            c.make();
            std::vector<std::string> names = listDirectory(".");
            struct stat before;
            ASSERT_EQ(stat(kStateFileName, &before), 0);
            if (which == 0) {
                fillPattern(pagerImage);
                saveImage();
            } else {
                serialSettings.port = 2;
                saveSettings();
            }
            struct stat after;
            ASSERT_EQ(stat(kStateFileName, &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_nlink, before.st_nlink);
            EXPECT_EQ(readFile(kStateFileName), encodeFile(pagerImage, serialSettings));
            EXPECT_EQ(listDirectory("."), names);
            c.undo();
        }
    }
}

// The new file takes the old one's permissions, whatever the umask, and really is a new
// file (renamed into place), not the old one written over.
TEST_F(StateSaveTest, SaveKeepsPermissions) {
    ASSERT_EQ(chmod(kStateFileName, 0604), 0);
    struct stat before;
    ASSERT_EQ(stat(kStateFileName, &before), 0);
    mode_t oldMask = umask(077);
    saveSettings();
    struct stat after;
    ASSERT_EQ(stat(kStateFileName, &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_NE(after.st_ino, before.st_ino);
    saveImage();
    umask(oldMask);
    ASSERT_EQ(stat(kStateFileName, &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(listDirectory("."), std::vector<std::string>{kStateFileName});
}

TEST_F(StateSaveTest, SymlinkedFileKeepsTheLink) {
    ASSERT_EQ(mkdir("data", 0755), 0);
    ASSERT_EQ(rename(kStateFileName, "data/real.ovl"), 0);
    ASSERT_EQ(symlink("data/real.ovl", kStateFileName), 0);
    serialSettings.port = 2;
    saveSettings();

    struct stat st;
    ASSERT_EQ(lstat(kStateFileName, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    char target[64] = {};
    ASSERT_GT(readlink(kStateFileName, target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "data/real.ovl");
    EXPECT_EQ(readFile("data/real.ovl"), encodeFile(DefaultImage, serialSettings));
    EXPECT_EQ(listDirectory("data"), std::vector<std::string>{"real.ovl"});
    EXPECT_EQ(listDirectory("."), (std::vector<std::string>{"data", kStateFileName}));
}

// Every entry of the working directory and of data/ with what it holds: its inode, and the
// link's target or a hash of the bytes.
std::vector<std::string> snapshot() {
    std::vector<std::string> out;
    for (const char *dir : {".", "data"}) {
        for (const std::string &name : listDirectory(dir)) {
            std::string path = std::string(dir) + "/" + name;
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) continue;
            std::string entry = path + " " + std::to_string(st.st_ino) + " ";
            char target[256] = {};
            if (S_ISLNK(st.st_mode) && readlink(path.c_str(), target, sizeof target - 1) > 0)
                entry += std::string("-> ") + target;
            else if (S_ISREG(st.st_mode)) {
                Bytes bytes = readFile(path);
                entry += std::to_string(
                    std::hash<std::string>()(std::string(bytes.begin(), bytes.end())));
            }
            out.push_back(entry);
        }
    }
    return out;
}

const char kReplacedAdvice[] = "kq57.ovl was replaced while kq57 ran: nothing was saved; find out "
                               "what replaced it, and start kq57 again";

// A kq57.ovl put in the place of the one read at start (a symlink or a hard link to another
// file, another file renamed over it, a link retargeted) is never written through: F1 and F3
// end with the report, and every file stays as it was.
TEST_F(StateSaveTest, FileReplacedSinceStartIsNeverWrittenThrough) {
    struct Case {
        const char *what;
        bool linkedAtStart; // kq57.ovl a symlink to data/real.ovl when the program starts
        void (*replace)();
    };
    const Case cases[] = {
        {"symlink to another file", false,
         [] { rename(kStateFileName, "moved.ovl"), (void)!symlink("victim", kStateFileName); }},
        {"hard link to another file", false,
         [] { rename(kStateFileName, "moved.ovl"), (void)!link("victim", kStateFileName); }},
        {"another file renamed over it", false, [] { rename("victim", kStateFileName); }},
        {"a dangling symlink", false,
         [] { unlink(kStateFileName), (void)!symlink("gone.ovl", kStateFileName); }},
        {"its link retargeted", true,
         [] { unlink(kStateFileName), (void)!symlink("victim", kStateFileName); }},
        {"the file behind its link replaced", true, [] { rename("victim", "data/real.ovl"); }},
    };
    for (const Case &c : cases) {
        for (int which = 0; which < 2; which++) {
            SCOPED_TRACE(std::string(c.what) + (which == 0 ? ", image" : ", settings"));
            ASSERT_EQ(system("rm -rf ./*"), 0);
            ASSERT_EQ(mkdir("data", 0755), 0);
            const char *real = c.linkedAtStart ? "data/real.ovl" : kStateFileName;
            writeFile(real, encodeFile(DefaultImage, kDefaultSerialSettings));
            if (c.linkedAtStart) {
                ASSERT_EQ(symlink("data/real.ovl", kStateFileName), 0);
            }
            writeFile("victim", encodeFile(DefaultImage, kDefaultSerialSettings));
            forgetStateFile();
            loadState();
            serialSettings.port = 2;
            saveSettings(); // the program's own save is no replacement
            fillPattern(pagerImage);
            saveImage();
            c.replace();
            std::vector<std::string> before = snapshot();

            if (which == 0)
                EXPECT_EXIT(
                    (reportToStderr(), saveImage()), ::testing::ExitedWithCode(1),
                    reportPattern("File system error.", 403,
                                  "cannot save kq57.ovl in " + dir_ + ": " + kReplacedAdvice));
            else
                EXPECT_EXIT(
                    (reportToStderr(), saveSettings()), ::testing::ExitedWithCode(1),
                    reportPattern("File system error.", 405,
                                  "cannot save kq57.ovl in " + dir_ + ": " + kReplacedAdvice));
            EXPECT_EQ(snapshot(), before);
        }
    }
}

// A kq57.ovl that was a symlink at start is followed at every save, to the same file, which
// the link keeps pointing at.
TEST_F(StateSaveTest, LinkThereAtStartKeepsWorking) {
    ASSERT_EQ(mkdir("data", 0755), 0);
    ASSERT_EQ(rename(kStateFileName, "data/real.ovl"), 0);
    ASSERT_EQ(symlink("data/real.ovl", kStateFileName), 0);
    loadState();
    for (int round = 0; round < 2; round++) {
        serialSettings.port = static_cast<int16_t>(2 - round);
        saveSettings();
        fillPattern(pagerImage);
        pagerImage[4] = static_cast<uint8_t>('A' + round);
        saveImage();
        EXPECT_EQ(readFile("data/real.ovl"), encodeFile(pagerImage, serialSettings));
    }
    char target[64] = {};
    ASSERT_GT(readlink(kStateFileName, target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "data/real.ovl");
    EXPECT_EQ(listDirectory("data"), std::vector<std::string>{"real.ovl"});
}

} // namespace
