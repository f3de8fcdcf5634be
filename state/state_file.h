// The state file kq57.ovl: serial settings and the image last written to a pager.
#pragma once
#include <cstdint>

#include "link/serial_settings.h"

void loadState();
void saveImage();
void saveSettings();
[[noreturn]] void reportFatal(const char *message, int code);

// What reportFatal does before it prints: set by the program to clear the screen and give
// the terminal and the serial ports back, so that this code needs no console of its own.
void setFatalCleanup(void (*cleanup)());

// The checks of loadState without its fatal end: reads the state file at path, and on
// success merges its image into image under the UserMask and fills settings. Returns
// kStateOk, or 406 (cannot be opened, or too large to be a state file), 503 (image damaged), 505
// (settings damaged or unusable).
int readStateFile(const char *path, uint8_t *image, SerialSettings *settings);

// The serial settings of the state file at path alone, for tools that never use its
// image: returns kStateOk, or 406 or 505 as readStateFile. imageDamaged tells whether the image
// section fails its check, which does not matter here.
int readStateSettings(const char *path, SerialSettings *settings, bool *imageDamaged);

// readStateFile on kq57.ovl, remembering which file it is: the saves that follow write to
// that file only, and refuse (fatally) once another one has taken its place.
int readOwnStateFile(uint8_t *image, SerialSettings *settings);

// Forgets that file again, as at program start.
void forgetStateFile();

// Program-start conditions: no file known, no error noted, no cleanup, the default user.
void stateReset();

// Who works on the state file, for the remedies of the fatal report: program runs it, and
// command is how the user does the failed step again. "kq57" and "start kq57" unless set.
void setStateFileUser(const char *program, const char *command);

// The text of the fatal report on standard output: the message, the error-code line, and a
// line that names the file, says why and what to do (from the last failed operation).
void printFatalReport(const char *message, int code);

// That last line, without its newline, into text (size bytes).
void formatFatalAdvice(int code, char *text, int size);
