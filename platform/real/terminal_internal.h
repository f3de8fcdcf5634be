// Shared between the halves of the curses terminal backend (output and lifetime in
// terminal.cpp, keyboard in terminal_input.cpp).
#pragma once

bool terminalActive();          // between consoleStart() and consoleEnd()
bool terminalUtf8();            // the terminal sends and shows UTF-8
bool terminalTooSmall();        // the enlarge notice stands in for the form
void terminalCheckResize();     // takes in a new terminal size, if there was a change
void terminalDropPendingKeys(); // an empty key queue for a fresh start
