// The file layer's temporary files: private while they are being written, and those a killed
// process left behind removed at the next save beside them. Also the private log files.
#include "platform/file.h"
#include "state_test_support.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "state/state_file.h"

using namespace statetest;

namespace {

class FileLayer : public ::testing::Test {
  protected:
    TempWorkDir work_{"kq57-file-test"};
};

mode_t modeOf(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 ? (st.st_mode & 07777) : 0;
}

const uint8_t kOld[142] = {1, 2, 3};
const uint8_t kNew[142] = {9, 8, 7};

// Each way a file is replaced by a temporary file, on target.
struct Route {
    const char *what;
    const char *target;
    mode_t targetMode; // of the file in place beforehand, 0 for none
    mode_t finalMode;  // of the file in place afterwards (umask 022)
    int (*save)(const char *target);
};

const Route kRoutes[] = {
    {"state file save", "kq57.ovl", 0644, 0644,
     [](const char *t) { return filePatch(t, 142, 0, kNew, 142); }},
    {"state file creation", "kq57.ovl", 0, 0600,
     [](const char *t) { return fileCreate(t, kNew, 142, false); }},
    {"state file replacement", "kq57.ovl", 0640, 0640,
     [](const char *t) { return fileCreate(t, kNew, 142, true); }},
    {"profile output", "pager.txt", 0644, 0600,
     [](const char *t) { return fileCreatePrivate(t, kNew, 142); }},
};

// The file size limit kills the process part-way through writing the temporary file, as a
// kill between its creation and its rename would.
[[noreturn]] void saveKilledPartWay(const Route &r) {
    rlimit noCore = {0, 0};
    rlimit small = {100, 100};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGXFSZ, SIG_DFL);
    setrlimit(RLIMIT_FSIZE, &small);
    r.save(r.target);
    exit(0);
}

// TARGET.PID-RANDOM.tmp: 16 lower-case hexadecimal digits of RANDOM.
bool isTemporaryNameOf(const std::string &name, const std::string &target) {
    std::string prefix = target.substr(0, kFileTemporaryPrefixMax) + ".";
    const size_t kRandomDigits = 16;
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    while (prefix.size() < name.size() && isdigit(static_cast<unsigned char>(name[prefix.size()])))
        prefix += name[prefix.size()];
    if (name.compare(prefix.size(), 1, "-") != 0) return false;
    prefix += "-";
    if (name.size() != prefix.size() + kRandomDigits + 4) return false;
    for (size_t i = prefix.size(); i < prefix.size() + kRandomDigits; i++)
        if (!isxdigit(static_cast<unsigned char>(name[i])) || isupper(name[i])) return false;
    return name.compare(name.size() - 4, 4, ".tmp") == 0;
}

void makeTarget(const Route &r) {
    unlink(r.target);
    if (r.targetMode == 0) return;
    writeFile(r.target, Bytes(kOld, kOld + 142));
    chmod(r.target, r.targetMode);
}

// A process killed between creating its temporary file and renaming it leaves the file
// beside the target: with mode 0600 whatever the target's mode, since it holds the same
// passwords. The next save removes it.
TEST_F(FileLayer, TemporaryFileIsPrivateAndALeftOneIsRemovedByTheNextSave) {
    mode_t oldMask = umask(022);
    for (const Route &r : kRoutes) {
        SCOPED_TRACE(r.what);
        makeTarget(r);
        std::vector<std::string> before = listDirectory(".");
        EXPECT_EXIT(saveKilledPartWay(r), ::testing::KilledBySignal(SIGXFSZ), "");
        std::vector<std::string> after = listDirectory(".");
        std::vector<std::string> left;
        for (const std::string &name : after)
            if (std::find(before.begin(), before.end(), name) == before.end()) left.push_back(name);
        ASSERT_EQ(left.size(), 1u);
        std::string prefix = std::string(r.target) + ".";
        EXPECT_EQ(left[0].compare(0, prefix.size(), prefix), 0) << left[0];
        EXPECT_TRUE(isTemporaryNameOf(left[0], r.target)) << left[0];
        EXPECT_EQ(modeOf(left[0].c_str()), 0600u) << left[0];
        if (r.targetMode != 0) {
            EXPECT_EQ(readFile(r.target), Bytes(kOld, kOld + 142));
        }

        ASSERT_EQ(r.save(r.target), kFileOk);
        EXPECT_EQ(listDirectory("."), std::vector<std::string>{r.target});
        EXPECT_EQ(readFile(r.target), Bytes(kNew, kNew + 142));
        EXPECT_EQ(modeOf(r.target), r.finalMode);
        unlink(r.target);
    }
    umask(oldMask);
}

