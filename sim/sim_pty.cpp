// kq57-sim pseudo-terminal and its COMn symlink.
#include "sim/sim_program.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

bool simOpenPty(SimPty *pty, std::string *error) {
    char name[PATH_MAX];
    if (openpty(&pty->master, &pty->slave, name, nullptr, nullptr) != 0) {
        *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    // Raw both ways: no echo by the line discipline, no translation of CR/LF or control bytes.
    termios t;
    if (tcgetattr(pty->slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(pty->slave, TCSANOW, &t);
    }
    fcntl(pty->master, F_SETFL, fcntl(pty->master, F_GETFL) | O_NONBLOCK);
    fcntl(pty->master, F_SETFD, FD_CLOEXEC);
    fcntl(pty->slave, F_SETFD, FD_CLOEXEC);
    pty->path = name;
    return true;
}

int simWatchSlave(const SimPty *pty) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    if (inotify_add_watch(fd, pty->path.c_str(), IN_OPEN | IN_CLOSE) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void simSlaveEvents(SimPty *pty, int watchFd) {
    alignas(inotify_event) char buffer[4096];
    bool closed = false;
    for (;;) {
        ssize_t n = read(watchFd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n;) {
            const inotify_event *e = reinterpret_cast<const inotify_event *>(buffer + i);
            if (e->mask & IN_OPEN) pty->openers++;
            if ((e->mask & IN_CLOSE) && pty->openers > 0) {
                pty->openers--;
                closed = true;
            }
            i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    // Every opener's open is counted before its first byte can be answered, so a count of
    // zero means that whatever waits in the line was meant for someone who has gone.
    if (pty->openers == 0 && (closed || pty->unreadOutput)) {
        int unread = 0;
        ioctl(pty->slave, FIONREAD, &unread);
        tcflush(pty->slave, TCIFLUSH);
        ioctl(pty->slave, TIOCNXCL);
        pty->unreadOutput = false;
        char note[80];
        std::snprintf(note, sizeof note, "line closed by its last user, %d unread bytes dropped",
                      unread);
        if (closed || unread > 0) simTraceNote(note);
    }
}

bool simCreateLink(const std::string &name, const std::string &target, std::string *error) {
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        *error = name + " exists and is not a symlink; not replacing it";
        return false;
    }
    // A new link under a temporary name, renamed over the old one: never a moment without.
    std::string temp = "." + name + ".kq57-sim." + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        *error = name + ": " + std::strerror(errno);
        return false;
    }
    if (rename(temp.c_str(), name.c_str()) != 0) {
        *error = name + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void simRemoveLink(const std::string &name, const std::string &target) {
    char buffer[PATH_MAX];
    ssize_t n = readlink(name.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return;
    buffer[n] = '\0';
    if (target == buffer) unlink(name.c_str());
}
