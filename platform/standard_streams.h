// The program's standard streams where stdio alone cannot tell: standard input read whole
// as bytes, whether standard error is a terminal the user watches, and the console's code page.
#pragma once
#include <cstdint>
#include <cstdio>

// Reads standard input as bytes until its end or capacity bytes. The number read, or -1 with
// errno set.
int streamReadStandardInput(uint8_t *buffer, int capacity);

// Whether standard error is a terminal (a console), where a progress bar can be drawn.
bool streamErrorIsTerminal();
// Whether the program has its terminal to itself rather than running as a background job
// beside the one in the foreground; true where standard error is no terminal.
bool streamErrorInForeground();

// Text on standard output and error as UTF-8, which a console shows as it is meant
// (Windows: the console's output code page set to UTF-8, and given back on every way out);
// elsewhere the bytes go as they are.
void streamUseUtf8Console();
