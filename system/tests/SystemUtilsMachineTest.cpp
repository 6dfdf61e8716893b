#include <qzSystem/qzCPUInfo.h>
#include <qzSystem/qzDirectXDeviceInfo.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariant.h>

#include "QzTestChild.h"

#include "QzSystemInitFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using qz::qzSystemUtils;

// The facts are gathered by InitializeSystemUtils; each test gathers them
// under the environment it sets and frees them afterwards.
// The facts are gathered anew by each test, from a library that nothing
// initialised.
class SystemFacts : public qztest::SuspendedEnvironmentTest {
protected:
  void TearDown() override {
    qzSystemUtils::TerminateSystemUtils();
    restoreProcessorVariable();
    SuspendedEnvironmentTest::TearDown();
  }

  void gatherWithProcessorVariable(const char* value) {
    if (const char* old = std::getenv("NUMBER_OF_PROCESSORS")) mSaved = old;
    mChanged = true;
    if (value)
      ::setenv("NUMBER_OF_PROCESSORS", value, 1);
    else
      ::unsetenv("NUMBER_OF_PROCESSORS");
    qzSystemUtils::InitializeSystemUtils();
  }

  void restoreProcessorVariable() {
    if (!mChanged) return;
    if (mSaved)
      ::setenv("NUMBER_OF_PROCESSORS", mSaved->c_str(), 1);
    else
      ::unsetenv("NUMBER_OF_PROCESSORS");
  }

private:
  std::optional<std::string> mSaved;
  bool mChanged = false;
};

// The first line a shell command prints, without its line end.
std::string firstLineOf(const char* command) {
  std::string line;
  if (FILE* pipe = ::popen(command, "r")) {
    char buffer[4096];
    if (std::fgets(buffer, sizeof(buffer), pipe)) line = buffer;
    ::pclose(pipe);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

TEST_F(SystemFacts, ProcessorCountComesFromTheVariableOrTheProcessorsOnline) {
  const struct {
    const char* value;
    long expected;
  } cases[] = {
      {nullptr, ::sysconf(_SC_NPROCESSORS_ONLN)},
      {"", ::sysconf(_SC_NPROCESSORS_ONLN)},
      {"0", 1},
      {"1", 1},
      {"6", 6},
      {"-3", 1},
  };
  for (const auto& c : cases) {
    gatherWithProcessorVariable(c.value);
    EXPECT_EQ(qzSystemUtils::GetIdealThreadCount(), c.expected) << (c.value ? c.value : "unset");
    qzSystemUtils::TerminateSystemUtils();
  }
}

TEST_F(SystemFacts, MachineFactsMatchWhatTheSystemReports) {
  gatherWithProcessorVariable(nullptr);
  EXPECT_EQ(std::to_string(qzSystemUtils::GetIdealThreadCount()),
            firstLineOf("getconf _NPROCESSORS_ONLN"));

  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::int64_t kilobytes = 0;
  meminfo >> key >> kilobytes;
  ASSERT_EQ(key, "MemTotal:");
  // Installed memory is what the kernel manages, to the page.
  EXPECT_NEAR(static_cast<double>(qzSystemUtils::GetRamQuantityInBytes()),
              static_cast<double>(kilobytes) * 1024, 4096.0);

  struct utsname names {};
  ASSERT_EQ(::uname(&names), 0);
  const std::string& os = qzSystemUtils::GetOSInfo();
  EXPECT_NE(os.find(names.release), std::string::npos) << os;
  EXPECT_NE(os.find("64bit"), std::string::npos) << os;
  const std::string pretty = firstLineOf(". /etc/os-release 2>/dev/null && echo \"$PRETTY_NAME\"");
  if (!pretty.empty()) {
    EXPECT_EQ(os.rfind(pretty, 0), 0u) << os;
  }

  EXPECT_NE(qzSystemUtils::GetCPUInfo().mVendor, "n/a");
  EXPECT_TRUE(qzSystemUtils::GetDirectXDevices().empty());
}

TEST_F(SystemFacts, WithoutInitialisationTheFactsAreThoseOfAnEmptyRecord) {
  EXPECT_EQ(qzSystemUtils::GetIdealThreadCount(), 1);
  EXPECT_EQ(qzSystemUtils::GetRamQuantityInBytes(), -1);
  EXPECT_EQ(qzSystemUtils::GetOSInfo(), "Unknown OS");
  EXPECT_TRUE(qzSystemUtils::GetThirdPartyLibVersionInfo().empty());
}

TEST_F(SystemFacts, ThirdPartyVersionsAreReplacedAndRemovedByName) {
  gatherWithProcessorVariable(nullptr);
  qz::impl::RegisterThirdPartyLibVersionInfo("zlib", "1.2.11");
  qz::impl::RegisterThirdPartyLibVersionInfo("zlib", "1.2.13");
  qz::impl::RegisterThirdPartyLibVersionInfo("libcurl", "7.88.1");
  qz::impl::UnRegisterThirdPartyLibVersionInfo("absent");
  const qz::qzVariant::qzVariantMapImpl& versions = qzSystemUtils::GetThirdPartyLibVersionInfo();
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions.getValue("zlib", qz::qzVariant()).getType(), qz::qzVariant::STRING);
  EXPECT_EQ(versions.getValue("zlib", qz::qzVariant()).toString(), "1.2.13");
  qz::impl::UnRegisterThirdPartyLibVersionInfo("zlib");
  EXPECT_FALSE(versions.contains("zlib"));
  EXPECT_TRUE(versions.contains("libcurl"));
}

TEST(SystemQueries, ProgramPathSplitsIntoFolderAndName) {
  const std::string full = qzSystemUtils::GetProgramFullPath();
  const std::string folder = qzSystemUtils::GetProgramFolder();
  const std::string name = qzSystemUtils::GetProgramName();
  EXPECT_EQ(name, "qzSystemTests");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder + name, full);
  EXPECT_EQ(full, std::filesystem::canonical("/proc/self/exe").string());
}