// Every save of a file that holds passwords, each stopped by a kill at each of its steps.
const Route kKilledRoutes[] = {
    {"state file save over 0600", "kq57.ovl", 0600, 0600,
     [](const char *t) { return filePatch(t, 142, 0, kNew, 142); }},
    {"state file save over the user's 0640", "kq57.ovl", 0640, 0640,
     [](const char *t) { return filePatch(t, 142, 0, kNew, 142); }},
    {"state file save over the user's 0644", "kq57.ovl", 0644, 0644,
     [](const char *t) { return filePatch(t, 142, 0, kNew, 142); }},
    {"F1's settings save over the user's 0644", "kq57.ovl", 0644, 0644,
     [](const char *) {
         saveSettings();
         return kFileOk;
     }},
    {"state file creation", "kq57.ovl", 0, 0600,
     [](const char *t) { return fileCreate(t, kNew, 142, false); }},
    {"state file replacement over the user's 0640", "kq57.ovl", 0640, 0640,
     [](const char *t) { return fileCreate(t, kNew, 142, true); }},
    {"profile output over 0644", "pager.txt", 0644, 0600,
     [](const char *t) { return fileCreatePrivate(t, kNew, 142); }},
};

FileSaveStep killAt;

// Saves in a child killed at step; true when the kill came (the route has that step).
bool saveKilledAt(const Route &r, FileSaveStep step) {
    killAt = step;
    pid_t child = fork();
    if (child == 0) {
        fileSetStepHook([](FileSaveStep reachedStep) {
            if (reachedStep == killAt) raise(SIGKILL);
        });
        r.save(r.target);
        _exit(0);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// A kill at any step of a save leaves no file more open than 0600 but the target with the
// mode its user gave it, and the target holds the old contents or the new, whole.
TEST_F(FileLayer, AKillAtEveryStepOfASaveLeavesNothingMoreOpenThan0600) {
    mode_t oldMask = umask(022);
    const struct {
        FileSaveStep step;
        const char *name;
    } steps[] = {{FileStepCreated, "created"}, {FileStepOwnerSet, "owner set"},
                 {FileStepWritten, "written"}, {FileStepFlushed, "flushed"},
                 {FileStepChecked, "checked"}, {FileStepInstalled, "installed"},
                 {FileStepModeSet, "mode set"}};
    for (const Route &r : kKilledRoutes) {
        ASSERT_EQ(system("rm -rf ./*"), 0);
        resetGlobals();
        makeTarget(r);
        ASSERT_EQ(r.save(r.target), kFileOk) << r.what;
        EXPECT_EQ(modeOf(r.target), r.finalMode) << r.what;
        const Bytes saved = readFile(r.target);
        const Bytes old = r.targetMode != 0 ? Bytes(kOld, kOld + 142) : Bytes();
        int kills = 0;
        for (const auto &step : steps) {
            SCOPED_TRACE(std::string(r.what) + ", killed when " + step.name);
            ASSERT_EQ(system("rm -rf ./*"), 0);
            resetGlobals();
            makeTarget(r);
            if (!saveKilledAt(r, step.step)) continue;
            kills++;
            for (const std::string &name : listDirectory(".")) {
                mode_t mode = modeOf(name.c_str());
                if (name == r.target)
                    EXPECT_TRUE(mode == 0600 || mode == r.targetMode)
                        << name << " " << std::oct << mode;
                else
                    EXPECT_EQ(mode, 0600u) << name << " " << std::oct << mode;
            }
            Bytes now = readFile(r.target);
            EXPECT_TRUE(now == old || now == saved) << "a torn " << r.target;
        }
        EXPECT_GE(kills, 4) << r.what; // created, written, flushed, installed at least
    }
    umask(oldMask);
}

// Only temporary files of kq57's own naming (TARGET.PID-N.tmp) for the target being saved,
// left by a process that is gone, are removed; a pid above any the kernel gives is gone.
TEST_F(FileLayer, OnlyTemporaryFilesOfGoneProcessesAreRemoved) {
    for (const Route &r : kRoutes) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(system("rm -rf ./*"), 0);
        makeTarget(r);
        std::string t = r.target;
        const std::string removed[] = {t + ".99999999-0.tmp", t + ".99999999-17.tmp"};
        const std::string kept[] = {
            t + ".1-0.tmp",                   // pid 1 is alive
            t + ".99999999.tmp",              // not the pattern
            t + ".99999999-0.tmp~",           // not the pattern
            t + ".99999999-x.tmp",            // not the pattern
            t + ".099999999-0.tmp",           // not the pattern
            "other." + t + ".99999999-0.tmp", // another target's
            t + "x.99999999-0.tmp",           // another target's
        };
        for (const std::string &name : removed) writeFile(name, Bytes(3, 0x55));
        for (const std::string &name : kept) writeFile(name, Bytes(3, 0x55));
        const std::string directory = t + ".99999999-1.tmp"; // not a file
        ASSERT_EQ(mkdir(directory.c_str(), 0755), 0);

        ASSERT_EQ(r.save(r.target), kFileOk);
        std::vector<std::string> expected(std::begin(kept), std::end(kept));
        expected.push_back(directory);
        expected.push_back(t);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listDirectory("."), expected);
    }
}

