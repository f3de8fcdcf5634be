// The real platform's signal hold, as both consoles use it: an ending signal that comes during
// the hold is told (conHeldSignal) and ends the program only at the last release, with its
// own status. Each case runs in a child process, which the signal ends.
#include "platform/console.h"
#include "platform/real/signals.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// In the child: what it got to, as one byte per step on the pipe.
void step(int fd, char what) {
    if (write(fd, &what, 1) != 1) _exit(3);
}

struct Outcome {
    std::string steps;
    int signal; // 0: exited
};

// before runs ahead of signalsInstall, as what the program inherits.
Outcome runChild(void (*body)(int fd), void (*before)() = nullptr) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        if (before) before();
        signalsInstall(nullptr);
        body(pipeFds[1]);
        _exit(0);
    }
    close(pipeFds[1]);
    Outcome o{"", 0};
    char c;
    while (read(pipeFds[0], &c, 1) == 1) o.steps += c;
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) o.signal = WTERMSIG(status);
    return o;
}

TEST(RealSignals, AHeldSignalIsToldAndEndsTheProgramAtTheLastRelease) {
    Outcome o = runChild([](int fd) {
        conHoldSignals();
        conHoldSignals();
        step(fd, conHeldSignal() == 0 ? 'a' : '?');
        kill(getpid(), SIGTERM);
        step(fd, conHeldSignal() == SIGTERM ? 'b' : '?');
        conReleaseSignals(); // the inner one: still held
        step(fd, 'c');
        conReleaseSignals();
        step(fd, 'x'); // never: the signal took effect
    });
    EXPECT_EQ(o.steps, "abc");
    EXPECT_EQ(o.signal, SIGTERM);
}

TEST(RealSignals, OutsideTheHoldASignalEndsTheProgramAtOnce) {
    Outcome o = runChild([](int fd) {
        step(fd, conHeldSignal() == 0 ? 'a' : '?');
        kill(getpid(), SIGHUP);
        step(fd, 'x');
    });
    EXPECT_EQ(o.steps, "a");
    EXPECT_EQ(o.signal, SIGHUP);
}

int rowSignal = 0; // the row a child runs, set before the fork

TEST(RealSignals, EveryRowThatEndsOrStopsIsHeldAndToldThenTakesItsCourse) {
    int count = 0;
    const SignalRow *rows = signalsTable(&count);
    for (int i = 0; i < count; i++) {
        if (rows[i].course == kSignalIgnored) continue;
        rowSignal = rows[i].signal;
        Outcome o = runChild([](int fd) {
            conHoldSignals();
            kill(getpid(), rowSignal);
            step(fd, conHeldSignal() == rowSignal ? 'a' : '?');
            if (rowSignal == SIGTSTP) {
                // The default stop: a child of a test in an orphaned process group would
                // not stop, so only the hold and the telling are looked at here.
                signal(SIGTSTP, SIG_IGN);
                conReleaseSignals();
                _exit(0);
            }
            conReleaseSignals();
            step(fd, 'x');
        });
        EXPECT_EQ(o.steps, "a") << conSignalName(rowSignal);
        EXPECT_EQ(o.signal, rowSignal == SIGTSTP ? 0 : rowSignal) << conSignalName(rowSignal);
    }
}

TEST(RealSignals, AWriteIntoAPipeWithoutReaderFailsWithEpipe) {
    Outcome o = runChild([](int fd) {
        conHoldSignals();
        int pipeFds[2];
        if (pipe(pipeFds) != 0) _exit(3);
        close(pipeFds[0]);
        char byte = 0;
        step(fd, write(pipeFds[1], &byte, 1) < 0 && errno == EPIPE ? 'a' : '?');
        step(fd, conHeldSignal() == 0 ? 'b' : '?');
        conReleaseSignals();
        step(fd, 'c');
    });
    EXPECT_EQ(o.steps, "abc");
    EXPECT_EQ(o.signal, 0);
}

TEST(RealSignals, AWriteBeyondTheFileSizeLimitFailsWithEfbig) {
    Outcome o = runChild([](int fd) {
        char path[] = "/tmp/kq57-xfsz-XXXXXX";
        int file = mkstemp(path);
        if (file < 0) _exit(3);
        unlink(path);
        rlimit limit = {1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        char block[2048] = {};
        ssize_t n = write(file, block, sizeof block);
        step(fd, n == 1024 ? 'a' : '?');
        step(fd, write(file, block, 1) < 0 && errno == EFBIG ? 'b' : '?');
    });
    EXPECT_EQ(o.steps, "ab");
    EXPECT_EQ(o.signal, 0);
}

TEST(RealSignals, ASignalIgnoredAtTheStartStaysIgnoredAndIsNeverTold) {
    Outcome o = runChild(
        [](int fd) {
            conHoldSignals();
            kill(getpid(), SIGINT);
            kill(getpid(), SIGTERM);
            step(fd, conHeldSignal() == 0 ? 'a' : '?');
            conReleaseSignals();
            step(fd, 'b');
            kill(getpid(), SIGINT); // outside the hold as well
            step(fd, 'c');
        },
        [] {
            signal(SIGINT, SIG_IGN);
            signal(SIGTERM, SIG_IGN);
        });
    EXPECT_EQ(o.steps, "abc");
    EXPECT_EQ(o.signal, 0);
}

std::string sourceFile(const char *path) {
    std::ifstream in(std::string(KQ57_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the manual pages and README's reliability row say of the signals is the table's.
TEST(RealSignals, TheManualsAndTheReadmeNameEverySignalOfTheTable) {
    std::string readme = sourceFile("README.md");
    size_t row = readme.find("| `test_signal_table`");
    ASSERT_NE(row, std::string::npos);
    std::string readmeRow =
        readme.substr(readme.rfind('\n', row) + 1, row - readme.rfind('\n', row));
    const char *pages[] = {"man/kq57.1.in", "man/kq57-prog.1.in"};
    int count = 0;
    const SignalRow *rows = signalsTable(&count);
    for (int i = 0; i < count; i++) {
        std::string name = conSignalName(rows[i].signal);
        EXPECT_NE(readmeRow.find(name), std::string::npos) << "README: " << name;
        for (const char *page : pages)
            EXPECT_NE(sourceFile(page).find(name), std::string::npos) << page << ": " << name;
    }
    // kq57(1)'s EXIT STATUS gives 128 + N for each signal that ends the program, and no other.
    std::string page = sourceFile("man/kq57.1.in");
    size_t at = page.find("\n.BR 129 ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream codes(page.substr(at + 5, page.find('\n', at + 1) - at - 5));
    std::set<int> listed;
    for (std::string word; codes >> word;)
        if (isdigit(static_cast<unsigned char>(word[0]))) listed.insert(std::stoi(word));
    std::set<int> ending;
    for (int i = 0; i < count; i++)
        if (rows[i].course == kSignalEnds) ending.insert(128 + rows[i].signal);
    EXPECT_EQ(listed, ending);
}

} // namespace
