// The real platform's signal hold, as both consoles use it: an ending signal that comes during
// the hold is told (conHeldSignal) and ends the program only at the last release, with its
// own status. Each case runs in a child process, which the signal ends.
#include "platform/console.h"
#include "platform/real/signals.h"

#include <gtest/gtest.h>

#include <csignal>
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

Outcome runChild(void (*body)(int fd)) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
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

} // namespace