// Without replace, whatever stands at the path is left alone and told apart from a failure.
TEST_F(FileLayer, CreateWithoutReplaceLeavesAnEntryThereAlone) {
    writeFile("kq57.ovl", Bytes(kOld, kOld + 142));
    ASSERT_EQ(symlink("nowhere", "dangling"), 0);
    EXPECT_EQ(fileCreate("kq57.ovl", kNew, 142, false), kFileExists);
    EXPECT_EQ(readFile("kq57.ovl"), Bytes(kOld, kOld + 142));
    EXPECT_EQ(fileCreate("dangling", kNew, 142, false), kFileExists);
    EXPECT_EQ(listDirectory("."), (std::vector<std::string>{"dangling", "kq57.ovl"}));
    EXPECT_EQ(fileCreate("new.ovl", kNew, 142, false), kFileOk);
    EXPECT_EQ(readFile("new.ovl"), Bytes(kNew, kNew + 142));
    EXPECT_EQ(fileCreate("no-such-dir/new.ovl", kNew, 142, false), kFileFailed);
    EXPECT_EQ(fileLastError(), ENOENT);
}

// A file that cannot be made names the reason the user can act on: a missing directory is not
// a permission problem.
TEST_F(FileLayer, AMissingDirectoryIsReportedAsMissing) {
    EXPECT_EQ(fileCreate("no-such-dir/new.ovl", kNew, 142, true), kFileFailed);
    EXPECT_EQ(fileLastError(), ENOENT);
    EXPECT_EQ(fileCreatePrivate("no-such-dir/trace.txt", kNew, 142), kFileFailed);
    EXPECT_EQ(fileLastError(), ENOENT);
    ASSERT_EQ(mkdir("locked", 0500), 0);
    EXPECT_EQ(fileCreate("locked/new.ovl", kNew, 142, true), kFileFailed);
    EXPECT_EQ(fileLastError(), EACCES);
}

// A file updated in place (a second hard link keeps it from being replaced) has its left
// temporary files removed too.
TEST_F(FileLayer, InPlaceUpdateRemovesLeftTemporaryFiles) {
    writeFile("kq57.ovl", Bytes(kOld, kOld + 142));
    ASSERT_EQ(link("kq57.ovl", "second.ovl"), 0);
    writeFile("kq57.ovl.99999999-0.tmp", Bytes(3, 0x55));
    ASSERT_EQ(filePatch("kq57.ovl", 142, 0, kNew, 142), kFileOk);
    EXPECT_EQ(listDirectory("."), (std::vector<std::string>{"kq57.ovl", "second.ovl"}));
    EXPECT_EQ(readFile("second.ovl"), Bytes(kNew, kNew + 142));
}

