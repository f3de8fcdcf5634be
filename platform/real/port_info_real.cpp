// What the system says about a real port's device and the processes around it: the device
// node's permissions, who holds it, and the programs known to take new serial ports.
#include "platform/port_info.h"

#include <cerrno>
#include <climits>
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

// A process can end between the directory scan and this read, so the name starts as "?" and stays
// so when comm can't be opened or gives no line. The result is a usable string either way.
void commandName(int pid, char *name, int size) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/comm", pid);
    snprintf(name, size, "?");
    FILE *f = fopen(path, "r");
    if (f == nullptr) return;
    if (fgets(name, size, f)) name[strcspn(name, "\n")] = '\0';
    fclose(f);
}

// A pseudo-terminal's slave: the devpts majors, its number in the minor and the major's rest.
constexpr unsigned kPtySlaveFirstMajor = 136;
// With the first major these cover majors 136 to 143, 256 pseudo-terminals each.
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kPtyMinors = 256;
// The multiplexer node, 5:2. A master opened through it shows this number whichever pair it
// belongs to, so the number alone can't tell whose master it is.
constexpr unsigned kPtmxMajor = 5;
constexpr unsigned kPtmxMinor = 2;

bool isPtySlave(const struct stat &st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) >= kPtySlaveFirstMajor &&
           major(st.st_rdev) < kPtySlaveFirstMajor + kPtySlaveMajors;
}

// Valid only for a node that passed isPtySlave, otherwise the subtraction makes no sense. Major
// 137 with minor 44 gives (137 - 136) * 256 + 44 = 300, which is /dev/pts/300.
int ptyIndex(const struct stat &slave) {
    return static_cast<int>((major(slave.st_rdev) - kPtySlaveFirstMajor) * kPtyMinors +
                            minor(slave.st_rdev));
}

// The same device as the kernel sees it: one device number, and for a pseudo-terminal, whose
// numbers repeat in every devpts instance, the same node of the same instance.
bool sameDevice(const struct stat &a, const struct stat &b) {
    // st_rdev is the device a node stands for, so two different nodes for one serial device still
    // match here.
    if (!S_ISCHR(a.st_mode) || !S_ISCHR(b.st_mode) || a.st_rdev != b.st_rdev) return false;
    return !isPtySlave(a) || (a.st_dev == b.st_dev && a.st_ino == b.st_ino);
}

// Whether process pid's open file fd (file) is the master side of the pseudo-terminal slave.
bool isMasterOf(int pid, const char *fd, const struct stat &file, const struct stat &slave) {
    if (!isPtySlave(slave) || !S_ISCHR(file.st_mode) || major(file.st_rdev) != kPtmxMajor ||
        minor(file.st_rdev) != kPtmxMinor)
        return false;
    char info[64 + NAME_MAX]; // the pid's digits and a directory entry's name
    if (snprintf(info, sizeof info, "/proc/%d/fdinfo/%s", pid, fd) >= (int)sizeof info)
        return false;
    FILE *f = fopen(info, "r");
    if (f == nullptr) return false;
    char line[128];
    // -1 matches no slave, as ptyIndex is never negative; an fdinfo without a tty-index line
    // therefore means no.
    int index = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "tty-index: %d", &index) == 1) break;
    fclose(f);
    return index == ptyIndex(slave);
}

enum ProcessUse { UseNone, UseOpen, UseFarEnd, UseHidden };

// How process pid uses the device: has it open, holds its pty's master, or can't be seen.
ProcessUse processUse(int pid, const struct stat &device) {
    char dir[64];
    snprintf(dir, sizeof dir, "/proc/%d/fd", pid);
    DIR *fds = opendir(dir);
    // errno has to be read before any other call can change it. EACCES is another user's process,
    // which the caller reports as hidden rather than as not using the device.
    if (fds == nullptr) return errno == EACCES ? UseHidden : UseNone; // or it has ended
    ProcessUse use = UseNone;
    while (dirent *fd = readdir(fds)) {
        char path[64 + sizeof fd->d_name];
        struct stat st;
        snprintf(path, sizeof path, "%s/%s", dir, fd->d_name);
        // stat follows the /proc link to the open file itself. The entries "." and ".." are
        // skipped, and so is a descriptor closed since readdir.
        if (fd->d_name[0] == '.' || stat(path, &st) != 0) continue;
        // Holding the master settles the answer and ends the scan, even if the same process also
        // has the slave open. A plain open is only noted below, because a later descriptor may
        // still turn out to be the master.
        if (isMasterOf(pid, fd->d_name, st, device)) {
            use = UseFarEnd;
            break;
        }
        if (sameDevice(st, device)) use = UseOpen;
    }
    closedir(fds);
    return use;
}

