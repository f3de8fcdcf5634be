// Shared between the halves of the curses terminal backend (output and lifetime in
// terminal.cpp, keyboard in terminal_input.cpp).
#pragma once

bool terminalActive();          // between consoleStart() and consoleEnd()
void terminalHandleResize();    // curses reported a new terminal size
void terminalDropPendingKeys(); // an empty key queue for a fresh start
