// kq57-sim: the pager model behind a pseudo-terminal. Pieces shared by its source files.
#pragma once
#include "peer/pager_model.h"
#include "peer/sim_line.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct SimOptions {
    std::string link; // "COM1", "COM2" or empty
    std::string memoryFile;
    std::string saveFile;
    std::string traceFile;
    bool havePassword = false;
    uint8_t password[2] = {0, 0};
    bool havePagerVersion = false;
    char pagerVersion[2] = {0, 0}; // word 47

    bool haveReply = false;
    uint8_t reply[2] = {0, 0};
    PagerFaults faults{};
    SimLineOptions line{};
    bool help = false;
    bool showVersion = false;
};

// Command line, read with getopt_long. Returns kSimOptionsOk; kSimOptionsUnknown for an unknown
// or incomplete option, which getopt has reported on standard error; or kSimOptionsBadValue
// with a message in *error for a value the option does not take or a word that is no option.
constexpr int kSimOptionsOk = 0;
constexpr int kSimOptionsUnknown = -1;
constexpr int kSimOptionsBadValue = -2;
int simParseOptions(int argc, char **argv, SimOptions *options, std::string *error);
void simPrintHelp(FILE *out);
void simPrintVersion(FILE *out);

// Memory files: 64 words in hex, any layout, '#' starts a comment.
bool simLoadMemory(const std::string &path, uint16_t memory[kPagerWords], std::string *error);
std::string simFormatMemory(const uint16_t memory[kPagerWords]);
// Written to a temporary file beside it and renamed over it, so readers never see half a file.
bool simSaveMemory(const std::string &path, const uint16_t memory[kPagerWords], std::string *error);
// Whether simSaveMemory can work at path: its temporary file can be made, and path is no
// directory. Leaves nothing behind.
bool simCanSaveMemory(const std::string &path, std::string *error);

// Pseudo-terminal and the COMn link to its slave.
struct SimPty {
    int master = -1;
    int slave = -1; // held open so that the line survives the other program closing it
    std::string path;
    int openers = 0;           // other open descriptions of the slave, as the watch saw them
    bool unreadOutput = false; // written to the line since it was last flushed
};
bool simOpenPty(SimPty *pty, std::string *error);
// Keeps count of the other programs' opens and closes of the slave (-1 if it cannot). While
// nobody else has it open, bytes left unread in it are dropped and an exclusive-use flag
// left set on it is cleared, so that the next opener starts on a clean line.
int simWatchSlave(const SimPty *pty);
void simSlaveEvents(SimPty *pty, int watchFd);
// Creates name -> target in the working directory; replaces an old symlink, nothing else.
bool simCreateLink(const std::string &name, const std::string &target, std::string *error);
// Removes the link, but only while it still points at target.
void simRemoveLink(const std::string &name, const std::string &target);

// The character time of the speed and format now set on the terminal fd (0 if it has none),
// and that format if format is not null.
struct SimLineFormat {
    uint32_t bitsPerSecond;
    int dataBits;
    char parity; // 'N', 'O', 'E'
    int stopHalves;
};
uint32_t simLineCharMicros(int fd, SimLineFormat *format);

// Trace: one line per byte, with time since start, direction and meaning. A byte to the PC
// is written when the line hands it over.
bool simTraceOpen(const std::string &path, std::string *error);
void simTraceByte(bool toPager, uint8_t byte, const char *note);
void simTraceNote(const char *text);
void simTraceClose();
uint64_t simMonotonicMicros();
