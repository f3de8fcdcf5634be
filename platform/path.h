// Paths as the user gives them: whether something is there, where it leads, and the working
// directory the relative ones start from.
#pragma once

// Whether an entry (a file, a directory, a device, even a dangling symlink) is at path.
bool pathExists(const char *path);

// The absolute path that path names with every link resolved, into resolved (size bytes).
// 0, or the errno value that tells why not (ENOENT when it is not there).
int pathResolve(const char *path, char *resolved, int size);

// The working directory, into dir (size bytes); false when the system cannot tell it.
bool pathWorkingDirectory(char *dir, int size);
