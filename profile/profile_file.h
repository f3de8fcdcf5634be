// Profiles in files: read whole, written whole with mode 0600 (a profile holds both
// passwords in clear). The path "-" stands for standard input or output.
#pragma once
#include <cstdint>

#include "platform/file.h"
#include "profile/profile.h"

constexpr int kProfileMessageSize = 1024;

// Reads and checks the profile at path into image. On failure (kProfileBadText: message holds
// "PATH:LINE: what is wrong and what is allowed"; kProfileUnreadable: "PATH: why and what to
// do" for a file that cannot be read or is too large) image is untouched.
// given, when not nullptr: which fields have a line of their own (parseProfile).
ProfileResult loadProfile(const char *path, uint8_t *image, char *message, bool *given = nullptr);

// Writes the profile of image to path. On failure (kProfileUnwritable, kProfileTooLong)
// message holds "PATH: cannot be written: the system's reason; what to do". With checked
// (profileCanBeSaved's), path must still be what it was at the check: a file or a link put in
// its place since is neither written nor written through, and message says so.
ProfileResult saveProfile(const char *path, const uint8_t *image, char *message,
                          const FileIdentity *checked = nullptr);

// The path as the messages name it: "-" is "(standard input)".
const char *profileShownPath(const char *path);

// True when the file at path starts like a profile (for tools that also take state files).
bool looksLikeProfile(const char *path);

// Whether a profile can be saved at path now, checked before a session so that nothing is
// read for a file that then cannot take it. On failure (kProfileUnwritable) message holds
// "PATH: cannot be written: why; what to do"; nothing is changed either way. checked, when
// given, receives what path is now (nothing, a file, a link to one), for saveProfile.
ProfileResult profileCanBeSaved(const char *path, char *message, FileIdentity *checked = nullptr);

// True when the two paths name one file (the same file by identity, or the same entry yet
// to be made); "-" is never the same as anything.
bool sameProfileFile(const char *a, const char *b);
