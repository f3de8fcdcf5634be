// A state file or profile that another program holds open without sharing (a sharing
// violation on Windows) gets the advice to close that program, on real files under Wine.
#include <gtest/gtest.h>

#include <string>
#include <windows.h>

#include "image/image.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/win/file_win.h"
#include "profile/profile_file.h"
#include "state/state_file.h"
#include "state/state_format.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test writes a four-byte file, takes a second handle on it that shares nothing, then makes
// the program's own load and save paths run into that handle and compares the complete message.
// The handle belongs to the test process itself: Windows checks sharing per handle, so no second
// process is needed.
constexpr uint8_t kBytes[4] = {1, 2, 3, 4};

// Another program's handle on path, sharing nothing.
HANDLE holdExclusively(const char *path) {
    wchar_t wide[1024];
    EXPECT_TRUE(winWidePath(path, wide, 1024));
    // Share mode 0 makes later opens for reading or writing fail until this handle is closed.
    // OPEN_EXISTING means the file must be created first.
    return CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

class FileBusyAdvice : public testing::Test {
  protected:
    void SetUp() override {
        fileReset();
        stateReset();
        // The state messages quote this directory, so the expected texts are built from it. The
        // member dir is constructed before SetUp runs.
        ASSERT_TRUE(pathWorkingDirectory(here, sizeof here));
    }
    TempWorkDir dir{"kq57-busy"};
    char here[1024];
};

TEST_F(FileBusyAdvice, StateFile) {
    ASSERT_EQ(fileCreate(kStateFileName, kBytes, sizeof kBytes, false), kFileOk);
    HANDLE other = holdExclusively(kStateFileName);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    SerialSettings settings;
    bool imageDamaged = false;
    // The advice takes its reason from the error this failed open leaves behind, so no other file
    // call belongs between the two.
    ASSERT_EQ(readStateSettings(kStateFileName, &settings, &imageDamaged), kErrorLoadOpen);
    char text[2048];
    formatFatalAdvice(kErrorLoadOpen, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string("cannot read kq57.ovl in ") + here +
                                     ": another program holds the file open: close the "
                                     "program that has it open and start kq57 again");
    // A save refused the same way (the error the read left behind stands for it).
    formatFatalAdvice(kErrorSaveImageOpen, text, sizeof text);
    EXPECT_EQ(std::string(text), std::string("cannot save kq57.ovl in ") + here +
                                     ": another program holds the file open: close the "
                                     "program that has it open and start kq57 again; "
                                     "kq57.ovl is unchanged");
    // Closed before dir is destroyed, since Windows refuses to delete a file held without delete
    // sharing.
    CloseHandle(other);
}

TEST_F(FileBusyAdvice, Profile) {
    ASSERT_EQ(fileCreate("p.txt", kBytes, sizeof kBytes, false), kFileOk);
    HANDLE other = holdExclusively("p.txt");
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    char message[kProfileMessageSize];
    uint8_t image[kImageSize];
    EXPECT_EQ(loadProfile("p.txt", image, message), kProfileUnreadable);
    EXPECT_STREQ(message, "p.txt: cannot be read: another program holds the file open; close "
                          "the program that has it open and try again");
    // The same handle blocks writing too, but here the message also offers another file.
    EXPECT_EQ(saveProfile("p.txt", DefaultImage, message), kProfileUnwritable);
    EXPECT_STREQ(message, "p.txt: cannot be written: another program holds the file open; "
                          "close the program that has it open, or choose another file");
    CloseHandle(other);
}

} // namespace