// A trace holds passwords: created 0600, an existing file emptied and narrowed to 0600, a
// device left as it is, and a FIFO nobody reads refused at once instead of waiting.
TEST_F(FileLayer, PrivateLogFiles) {
    int fd = fileOpenPrivate("new.txt");
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(modeOf("new.txt"), 0600u);

    writeFile("old.txt", Bytes(50, 'x'));
    ASSERT_EQ(chmod("old.txt", 0644), 0);
    fd = fileOpenPrivate("old.txt");
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, "ab", 2), 2);
    close(fd);
    EXPECT_EQ(modeOf("old.txt"), 0600u);
    EXPECT_EQ(readFile("old.txt"), (Bytes{'a', 'b'}));

    mode_t nullMode = modeOf("/dev/null");
    fd = fileOpenPrivate("/dev/null");
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EQ(modeOf("/dev/null"), nullMode);

    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    EXPECT_EQ(fileOpenPrivate("fifo"), kFileFailed);
    EXPECT_EQ(fileLastError(), ENXIO);
    EXPECT_EQ(modeOf("fifo"), 0644u);
}

// Temporary names are random: every name of the old predictable form (and a hundred of them)
// made beforehand by someone else leaves each save free to go on, and takes nothing of theirs.
TEST_F(FileLayer, PredictableNamesMadeBeforehandDoNotStopASave) {
    for (const Route &r : kRoutes) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(system("rm -rf ./*"), 0);
        makeTarget(r);
        std::vector<std::string> blockers;
        for (int n = 0; n < kFileTemporaryTries; n++)
            blockers.push_back(std::string(r.target) + "." + std::to_string(getpid()) + "-" +
                               std::to_string(n) + ".tmp");
        for (const std::string &name : blockers) writeFile(name, Bytes(3, 0x55));
        ASSERT_EQ(r.save(r.target), kFileOk) << strerror(fileLastError());
        EXPECT_EQ(readFile(r.target), Bytes(kNew, kNew + 142));
        for (const std::string &name : blockers) EXPECT_EQ(readFile(name), Bytes(3, 0x55)) << name;
        EXPECT_EQ(listDirectory(".").size(), blockers.size() + 1);
    }
}

int randomCalls = 0;
unsigned long long sameRandom() {
    randomCalls++;
    return 0xabcULL;
}

// Where every name tried is taken (the random source made constant, its one name made
// beforehand), a save stops after kFileTemporaryTries tries with its own reason, and the
// target and the file in the way are left as they were.
TEST_F(FileLayer, EveryNameTakenEndsTheSaveWithItsOwnReason) {
    for (const Route &r : kRoutes) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(system("rm -rf ./*"), 0);
        resetGlobals();
        makeTarget(r);
        const Bytes before = r.targetMode != 0 ? readFile(r.target) : Bytes();
        const std::string taken =
            std::string(r.target) + "." + std::to_string(getpid()) + "-0000000000000abc.tmp";
        writeFile(taken, Bytes(3, 0x55));
        randomCalls = 0;
        fileSetRandomHook(sameRandom);
        EXPECT_EQ(r.save(r.target), kFileFailed);
        EXPECT_EQ(fileLastError(), EEXIST);
        EXPECT_EQ(randomCalls, kFileTemporaryTries);
        EXPECT_EQ(readFile(taken), Bytes(3, 0x55));
        if (r.targetMode != 0) {
            EXPECT_EQ(readFile(r.target), before);
        } else {
            EXPECT_EQ(listDirectory("."), std::vector<std::string>{taken});
        }
    }
    EXPECT_STREQ(fileErrorText(EEXIST),
                 "no free name for a temporary file beside it: every one tried was taken");
}

// Names up to the limit of a directory entry are saved: the temporary name takes a prefix of
// the target's, and the removal of those left by a process that is gone still finds them.
TEST_F(FileLayer, TargetNamesUpToTheLimitCanBeSaved) {
    for (size_t length : {size_t{224}, size_t{245}, size_t{250}, size_t{255}}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(system("rm -rf ./*"), 0);
        const std::string name(length, 'n');
        const std::string left = name.substr(0, kFileTemporaryPrefixMax) + ".99999999-0.tmp";
        ASSERT_EQ(fileCreate(name.c_str(), kOld, 142, false), kFileOk) << strerror(fileLastError());
        writeFile(left, Bytes(3, 0x55));
        FileIdentity identity;
        uint8_t read[142];
        ASSERT_EQ(fileReadPrefix(name.c_str(), read, 142, &identity), 142);
        EXPECT_EQ(filePatch(name.c_str(), 142, 0, kNew, 142, &identity), kFileOk)
            << strerror(fileLastError());
        EXPECT_EQ(readFile(name), Bytes(kNew, kNew + 142));
        EXPECT_EQ(listDirectory("."), std::vector<std::string>{name});
        EXPECT_EQ(fileCreate(name.c_str(), kOld, 142, true), kFileOk);
        EXPECT_EQ(fileCheckCreatable(name.c_str(), 142), kFileOk);
        EXPECT_EQ(fileCreatePrivate(name.c_str(), kNew, 142), kFileOk);
        EXPECT_EQ(readFile(name), Bytes(kNew, kNew + 142));
    }
}

