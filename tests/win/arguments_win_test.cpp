// The command line in UTF-8 on Windows: the conversion, and platformArguments in a process
// started with non-ASCII, quoted and escaped arguments, as a user's shell starts a program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <windows.h>

#include "platform/arguments.h"
#include "platform/win/arguments_win.h"

extern int __argc;
extern char **__argv;

namespace {

// What the child is started with after its own name and the filter, and what it must see.
const wchar_t kChildArguments[] = L"日本.txt \"with blank\" x\\\"y Ümlaut 😀";
const char *const kExpected[] = {"日本.txt", "with blank", "x\"y", "Ümlaut", "😀"};
constexpr int kExpectedCount = sizeof kExpected / sizeof kExpected[0];
constexpr const char kChildVariable[] = "KQ57_ARGUMENTS_CHILD";
constexpr DWORD kChildSaw = 0, kChildMissed = 3;

TEST(WinArguments, EachArgumentBecomesUtf8) {
    wchar_t a[] = L"kq57-state", b[] = L"日本.txt", c[] = L"", d[] = L"\U0001F600";
    wchar_t *wide[] = {a, b, c, d};
    char buffer[64];
    char *to[5];
    ASSERT_EQ(winUtf8Arguments(4, wide, buffer, sizeof buffer, to, 4), 4);
    EXPECT_STREQ(to[0], "kq57-state");
    EXPECT_STREQ(to[1], "\xE6\x97\xA5\xE6\x9C\xAC.txt");
    EXPECT_STREQ(to[2], "");
    EXPECT_STREQ(to[3], "\xF0\x9F\x98\x80");
    EXPECT_EQ(to[4], nullptr);
}

TEST(WinArguments, TooLongIsRefused) {
    wchar_t a[] = L"日本日本";
    wchar_t *wide[] = {a, a};
    char buffer[16]; // one argument's 13 bytes fit, not two
    char *to[3];
    EXPECT_EQ(winUtf8Arguments(2, wide, buffer, sizeof buffer, to, 2), kArgumentsTooLong);
    EXPECT_EQ(winUtf8Arguments(2, wide, buffer, 64, to, 1), kArgumentsTooLong);
}

// Run in the child only: its exit status says whether it saw kExpected after the filter.
TEST(WinArguments, Child) {
    if (getenv(kChildVariable) == nullptr) GTEST_SKIP() << "run by CommandLineInUtf8";
    int argc = __argc;
    char **argv = __argv;
    platformArguments(&argc, &argv);
    bool same = argc == 2 + kExpectedCount;
    for (int i = 0; same && i < kExpectedCount; i++) same = strcmp(argv[2 + i], kExpected[i]) == 0;
    fflush(stdout);
    ExitProcess(same ? kChildSaw : kChildMissed);
}

TEST(WinArguments, CommandLineInUtf8) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring line =
        std::wstring(L"\"") + self + L"\" --gtest_filter=WinArguments.Child " + kChildArguments;
    ASSERT_TRUE(SetEnvironmentVariableA(kChildVariable, "1"));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child = {};
    BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &child);
    SetEnvironmentVariableA(kChildVariable, nullptr);
    ASSERT_TRUE(started);
    ASSERT_EQ(WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(status, kChildSaw);
}

} // namespace
