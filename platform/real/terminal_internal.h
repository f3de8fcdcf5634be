// Shared between the parts of the curses terminal backend: lifetime in terminal.cpp, output
// in terminal_render.cpp, keyboard in terminal_input.cpp.
#pragma once

bool terminalActive();          // between consoleStart() and consoleEnd()
bool terminalUtf8();            // the terminal sends and shows UTF-8
bool terminalTooSmall();        // the enlarge notice stands in for the form
void terminalCheckResize();     // takes in a new terminal size, if there was a change
void terminalDropPendingKeys(); // an empty key queue for a fresh start

// Lifetime, for the output.
void terminalRefreshHoldingSignals(); // wrefresh with the deferred signals held
bool terminalResumeAfterStop();       // true when it just took the terminal back: all repainted

// Output, for the lifetime.
void terminalRenderStart(); // colours and character set of the terminal just started
void terminalRepaintAll();  // every cell painted again at the next flush
void terminalDrawNotice();  // the enlarge notice instead of the form