// Every save works below a working directory deeper than PATH_MAX: nothing turns the name
// into an absolute path.
TEST_F(FileLayer, SavesWorkBelowAWorkingDirectoryDeeperThanPathMax) {
    const std::string step(200, 'd');
    size_t depth = 0;
    while (depth <= PATH_MAX) {
        ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
        ASSERT_EQ(chdir(step.c_str()), 0);
        depth += step.size() + 1;
    }
    char cwd[PATH_MAX];
    ASSERT_EQ(getcwd(cwd, sizeof cwd), nullptr); // the system cannot name it
    EXPECT_EQ(fileCreate("kq57.ovl", kOld, 142, false), kFileOk) << strerror(fileLastError());
    EXPECT_EQ(fileCreate("kq57.ovl", kNew, 142, true), kFileOk) << strerror(fileLastError());
    FileIdentity identity;
    uint8_t read[142];
    ASSERT_EQ(fileReadPrefix("kq57.ovl", read, 142, &identity), 142);
    EXPECT_EQ(filePatch("kq57.ovl", 142, 0, kOld, 142, &identity), kFileOk)
        << strerror(fileLastError());
    ASSERT_EQ(symlink("kq57.ovl", "link.ovl"), 0);
    EXPECT_EQ(filePatch("link.ovl", 142, 0, kNew, 142), kFileOk) << strerror(fileLastError());
    EXPECT_EQ(fileCheckCreatable("p.txt", 142), kFileOk) << strerror(fileLastError());
    EXPECT_EQ(fileCreatePrivate("p.txt", kNew, 142), kFileOk) << strerror(fileLastError());
    EXPECT_EQ(readFile("kq57.ovl"), Bytes(kNew, kNew + 142));
    EXPECT_EQ(listDirectory("."), (std::vector<std::string>{"kq57.ovl", "link.ovl", "p.txt"}));
}

bool isSymlink(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}

// An output file is saved only where its entry is what the check found: nothing, the same
// file, or a link to the same file. A link or a file put there since is refused, and neither
// it nor what it leads to is written.
TEST_F(FileLayer, ACheckedTargetChangedSinceIsNeitherWrittenNorWrittenThrough) {
    const Bytes victim(kOld, kOld + 142);
    const struct {
        const char *what;
        void (*before)();
        void (*after)(); // between the check and the save
        bool saved;
    } kCases[] = {
        {"nothing, still nothing", [] {}, [] {}, true},
        {"a file, still it", [] { writeFile("out.txt", Bytes(5, 'o')); }, [] {}, true},
        {"a link to a file, still it",
         [] {
             writeFile("a.txt", Bytes(5, 'a'));
             symlink("a.txt", "out.txt");
         },
         [] {}, true},
        {"a dangling link, still it", [] { symlink("nowhere.txt", "out.txt"); }, [] {}, true},
        {"nothing, then a link to another file", [] {}, [] { symlink("victim.txt", "out.txt"); },
         false},
        {"nothing, then a file", [] {}, [] { writeFile("out.txt", Bytes(5, 'x')); }, false},
        {"a file, then a link to another file", [] { writeFile("out.txt", Bytes(5, 'o')); },
         [] {
             unlink("out.txt");
             symlink("victim.txt", "out.txt");
         },
         false},
        {"a file, then another file", [] { writeFile("out.txt", Bytes(5, 'o')); },
         [] {
             writeFile("other.txt", Bytes(5, 'x'));
             rename("other.txt", "out.txt");
         },
         false},
        {"a link, then a link to another file",
         [] {
             writeFile("a.txt", Bytes(5, 'a'));
             symlink("a.txt", "out.txt");
         },
         [] {
             unlink("out.txt");
             symlink("victim.txt", "out.txt");
         },
         false},
        {"a dangling link, then one to another file", [] { symlink("nowhere.txt", "out.txt"); },
         [] {
             unlink("out.txt");
             symlink("victim.txt", "out.txt");
         },
         false},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(system("rm -rf ./*"), 0);
        resetGlobals();
        writeFile("victim.txt", victim);
        c.before();
        FileIdentity checked;
        ASSERT_EQ(fileCheckCreatable("out.txt", 142, &checked), kFileOk);
        c.after();
        std::vector<std::string> entries = listDirectory(".");
        bool wasLink = isSymlink("out.txt");
        Bytes was = wasLink || access("out.txt", F_OK) != 0 ? Bytes() : readFile("out.txt");
        int result = fileCreatePrivate("out.txt", kNew, 142, &checked);
        EXPECT_EQ(readFile("victim.txt"), victim);
        if (c.saved) {
            EXPECT_EQ(result, kFileOk) << strerror(fileLastError());
            EXPECT_EQ(readFile("out.txt"), Bytes(kNew, kNew + 142));
            continue;
        }
        EXPECT_EQ(result, kFileFailed);
        EXPECT_EQ(fileLastError(), ESTALE);
        EXPECT_EQ(listDirectory("."), entries);
        EXPECT_EQ(isSymlink("out.txt"), wasLink);
        if (!wasLink) {
            EXPECT_EQ(readFile("out.txt"), was);
        }
    }
}

