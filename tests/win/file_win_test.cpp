// The Windows file layer on real files under Wine: the atomic replace, the patch in place
// where the replace is refused, the identity check, a file held open by another program and
// names with non-ASCII characters.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <windows.h>

#include "platform/file.h"
#include "platform/win/file_win.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLength = 16;
const uint8_t kOld[kLength] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kPatch[4] = {0xA1, 0xA2, 0xA3, 0xA4};
constexpr int kPatchAt = 4;

std::wstring wide(const char *path) {
    wchar_t w[1024];
    EXPECT_TRUE(winWidePath(path, w, 1024));
    return w;
}

// Another program's handle on the file, with its sharing.
HANDLE holdOpen(const char *path, DWORD share) {
    return CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void expectPatched(const char *path) {
    uint8_t now[kLength];
    ASSERT_EQ(fileReadPrefix(path, now, kLength), kLength);
    for (int i = 0; i < kLength; i++) {
        bool patched = i >= kPatchAt && i < kPatchAt + 4;
        EXPECT_EQ(now[i], patched ? kPatch[i - kPatchAt] : kOld[i]) << "byte " << i;
    }
}

// No temporary file left beside the target.
int filesIn(const char *dir) {
    WIN32_FIND_DATAW found;
    std::wstring pattern = wide(dir) + L"\\*";
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    int n = 0;
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0) n++;
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return n;
}

class FileWin : public testing::Test {
  protected:
    void SetUp() override { fileReset(); }
    TempWorkDir dir{"kq57-file-win"};
};

TEST_F(FileWin, PatchReplacesTheFileAtomically) {
    ASSERT_EQ(fileCreate("kq57.ovl", kOld, kLength, false), kFileOk);
    FileIdentity identity;
    uint8_t read[kLength];
    ASSERT_EQ(fileReadPrefix("kq57.ovl", read, kLength, &identity), kLength);
    ASSERT_TRUE(identity.known);
    FileIdentity before = identity;
    ASSERT_EQ(filePatch("kq57.ovl", kLength, kPatchAt, kPatch, 4, &identity), kFileOk);
    expectPatched("kq57.ovl");
    // A new file took the old one's place: another file index, and the identity follows it.
    EXPECT_NE(identity.inode, before.inode);
    FileIdentity now;
    ASSERT_EQ(fileReadPrefix("kq57.ovl", read, kLength, &now), kLength);
    EXPECT_EQ(now.device, identity.device);
    EXPECT_EQ(now.inode, identity.inode);
    EXPECT_EQ(filesIn("."), 1);
}

