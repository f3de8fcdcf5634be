// The one temporary-directory fixture of the tests: a fresh directory under /tmp (on Windows,
// under the user's temporary directory) that the test works in while the object lives. Going
// away, it returns to the previous working directory and removes the directory with
// everything in it, also what a test made unreadable or unwritable.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#ifdef _WIN32
#include <filesystem>
#include <process.h>
#endif

// A new directory NAME-XXXXXX in the temporary directory; empty if none could be made.
inline std::string makeTempDir(const char *name) {
#ifdef _WIN32
    // No mkdtemp: the process id and a counter, the first name free (making a directory fails
    // where the name is in use).
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) return "";
    for (unsigned n = 0; n < 1000; ++n) {
        std::string path =
            (base / name).string() + "-" + std::to_string(_getpid()) + "-" + std::to_string(n);
        if (std::filesystem::create_directory(path, error)) return path;
    }
    return "";
#else
    std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
#endif
}

// Removes PATH with everything in it, also what a test made unreadable or unwritable.
inline bool removeTempDir(const std::string &path) {
#ifdef _WIN32
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::recursive_directory_iterator entry(path, error), end; !error && entry != end;
         entry.increment(error))
        fs::permissions(entry->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path, error);
    return !error;
#else
    std::string command = "chmod -R u+rwx '" + path + "' && rm -rf '" + path + "'";
    return system(command.c_str()) == 0;
#endif
}

class TempWorkDir {
  public:
    explicit TempWorkDir(const char *name = "kq57-test") {
        path_ = makeTempDir(name);
        if (path_.empty()) {
            ADD_FAILURE() << "cannot make a temporary directory " << name;
            return;
        }
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) == nullptr || chdir(path_.c_str()) != 0) {
            ADD_FAILURE() << "cannot work in " << path_;
            return;
        }
        previous_ = cwd;
    }
    ~TempWorkDir() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0)
            ADD_FAILURE() << "cannot leave " << path_;
        if (path_.empty()) return;
        if (!removeTempDir(path_)) ADD_FAILURE() << "cannot remove " << path_;
    }
    TempWorkDir(const TempWorkDir &) = delete;
    TempWorkDir &operator=(const TempWorkDir &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};
