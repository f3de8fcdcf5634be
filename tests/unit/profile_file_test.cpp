// Profile files: each reason a profile cannot be read or written has its own text, with the
// file, the system's reason and what to do; the checks before a session change nothing; two
// names of one file are found out.
#include "image/image.h"
#include "profile/profile.h"
#include "profile/profile_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Binary mode writes the bytes as given, and the string brings its own length, so a NUL byte
// reaches the file too. The stream is a temporary, closed at the end of the statement, so the
// caller can load the file at once.
void writeText(const char *path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file made in a fresh directory, the path given, and the whole message expected.
struct FileCase {
    const char *what;
    // A plain function pointer: the lambda in a case can capture nothing and works on relative
    // names, so it has to run after the case's own directory is in place.
    void (*make)();
    const char *path;
    const char *message;
    ProfileResult result;
};

// The sizes sit right at the edge: 65537 bytes is one more than 64 KiB. In the binary case the
// header takes offsets 0 to 13, the newline 14, \x01 15 and the NUL 16; the explicit length 17
// keeps that NUL in the string. Nobody writes to the fifo, so a plain blocking open for reading
// would hang the test instead of failing it.
const FileCase kReadCases[] = {
    {"missing", [] {}, "gone.txt",
     "gone.txt: cannot be read: No such file or directory; give the path of a profile "
     "(kq57-prog read -o FILE writes one)",
     kProfileUnreadable},
    {"directory", [] { mkdir("dir", 0755); }, "dir",
     "dir: cannot be read: Is a directory; give the path of a profile (kq57-prog read -o FILE "
     "writes one)",
     kProfileUnreadable},
    {"too large", [] { writeText("big.txt", std::string(65537, '#')); }, "big.txt",
     "big.txt: larger than a profile can be (64 KiB); give the path of a profile (kq57-prog "
     "read -o FILE writes one)",
     kProfileUnreadable},
    {"binary", [] { writeText("bin.txt", std::string("kq57-profile 1\n\x01\x00", 17)); }, "bin.txt",
     "bin.txt: a binary file, not a profile (a NUL byte at offset 16); a profile is a text file "
     "whose first line is \"kq57-profile 1\"",
     kProfileBadText},
    {"fifo", [] { mkfifo("fifo", 0600); }, "fifo",
     "fifo: cannot be read: not a regular file; give the path of a profile (kq57-prog read -o "
     "FILE writes one)",
     kProfileUnreadable},
};

TEST(ProfileFile, EachReasonAProfileCannotBeReadHasItsOwnText) {
    for (const FileCase &c : kReadCases) {
        // Made anew in each pass and before make(), so no case meets the files of the one before.
        TempWorkDir dir;
        c.make();
        uint8_t image[kImageSize];
        memcpy(image, DefaultImage, kImageSize);
        char message[kProfileMessageSize] = "";
        EXPECT_EQ(loadProfile(c.path, image, message), c.result) << c.what;
        EXPECT_STREQ(message, c.message) << c.what;
        EXPECT_EQ(memcmp(image, DefaultImage, kImageSize), 0) << c.what;
    }
}

TEST(ProfileFile, AProfileUpToTheLimitAndWithAByteOrderMarkIsRead) {
    TempWorkDir dir;
    // The mark, header and Dipol line take 3 + 15 + 17 = 35 bytes; the loop adds 6550 comment
    // lines of 10, which gives 65535, within the limit of 65536.
    std::string text = "\xEF\xBB\xBFkq57-profile 1\nDipol = Inverted\n";
    while (text.size() + 10 <= 65536) text += "# comment\n";
    writeText("p.txt", text);
    uint8_t image[kImageSize];
    char message[kProfileMessageSize] = "";
    ASSERT_EQ(loadProfile("p.txt", image, message), kProfileOk) << message;
    EXPECT_EQ(image[68], 0x80);
}

// The tools that also take state files tell a profile by its start, the mark skipped as the
// reader skips it; a mark alone, or before something else, is no profile.
TEST(ProfileFile, AProfileIsToldByItsStartAlsoAfterAByteOrderMark) {
    TempWorkDir dir;
    const struct {
        const char *text;
        bool profile;
    } kCases[] = {
        {"kq57-profile 1\n", true},        {"\xEF\xBB\xBFkq57-profile 1\n", true},
        {"\xEF\xBB\xBF", false},           {"\xEF\xBB\xBFkq57-prof", false},
        {"\xEF\xBBkq57-profile 1", false}, {"KQ57\x01", false},
    };
    for (const auto &c : kCases) {
        writeText("p.txt", c.text);
        EXPECT_EQ(looksLikeProfile("p.txt"), c.profile) << c.text;
    }
}

// The read-only case needs a user without root's rights, because root may write into a 0555
// directory. /dev/full has to exist on the system, as it does on Linux.
const FileCase kWriteCases[] = {
    {"directory in the way", [] { mkdir("dir", 0755); }, "dir",
     "dir: cannot be written: Is a directory; give a file name in it", kProfileUnwritable},
    {"directory missing", [] {}, "no/such/p.txt",
     "no/such/p.txt: cannot be written: No such file or directory; create the directory "
     "no/such first",
     kProfileUnwritable},
    {"read-only directory", [] { mkdir("ro", 0555); }, "ro/p.txt",
     "ro/p.txt: cannot be written: Permission denied; make the directory writable for you, or "
     "choose another",
     kProfileUnwritable},
    {"a device", [] {}, "/dev/full",
     "/dev/full: cannot be written: not a regular file; give a file name, or - for standard "
     "output",
     kProfileUnwritable},
    {"a path through a file", [] { writeText("f", "x"); }, "f/p.txt",
     "f/p.txt: cannot be written: Not a directory; choose another file", kProfileUnwritable},
};

// The check before a session says what the save would, and neither leaves anything behind.
TEST(ProfileFile, EachReasonAProfileCannotBeWrittenHasItsOwnTextBeforeAndAtTheSave) {
    for (const FileCase &c : kWriteCases) {
        TempWorkDir dir;
        c.make();
        char message[kProfileMessageSize] = "";
        EXPECT_EQ(profileCanBeSaved(c.path, message), c.result) << c.what;
        EXPECT_STREQ(message, c.message) << c.what;
        // Emptied so that the text compared next has to come from saveProfile, not from the check
        // before it.
        message[0] = '\0';
        EXPECT_EQ(saveProfile(c.path, DefaultImage, message), c.result) << c.what;
        EXPECT_STREQ(message, c.message) << c.what;
        // find prints the name of each .tmp file left over; test -z gives status 0 only when it
        // prints nothing.
        EXPECT_EQ(system("test -z \"$(find . -name '*.tmp')\""), 0) << c.what;
    }
}

TEST(ProfileFile, TheCheckBeforeASessionChangesNothing) {
    TempWorkDir dir;
    writeText("old.txt", "kept");
    char message[kProfileMessageSize] = "";
    EXPECT_EQ(profileCanBeSaved("old.txt", message), kProfileOk) << message;
    EXPECT_EQ(profileCanBeSaved("new.txt", message), kProfileOk) << message;
    EXPECT_EQ(profileCanBeSaved("-", message), kProfileOk) << message;
    // ls -A lists hidden names as well, so a probe file left by the check would show here, as
    // would a new.txt it had created.
    EXPECT_EQ(system("test \"$(ls -A)\" = old.txt && test \"$(cat old.txt)\" = kept"), 0);
}

// A profile is saved only where the check before the session found what is there now: a link
// put in its place since is refused with its own text, and the file it leads to is unchanged.
TEST(ProfileFile, ALinkPutInPlaceAfterTheCheckIsNotWrittenThrough) {
    TempWorkDir dir;
    writeText("victim.txt", "kept");
    char message[kProfileMessageSize] = "";
    FileIdentity checked;
    ASSERT_EQ(profileCanBeSaved("b.txt", message, &checked), kProfileOk) << message;
    ASSERT_EQ(symlink("victim.txt", "b.txt"), 0);
    EXPECT_EQ(saveProfile("b.txt", DefaultImage, message, &checked), kProfileUnwritable);
    EXPECT_STREQ(message, "b.txt: not written: another file or a link took its place after it "
                          "was checked; nothing was written to it or through it; look at what "
                          "is there, then give it again or choose another file");
    EXPECT_EQ(system("test \"$(cat victim.txt)\" = kept && test -L b.txt"), 0);
    ASSERT_EQ(unlink("b.txt"), 0);
    ASSERT_EQ(profileCanBeSaved("b.txt", message, &checked), kProfileOk) << message;
    EXPECT_EQ(saveProfile("b.txt", DefaultImage, message, &checked), kProfileOk) << message;
}

TEST(ProfileFile, TwoNamesOfOneFile) {
    TempWorkDir dir;
    writeText("p.txt", "kq57-profile 1\n");
    writeText("other.txt", "kq57-profile 1\n");
    mkdir("sub", 0755);
    ASSERT_EQ(link("p.txt", "hard.txt"), 0);
    ASSERT_EQ(symlink("p.txt", "sym.txt"), 0);
    std::string absolute = dir.path() + "/p.txt";
    // The existing names must match through links, an absolute path and a detour by way of sub.
    // new.txt does not exist, so there is no file to compare and its directory and name have to
    // decide. "-" is standard output, not a file, and so is not the same even as itself.
    const struct {
        const char *a;
        const char *b;
        bool same;
    } kCases[] = {
        {"p.txt", "p.txt", true},
        {"p.txt", "./p.txt", true},
        {"p.txt", absolute.c_str(), true},
        {"p.txt", "hard.txt", true},
        {"p.txt", "sym.txt", true},
        {"p.txt", "sub/../p.txt", true},
        {"p.txt", "other.txt", false},
        {"new.txt", "./new.txt", true},
        {"new.txt", "sub/new.txt", false},
        {"new.txt", "p.txt", false},
        {"-", "-", false},
    };
    for (const auto &c : kCases) EXPECT_EQ(sameProfileFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

} // namespace
