// Profiles in files: read whole, written whole with mode 0600 (a profile holds both
// passwords in clear). The path "-" stands for standard input or output.
#pragma once
#include <cstdint>

constexpr int kProfileMessageSize = 1024;

// Reads and checks the profile at path into image. On failure message holds
// "PATH:LINE: what is wrong and what is allowed" (or "PATH: ..."), image is untouched.
bool loadProfile(const char *path, uint8_t *image, char *message);

// Writes the profile of image to path. On failure message holds "PATH: why".
bool saveProfile(const char *path, const uint8_t *image, char *message);

// True when the file at path starts like a profile (for tools that also take state files).
bool looksLikeProfile(const char *path);
