// kq57-prog's exit codes, documented in the usage text, the README and the manual page. Usage
// and file errors take the values of sysexits.h, apart from the pager's outcomes.
#pragma once

enum ExitCode {
    ExitOk = 0,
    ExitNoAnswer = 1,
    ExitPasswordRejected = 2,
    ExitBadVersion = 3,
    ExitMismatch = 4,
    ExitBadProfile = 5,
    ExitPortUnusable = 6,
    ExitUsage = 64,
    ExitFileError = 74,
};
