// What the system says about a real port's device and the processes around it: the device
// node's permissions, who holds it, and the programs known to take new serial ports.
#include "platform/port_info.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/real/serial_device.h"
#include "platform/real/serial_facts.h"

namespace {

void commandName(int pid, char *name, int size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/comm", pid);
    snprintf(name, size, "?");
    FILE *f = fopen(path, "r");
    if (f == nullptr) return;
    if (fgets(name, size, f)) name[strcspn(name, "\n")] = '\0';
    fclose(f);
}

// The processes holding a lock on the device (another kq57's), else those that have it open.
int findHolders(const struct stat &device, int *pids, int max) {
    int n = 0;
    if (FILE *locks = fopen("/proc/locks", "r")) {
        char line[256];
        while (n < max && fgets(line, sizeof line, locks)) {
            int pid;
            unsigned devMajor, devMinor;
            unsigned long inode;
            const char *at = strstr(line, "FLOCK");
            if (at == nullptr) at = strstr(line, "POSIX");
            if (at == nullptr ||
                sscanf(at, "%*s %*s %*s %d %x:%x:%lu", &pid, &devMajor, &devMinor, &inode) != 4)
                continue;
            if (inode == device.st_ino && devMajor == major(device.st_dev) &&
                devMinor == minor(device.st_dev) && pid != getpid())
                pids[n++] = pid;
        }
        fclose(locks);
    }
    if (n > 0) return n;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return 0;
    while (dirent *e = readdir(proc)) {
        int pid = atoi(e->d_name);
        if (pid <= 0 || pid == getpid() || n == max) continue;
        char dir[64];
        snprintf(dir, sizeof dir, "/proc/%d/fd", pid);
        DIR *fds = opendir(dir);
        if (fds == nullptr) continue;
        while (dirent *fd = readdir(fds)) {
            char path[64 + sizeof fd->d_name];
            struct stat st;
            snprintf(path, sizeof path, "%s/%s", dir, fd->d_name);
            if (fd->d_name[0] != '.' && stat(path, &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == device.st_rdev) {
                pids[n++] = pid;
                break;
            }
        }
        closedir(fds);
    }
    closedir(proc);
    return n;
}

bool inGroup(gid_t gid) {
    if (getegid() == gid) return true;
    gid_t groups[256];
    int n = getgroups(256, groups);
    for (int i = 0; i < n; i++)
        if (groups[i] == gid) return true;
    return false;
}

} // namespace

void portUseDevicePath(int port, const char *path) {
    serialUseDevicePath(port, path);
}

const char *portDevicePath(int port) {
    return serialDevicePath(port);
}

SerialDeviceSource portDeviceSource(int port, char *shown, int size) {
    return serialDeviceSource(port, shown, size);
}

const char *portEntryName(int port) {
    return serialEntryName(port);
}

void portFacts(int port, SerialFacts *facts) {
    serialFactsFor(serialDevicePath(port), facts);
}

PortFindings portFindings() {
    return PortFindings{true, true, true};
}

void portPermissions(int port, PortPermissions *p) {
    const char *path = serialDevicePath(port);
    struct stat st;
    *p = PortPermissions{};
    if (stat(path, &st) != 0) {
        p->error = errno;
        return;
    }
    snprintf(p->mode, sizeof p->mode, "----------");
    p->mode[0] = S_ISCHR(st.st_mode) ? 'c' : S_ISREG(st.st_mode) ? '-' : '?';
    const char kBits[] = "rwxrwxrwx";
    for (int i = 0; i < 9; i++)
        if (st.st_mode & (0400 >> i)) p->mode[i + 1] = kBits[i];
    const passwd *owner = getpwuid(st.st_uid);
    const group *g = getgrgid(st.st_gid);
    snprintf(p->owner, sizeof p->owner, "%s", owner ? owner->pw_name : "?");
    snprintf(p->group, sizeof p->group, "%s", g ? g->gr_name : "?");
    p->allowed = access(path, R_OK | W_OK) == 0;
    const group *dialout = getgrnam("dialout");
    if (dialout == nullptr)
        p->dialout = DialoutNone;
    else if (inGroup(dialout->gr_gid))
        p->dialout = DialoutMember;
    else if (geteuid() == 0)
        p->dialout = DialoutRoot;
    else
        p->dialout = DialoutNotMember;
}

int portHolders(int port, PortHolder *holders, int max) {
    struct stat st;
    int pids[16];
    if (max > 16) max = 16;
    int n = stat(serialDevicePath(port), &st) == 0 ? findHolders(st, pids, max) : 0;
    for (int i = 0; i < n; i++) {
        holders[i].pid = pids[i];
        commandName(pids[i], holders[i].name, sizeof holders[i].name);
    }
    return n;
}

int processRunning(const char *name) {
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return 0;
    int found = 0;
    while (dirent *e = readdir(proc)) {
        int pid = atoi(e->d_name);
        char comm[64];
        if (pid <= 0) continue;
        commandName(pid, comm, sizeof comm);
        if (strcmp(comm, name) == 0) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}