// Another program reads it with the usual sharing (read and write, not delete): the system
// refuses the replace, and the bytes are written into the file itself.
TEST_F(FileWin, HeldOpenForReadingIsPatchedInPlace) {
    ASSERT_EQ(fileCreate("kq57.ovl", kOld, kLength, false), kFileOk);
    FileIdentity identity;
    uint8_t read[kLength];
    ASSERT_EQ(fileReadPrefix("kq57.ovl", read, kLength, &identity), kLength);
    FileIdentity before = identity;
    HANDLE other = holdOpen("kq57.ovl", FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(filePatch("kq57.ovl", kLength, kPatchAt, kPatch, 4, &identity), kFileOk);
    CloseHandle(other);
    expectPatched("kq57.ovl");
    EXPECT_EQ(identity.inode, before.inode); // the same file
    EXPECT_EQ(filesIn("."), 1);
}

// Held open without sharing: nothing can be done, and the message says why.
TEST_F(FileWin, HeldOpenExclusivelyIsASharingViolation) {
    ASSERT_EQ(fileCreate("kq57.ovl", kOld, kLength, false), kFileOk);
    HANDLE other = holdOpen("kq57.ovl", 0);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(filePatch("kq57.ovl", kLength, kPatchAt, kPatch, 4), kFileFailed);
    EXPECT_EQ(fileLastError(), EBUSY);
    EXPECT_STREQ(fileErrorText(fileLastError()), "another program holds the file open");
    uint8_t read[kLength];
    EXPECT_EQ(fileReadPrefix("kq57.ovl", read, kLength), kFileFailed);
    EXPECT_EQ(fileLastError(), EBUSY);
    EXPECT_EQ(fileCreate("kq57.ovl", kPatch, 4, true), kFileFailed);
    EXPECT_EQ(fileLastError(), EBUSY);
    CloseHandle(other);
    ASSERT_EQ(fileReadPrefix("kq57.ovl", read, kLength), kLength);
    EXPECT_EQ(memcmp(read, kOld, kLength), 0); // untouched
    EXPECT_EQ(filesIn("."), 1);
}

// A file put in the place of the one read is not written.
TEST_F(FileWin, ReplacedFileIsNotWritten) {
    ASSERT_EQ(fileCreate("kq57.ovl", kOld, kLength, false), kFileOk);
    FileIdentity identity;
    uint8_t read[kLength];
    ASSERT_EQ(fileReadPrefix("kq57.ovl", read, kLength, &identity), kLength);
    ASSERT_EQ(fileCreate("other.ovl", kOld, kLength, false), kFileOk);
    ASSERT_TRUE(MoveFileExW(L"other.ovl", L"kq57.ovl", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(filePatch("kq57.ovl", kLength, kPatchAt, kPatch, 4, &identity), kFileFailed);
    EXPECT_EQ(fileLastError(), ESTALE);
    EXPECT_STREQ(fileErrorText(ESTALE), "replaced by another file since it was read");
    ASSERT_EQ(fileReadPrefix("kq57.ovl", read, kLength), kLength);
    EXPECT_EQ(memcmp(read, kOld, kLength), 0);
}

TEST_F(FileWin, NonAsciiNames) {
    const char *name = "Z\xC3\xBCrich-\xE6\x97\xA5\xE6\x9C\xAC.ovl"; // Zürich-日本.ovl
    ASSERT_EQ(fileCreate(name, kOld, kLength, false), kFileOk);
    EXPECT_NE(GetFileAttributesW(L"Z\u00FCrich-\u65E5\u672C.ovl"), INVALID_FILE_ATTRIBUTES);
    FileIdentity identity;
    uint8_t read[kLength];
    ASSERT_EQ(fileReadPrefix(name, read, kLength, &identity), kLength);
    ASSERT_EQ(filePatch(name, kLength, kPatchAt, kPatch, 4, &identity), kFileOk);
    expectPatched(name);
    EXPECT_TRUE(fileSame(name, "./Z\xC3\xBCrich-\xE6\x97\xA5\xE6\x9C\xAC.ovl"));
    EXPECT_EQ(fileCreate(name, kOld, kLength, false), kFileExists);
    ASSERT_TRUE(CreateDirectoryW(L"\u00C5r", nullptr));
    EXPECT_EQ(fileCreatePrivate("\xC3\x85r/trace.txt", kOld, kLength), kFileOk);
    EXPECT_EQ(fileReadPrefix("\xC3\x85r/trace.txt", read, kLength), kLength);
}

TEST_F(FileWin, ErrorsAsOnLinux) {
    uint8_t read[kLength];
    EXPECT_EQ(fileReadPrefix("missing.ovl", read, kLength), kFileFailed);
    EXPECT_EQ(fileLastError(), ENOENT);
    EXPECT_STREQ(fileErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(filePatch("missing.ovl", kLength, 0, kPatch, 4), kFileFailed);
    EXPECT_EQ(fileLastError(), ENOENT);
    ASSERT_TRUE(CreateDirectoryW(L"dir.ovl", nullptr));
    EXPECT_EQ(fileReadPrefix("dir.ovl", read, kLength), kFileFailed);
    EXPECT_EQ(fileLastError(), EISDIR);
    EXPECT_EQ(fileCreate("dir.ovl", kOld, kLength, true), kFileFailed);
    EXPECT_EQ(fileLastError(), EISDIR);
    EXPECT_EQ(fileCreate("no-such-dir/kq57.ovl", kOld, kLength, false), kFileFailed);
    EXPECT_EQ(fileLastError(), ENOENT);
    static uint8_t big[kFileMaxBytes + 1];
    ASSERT_EQ(fileCreate("big.ovl", big, sizeof big, false), kFileOk);
    EXPECT_EQ(fileReadPrefix("big.ovl", read, kLength), kFileFailed);
    EXPECT_EQ(fileLastError(), kFileErrorTooLarge);
    ASSERT_EQ(fileCreate("ro.ovl", kOld, kLength, false), kFileOk);
    ASSERT_TRUE(SetFileAttributesW(L"ro.ovl", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(filePatch("ro.ovl", kLength, 0, kPatch, 4), kFileFailed);
    EXPECT_EQ(fileLastError(), EACCES);
    EXPECT_STREQ(fileErrorText(EACCES), "Permission denied");
    SetFileAttributesW(L"ro.ovl", FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileWin, SameFile) {
    ASSERT_EQ(fileCreate("a.ovl", kOld, kLength, false), kFileOk);
    EXPECT_TRUE(fileSame("a.ovl", "A.OVL"));
    EXPECT_TRUE(fileSame("a.ovl", ".\\a.ovl"));
    EXPECT_FALSE(fileSame("a.ovl", "b.ovl"));
    EXPECT_TRUE(fileSame("new.ovl", "./NEW.ovl")); // neither there yet
    EXPECT_FALSE(fileSame("new.ovl", "other.ovl"));
}

TEST_F(FileWin, CheckCreatableLeavesNothing) {
    EXPECT_EQ(fileCheckCreatable("kq57.ovl", kLength), kFileOk);
    EXPECT_EQ(filesIn("."), 0);
    EXPECT_EQ(fileCheckCreatable("no-such-dir/kq57.ovl", kLength), kFileFailed);
    EXPECT_EQ(fileLastError(), ENOENT);
}

// Temporary names are random: a hundred names of the old predictable form made beforehand
// do not stop a save, and stay as they were.
TEST_F(FileWin, PredictableNamesMadeBeforehandDoNotStopASave) {
    ASSERT_EQ(fileCreate("kq57.ovl", kOld, kLength, false), kFileOk);
    for (int n = 0; n < kFileTemporaryTries; n++) {
        std::string name =
            "kq57.ovl." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) + ".tmp";
        ASSERT_EQ(fileCreate(name.c_str(), kPatch, 4, false), kFileOk);
    }
    EXPECT_EQ(filePatch("kq57.ovl", kLength, kPatchAt, kPatch, 4), kFileOk);
    expectPatched("kq57.ovl");
    EXPECT_EQ(filesIn("."), kFileTemporaryTries + 1);
}

int randomCalls = 0;
unsigned long long sameRandom() {
    randomCalls++;
    return 0xabcULL;
}

// Where every name tried is taken, the save stops after kFileTemporaryTries tries with its own
// reason, and the file stays as it was.
TEST_F(FileWin, EveryNameTakenEndsTheSaveWithItsOwnReason) {
    ASSERT_EQ(fileCreate("kq57.ovl", kOld, kLength, false), kFileOk);
    std::string taken =
        "kq57.ovl." + std::to_string(GetCurrentProcessId()) + "-0000000000000abc.tmp";
    ASSERT_EQ(fileCreate(taken.c_str(), kPatch, 4, false), kFileOk);
    fileSetRandomHook(sameRandom);
    EXPECT_EQ(filePatch("kq57.ovl", kLength, kPatchAt, kPatch, 4), kFileFailed);
    EXPECT_EQ(fileLastError(), EEXIST);
    EXPECT_EQ(randomCalls, kFileTemporaryTries);
    EXPECT_STREQ(fileErrorText(EEXIST),
                 "no free name for a temporary file beside it: every one tried was taken");
    uint8_t now[kLength];
    ASSERT_EQ(fileReadPrefix("kq57.ovl", now, kLength), kLength);
    EXPECT_EQ(memcmp(now, kOld, kLength), 0);
    EXPECT_EQ(filesIn("."), 2);
}

// A name at the limit of a directory entry (255 characters) is saved: the temporary name takes
// a prefix of it.
TEST_F(FileWin, TargetNamesUpToTheLimitCanBeSaved) {
    const std::string name(255, 'n');
    ASSERT_EQ(fileCreate(name.c_str(), kOld, kLength, false), kFileOk);
    EXPECT_EQ(filePatch(name.c_str(), kLength, kPatchAt, kPatch, 4), kFileOk);
    expectPatched(name.c_str());
    EXPECT_EQ(fileCheckCreatable(name.c_str(), kLength), kFileOk);
    EXPECT_EQ(fileCreatePrivate(name.c_str(), kOld, kLength), kFileOk);
    EXPECT_EQ(filesIn("."), 1);
}

// An output file is saved only where it is what the check found: a file made or put in its
// place since is left alone.
TEST_F(FileWin, ACheckedTargetChangedSinceIsNotWritten) {
    FileIdentity checked;
    ASSERT_EQ(fileCheckCreatable("out.txt", kLength, &checked), kFileOk);
    ASSERT_EQ(fileCreate("out.txt", kPatch, 4, false), kFileOk); // made meanwhile
    EXPECT_EQ(fileCreatePrivate("out.txt", kOld, kLength, &checked), kFileFailed);
    EXPECT_EQ(fileLastError(), ESTALE);
    uint8_t now[kLength];
    EXPECT_EQ(fileReadPrefix("out.txt", now, kLength), 4);

    ASSERT_EQ(fileCheckCreatable("out.txt", kLength, &checked), kFileOk);
    ASSERT_TRUE(MoveFileW(L"out.txt", L"aside.txt")); // kept, so that its number is not reused
    ASSERT_EQ(fileCreate("other.txt", kPatch, 4, false), kFileOk);
    ASSERT_TRUE(MoveFileW(L"other.txt", L"out.txt")); // another file in its place
    EXPECT_EQ(fileCreatePrivate("out.txt", kOld, kLength, &checked), kFileFailed);
    EXPECT_EQ(fileLastError(), ESTALE);

    ASSERT_EQ(fileCheckCreatable("out.txt", kLength, &checked), kFileOk);
    EXPECT_EQ(fileCreatePrivate("out.txt", kOld, kLength, &checked), kFileOk);
    EXPECT_EQ(fileReadPrefix("out.txt", now, kLength), kLength);
    EXPECT_EQ(filesIn("."), 2);
}

} // namespace
