#pragma once

// A temporary folder per test, which is also the user's configuration
// folder while the test runs (XDG_CONFIG_HOME), so that the salt and key
// files the service kit makes land there.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace servicetest {

class ScratchTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "qzservicekit.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    mFolder = pattern;
    const char* before = std::getenv("XDG_CONFIG_HOME");
    mHadConfigHome = before != nullptr;
    if (before) mConfigHomeBefore = before;
    ::setenv("XDG_CONFIG_HOME", (mFolder / "config").c_str(), 1);
  }
  void TearDown() override {
    if (mHadConfigHome) ::setenv("XDG_CONFIG_HOME", mConfigHomeBefore.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(mFolder, ignored);
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  static unsigned Mode(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }

  std::filesystem::path mFolder;

private:
  bool mHadConfigHome = false;
  std::string mConfigHomeBefore;
};

} // namespace servicetest