TEST(SystemQueries, UserAndComputerNamesMatchTheSystemCommands) {
  EXPECT_EQ(qzSystemUtils::GetCurrentUserNameUtf8(), firstLineOf("id -un 2>/dev/null"));
  EXPECT_EQ(qzSystemUtils::GetLocalComputerName(), firstLineOf("hostname"));
}

TEST(SystemQueries, UsedMemoryGrowsWithWhatTheProcessTouches) {
  const std::int64_t before = qzSystemUtils::GetUsedRamQuantityInBytes();
  EXPECT_GT(before, 0);
  std::vector<char> block(64 << 20, 1);
  const std::int64_t after = qzSystemUtils::GetUsedRamQuantityInBytes();
  EXPECT_GE(after - before, static_cast<std::int64_t>(block.size()) / 2);
}

TEST(SystemQueries, RegistryExistsOnlyAsItsTwoRoots) {
  EXPECT_EQ(qzSystemUtils::GetRegistryValue("HKEY_CLASSES_ROOT", "SOFTWARE", "").getType(),
            qz::qzVariant::UNKNOWN);
  const qz::qzVariant key = qzSystemUtils::GetRegistryValue(
      "HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "");
  ASSERT_EQ(key.getType(), qz::qzVariant::MAP);
  EXPECT_TRUE(key.getMap().empty());
  EXPECT_EQ(qzSystemUtils::GetRegistryValue("HKEY_CURRENT_USER", "Software", "Value").getType(),
            qz::qzVariant::UNKNOWN);
}

// The command line arrives in a child started with awkward arguments.
constexpr const char* kCommandLineRole = "QZ_TEST_COMMAND_LINE_CHILD";

TEST(SystemQueries, CommandLineKeepsEveryArgumentByteForByte) {
  const std::vector<std::string> expected = {"--gtest_filter=SystemQueries.CommandLine*",
                                             "two words",
                                             "quote\"d",
                                             "back\\slash",
                                             "",
                                             "\xC3\xA9t\xC3\xA9"};
  if (std::getenv(kCommandLineRole)) {
    std::vector<std::string> arguments;
    qzSystemUtils::ExtractCommandLineUtf8(arguments);
    ASSERT_EQ(arguments.size(), expected.size() + 1);
    EXPECT_EQ(arguments[0], "/proc/self/exe");
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(arguments[i + 1], expected[i]);
    return;
  }
  std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
  for (const std::string& a : expected) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(kCommandLineRole, "1", 1);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDOUT_FILENO);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
  }
  const qztest::ChildOutcome outcome = qztest::WaitChild(child, 30000);
  ASSERT_TRUE(outcome.finished);
  ASSERT_TRUE(WIFEXITED(outcome.status));
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

} // namespace
