// The one temporary-directory fixture of the tests: a fresh directory under /tmp that the
// test works in while the object lives. Going away, it returns to the previous working
// directory and removes the directory with everything in it, also what a test made
// unreadable or unwritable.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

class TempWorkDir {
  public:
    explicit TempWorkDir(const char *name = "kq57-test") {
        std::string pattern = std::string("/tmp/") + name + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make " << pattern;
            return;
        }
        path_ = pattern;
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
        std::string command = "chmod -R u+rwx '" + path_ + "' && rm -rf '" + path_ + "'";
        if (system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << path_;
    }
    TempWorkDir(const TempWorkDir &) = delete;
    TempWorkDir &operator=(const TempWorkDir &) = delete;

    const std::string &path() const { return path_; }

  private:
    std::string path_;
    std::string previous_;
};
