// kq57-sim pseudo-terminal and its COMn symlink.
#include "sim/sim_program.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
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
