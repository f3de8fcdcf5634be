// kq57-sim memory files: 64 words in hex, word 0 first, '#' comments.
#include "sim/sim_program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"

// Turns the pager's memory into text and back, with the words as hex tokens between spaces and
// line ends. Loading collects the words in a local array and copies them out only when the count
// is exact, so a failed load leaves the caller's memory as it was. Saving formats the whole memory
// first and then hands the text to fileCreatePrivate in one call. simCanSaveMemory tries the
// target's directory beforehand, so that setUp can refuse a bad path before a session starts.
// Failures return false with a message that begins with the path.
bool simLoadMemory(const std::string &path, uint16_t memory[kPagerWords], std::string *error) {
    std::ifstream in(path);
    if (!in) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    uint16_t words[kPagerWords];
    int count = 0;
    std::string line;
    for (int lineNo = 1; std::getline(in, line); lineNo++) {
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream tokens(line);
        std::string token;
        while (tokens >> token) {
            std::string digits = token;
            // A bare "0x" is too short to lose its prefix, so its x is refused as a digit below.
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
                digits = digits.substr(2);
            bool ok = !digits.empty() && digits.size() <= 4;
            unsigned value = 0;
            for (char c : digits) {
                int d = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                                 : -1;
                if (d < 0) ok = false;
                // "0x1F" leaves the digits 1F, so value goes from 1 to 1 * 16 + 15 = 31. A longer
                // token may wrap here, but its length has already cleared ok.
                value = value * 16 + (d < 0 ? 0 : d);
            }
            if (!ok) {
                *error = path + ":" + std::to_string(lineNo) + ": not a 16-bit hex word: " + token;
                return false;
            }
            // Tested before the store, so a surplus word is reported with its line and never
            // written past the array.
            if (count == kPagerWords) {
                *error = path + ":" + std::to_string(lineNo) + ": more than " +
                         std::to_string(kPagerWords) + " words";
                return false;
            }
            words[count++] = static_cast<uint16_t>(value);
        }
    }
    if (count != kPagerWords) {
        *error =
            path + ": " + std::to_string(count) + " words, expected " + std::to_string(kPagerWords);
        return false;
    }
    std::memcpy(memory, words, sizeof words);
    return true;
}

std::string simFormatMemory(const uint16_t memory[kPagerWords]) {
    std::string text = "# kq57-sim pager memory: 64 words in hex, word 0 first, 8 per line\n";
    char cell[32];
    for (int n = 0; n < kPagerWords; n++) {
        std::snprintf(cell, sizeof cell, "%04X", memory[n]);
        text += cell;
        if (n % 8 == 7) {
            // At n = 7 this ends the row with "# words 0..7", which simLoadMemory cuts off again
            // at the '#'.
            std::snprintf(cell, sizeof cell, "  # words %d..%d\n", n - 7, n);
            text += cell;
        } else {
            text += ' ';
        }
    }
    return text;
}

namespace {

std::string tempPathFor(const std::string &path) {
    // The process id keeps two running simulators from using the same name.
    return path + ".tmp." + std::to_string(getpid());
}

} // namespace

bool simCanSaveMemory(const std::string &path, std::string *error) {
    struct stat st;
    // A file beside a directory can be created without trouble, so the trial below would not
    // notice that the target itself is one.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *error = path + ": " + std::strerror(EISDIR);
        return false;
    }
    std::string temp = tempPathFor(path);
    // O_EXCL fails on an existing name, so the unlink below removes only the file made here. The
    // target itself is not opened.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(temp.c_str());
    return true;
}

// The memory holds the pager's passwords: replaced atomically by a private file.
bool simSaveMemory(const std::string &path, const uint16_t memory[kPagerWords],
                   std::string *error) {
    std::string text = simFormatMemory(memory);
    if (fileCreatePrivate(path.c_str(), reinterpret_cast<const uint8_t *>(text.data()),
                          static_cast<int>(text.size())) == kFileOk)
        return true;
    *error = path + ": " + fileErrorText(fileLastError());
    return false;
}