// Fills holders up to kMaxPortOpeners but counts beyond it, so count may be larger than the number
// of filled entries. Readers must bound their loop by both.
void findOpeners(const struct stat &device, PortOpeners *o) {
    *o = PortOpeners{};
    DIR *proc = opendir("/proc");
    if (proc == nullptr) {
        o->hidden = true;
        return;
    }
    while (dirent *e = readdir(proc)) {
        int pid = atoi(e->d_name);
        // atoi gives 0 for entries that are not processes, such as "meminfo". This process is left
        // out, since its own open port is no conflict.
        if (pid <= 0 || pid == getpid()) continue;
        ProcessUse use = processUse(pid, device);
        if (use == UseHidden) o->hidden = true;
        // The process at the far end of a pseudo-terminal is the line's other side, not a rival
        // for the port, so it isn't listed.
        if (use != UseOpen) continue;
        if (o->count < kMaxPortOpeners) {
            o->holders[o->count].pid = pid;
            commandName(pid, o->holders[o->count].name, sizeof o->holders[o->count].name);
        }
        o->count++;
    }
    closedir(proc);
}

// The processes holding a lock on the device (another kq57's), else those that have it open.
int findHolders(const struct stat &device, PortHolder *holders, int max) {
    // The lock is the one serialOpen takes with flock. The slower walk through every process's
    // descriptors runs only when no other process's lock is found.
    int n = 0;
    if (FILE *locks = fopen("/proc/locks", "r")) {
        char line[256];
        while (n < max && fgets(line, sizeof line, locks)) {
            int pid;
            unsigned devMajor, devMinor;
            unsigned long inode;
            // Starting at the lock type skips the entry's number. From "FLOCK ADVISORY WRITE 1234
            // 00:05:98 0 EOF" the scan passes three words and takes pid 1234, device 0:5 in
            // hexadecimal and inode 98 in decimal.
            const char *at = strstr(line, "FLOCK");
            if (at == nullptr) at = strstr(line, "POSIX");
            if (at == nullptr ||
                sscanf(at, "%*s %*s %*s %d %x:%x:%lu", &pid, &devMajor, &devMinor, &inode) != 4)
                continue;
            // A lock belongs to the node as a file, so it is matched by st_dev and inode, not by
            // the st_rdev that sameDevice compares.
            if (inode == device.st_ino && devMajor == major(device.st_dev) &&
                devMinor == minor(device.st_dev) && pid != getpid()) {
                holders[n].pid = pid;
                commandName(pid, holders[n].name, sizeof holders[n].name);
                n++;
            }
        }
        fclose(locks);
    }
    if (n > 0) return n;
    // One buffer shared by all calls and refilled by each; the entries are copied out to holders
    // before returning.
    static PortOpeners openers;
    findOpeners(device, &openers);
    for (; n < max && n < openers.count && n < kMaxPortOpeners; n++)
        holders[n] = openers.holders[n];
    return n;
}

bool inGroup(gid_t gid) {
    // The effective group is asked for separately because getgroups need not include it.
    if (getegid() == gid) return true;
    gid_t groups[256];
    int n = getgroups(256, groups);
    for (int i = 0; i < n; i++)
        if (groups[i] == gid) return true;
    return false;
}

} // namespace

PortFindings portFindings() {
    return PortFindings{true, true, true};
}

void portPermissions(int port, PortPermissions *p) {
    const char *path = serialDevicePath(port);
    struct stat st;
    *p = PortPermissions{};
    // stat follows links, so a dangling COM1 link ends here with ENOENT and the other fields keep
    // their initial values.
    if (stat(path, &st) != 0) {
        p->error = errno;
        return;
    }
    snprintf(p->mode, sizeof p->mode, "----------");
    p->mode[0] = S_ISCHR(st.st_mode) ? 'c' : S_ISREG(st.st_mode) ? '-' : '?';
    const char kBits[] = "rwxrwxrwx";
    // Bit i runs from the owner's read bit down to the others' execute bit. Mode 0660 sets i = 0,
    // 1, 3 and 4, which gives "crw-rw----" for a device.
    for (int i = 0; i < 9; i++)
        if (st.st_mode & (0400 >> i)) p->mode[i + 1] = kBits[i];
    const passwd *owner = getpwuid(st.st_uid);
    const group *g = getgrgid(st.st_gid);
    snprintf(p->owner, sizeof p->owner, "%s", owner ? owner->pw_name : "?");
    snprintf(p->group, sizeof p->group, "%s", g ? g->gr_name : "?");
    p->allowed = access(path, R_OK | W_OK) == 0;
    // This lookup may reuse the storage behind g, so the group's name has to be copied out before
    // it.
    const group *dialout = getgrnam("dialout");
    // Membership is tested before root, so root that is also in the group counts as a member.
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
    return stat(serialDevicePath(port), &st) == 0 ? findHolders(st, holders, max) : 0;
}

void portOpeners(int port, PortOpeners *openers) {
    struct stat st;
    if (stat(serialDevicePath(port), &st) == 0)
        findOpeners(st, openers);
    else
        *openers = PortOpeners{};
}

// Returns the first matching pid, or 0 for none. The kernel cuts comm to 15 characters, so a
// longer name never matches. Unlike findOpeners, this process itself can be found.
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
