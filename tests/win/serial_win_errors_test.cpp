// What each system error means for a COM port, and the texts users get for it.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/port_info.h"
#include "platform/win/serial_win.h"

namespace {

struct ErrorRow {
    DWORD error;
    SerialProblem atOpening;
    SerialLoss inUse;
};

const ErrorRow kErrors[] = {
    {ERROR_FILE_NOT_FOUND, SerialProblemNotFound, SerialLost},
    {ERROR_PATH_NOT_FOUND, SerialProblemNotFound, SerialLost},
    {ERROR_ACCESS_DENIED, SerialProblemBusy, SerialLost},
    {ERROR_SHARING_VIOLATION, SerialProblemBusy, SerialLost},
    {ERROR_BAD_COMMAND, SerialProblemGone, SerialLost},
    {ERROR_DEVICE_REMOVED, SerialProblemNotFound, SerialLost},
    {ERROR_GEN_FAILURE, SerialProblemGone, SerialLost},
    {ERROR_OPERATION_ABORTED, SerialProblemGone, SerialLostUnlessAnswers},
    {ERROR_DEVICE_NOT_CONNECTED, SerialProblemNotFound, SerialLost},
    {ERROR_INVALID_PARAMETER, SerialProblemOther, SerialLost}, // anything else: lost, as on Linux
};

TEST(SerialWinErrors, EachError) {
    for (const ErrorRow &row : kErrors) {
        EXPECT_EQ(serialProblemForError(row.error), row.atOpening) << row.error;
        EXPECT_EQ(serialLossForError(row.error), row.inUse) << row.error;
    }
}

struct ProblemText {
    SerialProblem problem;
    const char *text;
};

// The texts of the Linux build where the meaning is the same.
const ProblemText kTexts[] = {
    {SerialProblemNotFound, "COM1 (\\\\.\\COM1): not found"},
    {SerialProblemBusy, "COM1 (\\\\.\\COM1): is in use by another program"},
    {SerialProblemGone, "COM1 (\\\\.\\COM1): disconnected"},
    {SerialProblemNotTerminal, "COM1 (\\\\.\\COM1): is not a serial device"},
};

TEST(SerialWinErrors, ProblemTexts) {
    static SerialDevice d;
    serialInit(&d, 1);
    snprintf(d.shownPath, sizeof d.shownPath, "%s", serialDevicePath(1));
    char text[128];
    for (const ProblemText &row : kTexts) {
        d.problem = row.problem;
        EXPECT_TRUE(serialProblemText(&d, text, sizeof text));
        EXPECT_STREQ(text, row.text);
    }
    d.problem = SerialProblemNone;
    EXPECT_FALSE(serialProblemText(&d, text, sizeof text));
    EXPECT_STREQ(text, "");
}

// The test prefix maps every COM port to a path that does not exist.
TEST(SerialWinErrors, MissingPortIsNotFound) {
    static SerialDevice d;
    serialInit(&d, 2);
    EXPECT_EQ(serialOpen(&d), kSerialFailed);
    EXPECT_EQ(d.problem, SerialProblemNotFound);
    char text[128];
    EXPECT_TRUE(serialProblemText(&d, text, sizeof text));
    EXPECT_STREQ(text, "COM2 (\\\\.\\COM2): not found");
    EXPECT_EQ(serialRead(&d, nullptr, 0), kSerialGone);
}

struct GivenPort {
    const char *given, *device, *comName;
};
const GivenPort kGiven[] = {
    {"COM5", "\\\\.\\COM5", "COM5"},
    {"com12", "\\\\.\\com12", "COM12"},
    {"\\\\.\\COM3", "\\\\.\\COM3", "COM3"},
    {"NUL", "NUL", ""},
};

// kq57-prog --port takes any COMn, also as \\.\COMn.
TEST(SerialWinErrors, PortNamesGiven) {
    for (const GivenPort &row : kGiven) {
        serialUseDevicePath(1, row.given);
        EXPECT_STREQ(serialDevicePath(1), row.device);
        char name[32];
        serialComName(row.device, name, sizeof name);
        EXPECT_STREQ(name, row.comName);
    }
    serialUseDevicePath(1, "");
    EXPECT_STREQ(serialDevicePath(1), "\\\\.\\COM1");
    EXPECT_STREQ(serialDevicePath(2), "\\\\.\\COM2");
}

// A driver's refusal in the trace reads as part of a sentence: the system's text in lower
// case, without its full stop.
TEST(SerialWinErrors, RefusalText) {
    char text[128];
    serialRefusalText(ERROR_NOT_SUPPORTED, text, sizeof text);
    ASSERT_GT(strlen(text), 1u);
    EXPECT_TRUE(text[0] >= 'a' && text[0] <= 'z') << text;
    EXPECT_NE(text[strlen(text) - 1], '.') << text;
    EXPECT_EQ(strchr(text, '\n'), nullptr) << text;
    char same[128];
    serialErrorText(ERROR_NOT_SUPPORTED, same, sizeof same);
    EXPECT_STREQ(text, same);
}

} // namespace
