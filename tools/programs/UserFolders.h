#pragma once

#include "FailureMark.h"
#include "ServerProbe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace programstest {

// A folder of the test's own, with the user's home and runtime folders.
// At the end whatever still runs from it (a server that a failed test left)
// is killed, and the folder removed unless something failed since it was
// made or QZ_KEEP_PROGRAMS_FOLDER is set: its outputs and screenshots then
// stay for a look. Not copyable.
class UserFolders {
public:
  UserFolders() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp && ::access(tmp, W_OK) == 0 ? tmp : "/tmp") + "/qzprograms-XXXXXX";
    if (::mkdtemp(pattern.data())) mRoot = pattern;
    std::filesystem::create_directory(home());
    std::filesystem::create_directory(runtime());
    std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  }
  UserFolders(const UserFolders&) = delete;
  UserFolders& operator=(const UserFolders&) = delete;
  ~UserFolders() {
    if (mRoot.empty()) return;
    KillProcessesNaming(mRoot);
    if (std::getenv("QZ_KEEP_PROGRAMS_FOLDER") || mFailures.failed()) {
      std::printf("kept %s\n", mRoot.c_str());
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
  }
  const std::string& root() const { return mRoot; }
  std::string home() const { return mRoot + "/home"; }
  std::string runtime() const { return mRoot + "/run"; }
  std::string file(const std::string& name) const { return mRoot + "/" + name; }

private:
  FailureMark mFailures;
  std::string mRoot;
};

} // namespace programstest