FileSaveStep swapAt;
void swapInTheForeignFile(FileSaveStep step) {
    if (step == swapAt) {
        ASSERT_EQ(renameat2(AT_FDCWD, "kq57.ovl", AT_FDCWD, "foreign.ovl", RENAME_EXCHANGE), 0);
    }
}

// A foreign file swapped into kq57.ovl's entry after the save read the file, or even after the
// entry was checked just before the rename, is found and left in the entry, whole; the save
// fails with ESTALE, and nothing of it is left beside.
TEST_F(FileLayer, AForeignFileSwappedInDuringASaveIsLeftInPlace) {
    const Bytes foreign(142, 'F');
    for (FileSaveStep step : {FileStepCreated, FileStepFlushed, FileStepChecked}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(system("rm -rf ./*"), 0);
        resetGlobals();
        writeFile("kq57.ovl", Bytes(kOld, kOld + 142));
        writeFile("foreign.ovl", foreign);
        FileIdentity identity;
        uint8_t read[142];
        ASSERT_EQ(fileReadPrefix("kq57.ovl", read, 142, &identity), 142);
        swapAt = step;
        fileSetStepHook(swapInTheForeignFile);
        EXPECT_EQ(filePatch("kq57.ovl", 142, 0, kNew, 142, &identity), kFileFailed);
        EXPECT_EQ(fileLastError(), ESTALE);
        EXPECT_EQ(readFile("kq57.ovl"), foreign);
        EXPECT_EQ(readFile("foreign.ovl"), Bytes(kOld, kOld + 142));
        EXPECT_EQ(listDirectory("."), (std::vector<std::string>{"foreign.ovl", "kq57.ovl"}));
    }
}

// A swapper between the two names, each exchange atomic, in a process of its own: the foreign
// file in and out again, then kq57.ovl left in place for kSwapPauseMicros, so that most saves
// find their file and the swap lands at any moment of one. It stops when told to and says
// so, so that the directory is looked at while it holds still.
struct Swapper {
    std::atomic<int> command; // kRun, kHold, kStop
    std::atomic<int> holding;
    std::atomic<long> swaps;
};
constexpr int kRun = 0;
constexpr int kHold = 1;
constexpr int kStop = 2;
constexpr long kSwapPauseMicros = 200;

long micros() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000L + t.tv_nsec / 1000;
}

bool exchange() {
    return renameat2(AT_FDCWD, "kq57.ovl", AT_FDCWD, "foreign.ovl", RENAME_EXCHANGE) == 0;
}

