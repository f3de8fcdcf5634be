// The console's output code page as the user had it, given back (streamUseUtf8Console changed
// it): at exit, and from the ways out that end the process without the exit's handlers (a
// control event, a crash). Safe from any thread, and more than once.
#pragma once

void winConsoleCodePageRestore();
