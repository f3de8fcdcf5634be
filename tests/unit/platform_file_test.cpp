// The file layer's temporary files: private while they are being written, and those a killed
// process left behind removed at the next save beside them. Also the private log files.
#include "platform/file.h"
#include "state_test_support.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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
        EXPECT_EQ(left[0].substr(left[0].size() - 6), "-0.tmp") << left[0];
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
    } steps[] = {{FileStepCreated, "created"},     {FileStepOwnerSet, "owner set"},
                 {FileStepWritten, "written"},     {FileStepFlushed, "flushed"},
                 {FileStepInstalled, "installed"}, {FileStepModeSet, "mode set"}};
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

} // namespace