[[noreturn]] void swapUntilStopped(Swapper *s) {
    while (s->command.load() != kStop) {
        if (s->command.load() == kHold) {
            s->holding.store(1);
            continue;
        }
        if (exchange()) {
            s->swaps.fetch_add(1);
            while (!exchange()) {
            }
        }
        // Paced by the clock, not asleep: the pause is the swapper's rhythm, not a wait.
        for (long until = micros() + kSwapPauseMicros; micros() < until;) {
            if (s->command.load() != kRun) break;
        }
    }
    _exit(0);
}

void holdSwapper(Swapper *s) {
    s->holding.store(0);
    s->command.store(kHold);
    while (s->holding.load() != 1) sched_yield();
}

void resumeSwapper(Swapper *s) {
    s->command.store(kRun);
}

// The name of the directory's file with inode, empty for none.
std::string nameOf(ino_t inode) {
    for (const std::string &name : listDirectory(".")) {
        struct stat st;
        if (lstat(name.c_str(), &st) == 0 && st.st_ino == inode) return name;
    }
    return "";
}

// Whether a file of the directory is the one with inode, holding contents.
bool fileThere(ino_t inode, const Bytes &contents) {
    std::string name = nameOf(inode);
    return !name.empty() && readFile(name) == contents;
}

// Puts the file with inode at name by an exchange (which removes nothing); true if it moved.
bool exchangeInto(ino_t inode, const char *name) {
    std::string now = nameOf(inode);
    if (now.empty() || now == name) return false;
    EXPECT_EQ(renameat2(AT_FDCWD, now.c_str(), AT_FDCWD, name, RENAME_EXCHANGE), 0) << now;
    return true;
}

// A real process swaps kq57.ovl with a foreign file all through the saves of the state file:
// no save writes into the foreign file or removes it, whichever moment the swap lands in.
TEST_F(FileLayer, ASwapRacedAgainstSavesNeverLosesTheFileSwappedIn) {
    resetGlobals();
    const Bytes foreign(142, 'F');
    writeFile("kq57.ovl", Bytes(kOld, kOld + 142));
    writeFile("foreign.ovl", foreign);
    struct stat st;
    ASSERT_EQ(stat("foreign.ovl", &st), 0);
    const ino_t foreignInode = st.st_ino;
    if (renameat2(AT_FDCWD, "kq57.ovl", AT_FDCWD, "foreign.ovl", RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "no exchanging rename here: " << strerror(errno);
    ASSERT_EQ(renameat2(AT_FDCWD, "kq57.ovl", AT_FDCWD, "foreign.ovl", RENAME_EXCHANGE), 0);
    FileIdentity identity;
    uint8_t read[142];
    ASSERT_EQ(fileReadPrefix("kq57.ovl", read, 142, &identity), 142);

    void *shared =
        mmap(nullptr, sizeof(Swapper), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    Swapper *swapper = new (shared) Swapper{{kRun}, {0}, {0}};
    pid_t child = fork();
    if (child == 0) swapUntilStopped(swapper);
    ASSERT_GT(child, 0);

    constexpr int kTries = 2000;
    int saved = 0, refused = 0, lost = 0, other = 0, displaced = 0;
    Bytes mine(kOld, kOld + 142);
    for (int i = 0; i < kTries; i++) {
        uint8_t next[142] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0x5A};
        int result = filePatch("kq57.ovl", 142, 0, next, 142, &identity);
        holdSwapper(swapper);
        if (result == kFileOk) {
            saved++;
            mine.assign(next, next + 142);
        } else if (fileLastError() == ESTALE) {
            refused++;
        } else {
            other++;
        }
        if (!fileThere(foreignInode, foreign)) lost++;
        EXPECT_TRUE(fileThere(static_cast<ino_t>(identity.inode), mine)) << "try " << i;
        // A swap between two steps of the save's own exchanges may leave either file under
        // another name (never removed); both are put back for the next try.
        bool moved = exchangeInto(foreignInode, "foreign.ovl");
        if (exchangeInto(static_cast<ino_t>(identity.inode), "kq57.ovl") || moved) displaced++;
        resumeSwapper(swapper);
        if (lost > 0) break;
    }
    swapper->command.store(kStop);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    printf("%d tries, %ld swaps: %d saved, %d refused (%d with a file displaced), %d lost, "
           "%d other\n",
           kTries, swapper->swaps.load(), saved, refused, displaced, lost, other);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(other, 0);
    EXPECT_GT(saved, 0);
    munmap(shared, sizeof(Swapper));
}

} // namespace
