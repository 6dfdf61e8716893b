#pragma once

// Standard output goes to /dev/null while an operation prints its
// diagnostics inside a timed loop.

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

class QuietStdout {
public:
  QuietStdout() : mSaved(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(mSaved, STDOUT_FILENO);
    close(mSaved);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

private:
  int mSaved;
};
