/*
 * Checks what the library reports about the machine, the process and its user against the system's
 * own sources: command-line tools, /proc, /sys and uname. The SystemFacts tests work on a library
 * that is down and gather the facts themselves after setting the environment, because the facts
 * are read when gathered and not at each query. Other tests ask functions that need no such step,
 * or feed made-up folders to the memory block reader. The command line test starts this same
 * binary again as a child to receive its arguments.
 */
#include <qzSystem/qzCPUInfo.h>
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzDirectXDeviceInfo.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzVariant.h>

#include "../src/qzMemoryBlockFolder.h"

#include "QzTestChild.h"
#include "QzTestSupport.h"

#include "QzSystemInitFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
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

// Each test gathers the facts anew (InitializeSystemUtils), under the
// environment it sets, from a library that nothing initialised, and frees
// them afterwards.
class SystemFacts : public qztest::SuspendedEnvironmentTest {
protected:
  // The facts may already be free here, because some tests free them themselves and one never
  // gathers any, so TerminateSystemUtils has to tolerate being called with nothing to free.
  void TearDown() override {
    qzSystemUtils::TerminateSystemUtils();
    restoreProcessorVariable();
    SuspendedEnvironmentTest::TearDown();
  }

  // Null removes the variable, which differs from setting it to an empty value. The old value is
  // copied into a string before the change because setenv may invalidate the pointer from getenv.
  // Gathering comes last, as it reads the variable.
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
    // Tests that never touched the variable must leave the environment as it is.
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

using qztest::firstLineOf;

// The processors this process may run on, as the system's own tool counts
// them.
long usableProcessors() { return std::stol(firstLineOf("nproc")); }

TEST_F(SystemFacts, ProcessorCountComesFromTheVariableOrTheUsableProcessors) {
  // An unset or empty variable falls back on the usable processors. A number is taken as given but
  // raised to at least 1: 6 stays 6, while 0 and -3 become 1.
  const struct {
    const char* value;
    long expected;
  } cases[] = {
      {nullptr, usableProcessors()},
      {"", usableProcessors()},
      {"0", 1},
      {"1", 1},
      {"6", 6},
      {"-3", 1},
  };
  for (const auto& c : cases) {
    gatherWithProcessorVariable(c.value);
    EXPECT_EQ(qzSystemUtils::GetIdealThreadCount(), c.expected) << (c.value ? c.value : "unset");
    // Frees the facts so that the next case gathers them under its own value.
    qzSystemUtils::TerminateSystemUtils();
  }
}

TEST_F(SystemFacts, MachineFactsMatchWhatTheSystemReports) {
  gatherWithProcessorVariable(nullptr);
  EXPECT_EQ(std::to_string(qzSystemUtils::GetIdealThreadCount()), firstLineOf("nproc"));

  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::int64_t kilobytes = 0;
  // The first line holds the key, the amount in kB and the unit; the first two are enough.
  meminfo >> key >> kilobytes;
  ASSERT_EQ(key, "MemTotal:");
  // Installed memory is whole memory blocks, more than what the kernel
  // manages; only a kernel that lists no blocks falls back on the latter.
  const std::int64_t installed = qzSystemUtils::GetRamQuantityInBytes();
  const std::string blockSize =
      firstLineOf("cat /sys/devices/system/memory/block_size_bytes 2>/dev/null");
  // No output means that the kernel offers no block size, which selects the fallback described
  // above.
  if (!blockSize.empty()) {
    // The file holds hexadecimal digits without a prefix, hence base 16: 8000000 is 2^27 bytes, or
    // 128 MiB.
    EXPECT_EQ(installed % std::stoll(blockSize, nullptr, 16), 0) << installed;
    EXPECT_GE(installed, kilobytes * 1024);
  } else {
    // Such byte counts stay far below 2^53, so double holds them exactly and the tolerance is a
    // true 4096 bytes.
    EXPECT_NEAR(static_cast<double>(installed), static_cast<double>(kilobytes) * 1024, 4096.0);
  }

  struct utsname names {};
  ASSERT_EQ(::uname(&names), 0);
  const std::string& os = qzSystemUtils::GetOSInfo();
  EXPECT_NE(os.find(names.release), std::string::npos) << os;
  EXPECT_NE(os.find("64bit"), std::string::npos) << os;
  const std::string pretty = firstLineOf(". /etc/os-release 2>/dev/null && echo \"$PRETTY_NAME\"");
  if (!pretty.empty()) {
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the distribution's name.
    EXPECT_EQ(os.rfind(pretty, 0), 0u) << os;
  }

  EXPECT_NE(qzSystemUtils::GetCPUInfo().mVendor, "n/a");
  EXPECT_TRUE(qzSystemUtils::GetDirectXDevices().empty());
}

// As under "taskset -c": a process allowed on four processors counts four,
// and the global pool of the library gets four workers.
TEST_F(SystemFacts, AffinityLimitsTheCountAndTheGlobalPool) {
  // The full mask is kept so that it can be put back at the end.
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  cpu_set_t four;
  CPU_ZERO(&four);
  // Picks up to four processors out of the allowed ones, whose numbers may have gaps. With only
  // two allowed, the set holds two and the expected count is 2, so the test also works on small
  // machines.
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&four) < 4; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &four);
  const int expected = CPU_COUNT(&four);
  // Pid 0 means the calling thread. Threads and children started afterwards inherit the mask,
  // which is how nproc comes to see it.
  ASSERT_EQ(::sched_setaffinity(0, sizeof four, &four), 0);
  // The tool sees the same narrowed set: the count is not ours alone.
  const long seen = usableProcessors();
  // Unsetting the variable matters here: a number in it would win over the mask. It stays unset
  // for the full initialisation below as well.
  gatherWithProcessorVariable(nullptr);
  const std::int32_t counted = qzSystemUtils::GetIdealThreadCount();
  qzSystemUtils::TerminateSystemUtils();
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  // The readings are only stored at this point and compared once the mask is back, so a wrong
  // count does not leave the process narrowed.
  const std::uint32_t workers = qz::concurrent::GetConcurrentPool().getWorkerCount();
  qz::terminateQzSystem();
  // Restored before the library is brought up again for the next tests.
  ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);

  EXPECT_EQ(seen, expected);
  EXPECT_EQ(counted, expected);
  EXPECT_EQ(workers, static_cast<std::uint32_t>(expected));
}

TEST(InstalledMemory, CountsTheMemoryBlocksTheKernelLists) {
  // The result is the hexadecimal block size times the number of entries named memory plus digits.
  // In the first case memory0, memory1 and memory32 count and the other four don't, giving 3 *
  // 2^27 bytes. 80000000 is 2^31, which no longer fits a signed 32-bit integer. 128M must be
  // refused as a whole and not read as 128. Whatever cannot be determined gives -1.
  const struct {
    const char* what;
    const char* blockSize; // null: no size file
    std::vector<std::string> entries;
    std::int64_t expected;
  } cases[] = {
      {"three blocks of 128 MiB",
       "8000000",
       {"memory0", "memory1", "memory32", "auto_online_blocks", "power", "memoryx", "memory"},
       3 * (std::int64_t{1} << 27)},
      {"one block of 2 GiB", "80000000", {"memory5"}, std::int64_t{1} << 31},
      {"no block listed", "8000000", {"auto_online_blocks"}, -1},
      {"no block size", nullptr, {"memory0"}, -1},
      {"block size not hexadecimal", "128M", {"memory0"}, -1},
      {"block size zero", "0", {"memory0"}, -1},
  };
  for (const auto& c : cases) {
    qztest::ScopedTempDir dir;
    // The size is written with a line end, which the reader has to accept.
    if (c.blockSize)
      qztest::writeFile(dir.file("block_size_bytes"), std::string(c.blockSize) + "\n");
    for (const std::string& entry : c.entries) std::filesystem::create_directory(dir.file(entry));
    EXPECT_EQ(qz::impl::ReadMemoryBlockFolder(dir.path()), c.expected) << c.what;
  }
  EXPECT_EQ(qz::impl::ReadMemoryBlockFolder("/nonexistent/memory"), -1);
}

TEST_F(SystemFacts, WithoutInitialisationTheFactsAreThoseOfAnEmptyRecord) {
  // The count is 1 and not 0 even without facts, while -1 marks the memory size as unknown.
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
  // Removing a name that was never registered changes nothing.
  qz::impl::UnRegisterThirdPartyLibVersionInfo("absent");
  // Refers to the live record and not to a copy, so the removal below shows through it. It must
  // not be used after the facts are freed.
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
  // Tied to the name of the test binary; renaming the target breaks this line.
  EXPECT_EQ(name, "qzSystemTests");
  ASSERT_FALSE(folder.empty());
  // The folder keeps its final slash, so joining it with the name needs no separator.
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
  // Filling the block with ones writes to every page; memory that is only reserved would not count
  // as used.
  std::vector<char> block(64 << 20, 1);
  const std::int64_t after = qzSystemUtils::GetUsedRamQuantityInBytes();
  // Half of the 64 MiB is enough, which leaves room for other memory that the process gives back
  // in between.
  EXPECT_GE(after - before, static_cast<std::int64_t>(block.size()) / 2);
}

TEST(SystemQueries, RegistryExistsOnlyAsItsTwoRoots) {
  EXPECT_EQ(qzSystemUtils::GetRegistryValue("HKEY_CLASSES_ROOT", "SOFTWARE", "").getType(),
            qz::qzVariant::UNKNOWN);
  // A known root answers for a key with an empty map, whereas HKEY_CLASSES_ROOT and a named value
  // both end as UNKNOWN.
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
  // The first argument does double duty: it also makes the child run this test alone. It is
  // expected back too, so the list must be the command line as the process received it.
  const std::vector<std::string> expected = {"--gtest_filter=SystemQueries.CommandLine*",
                                             "two words",
                                             "quote\"d",
                                             "back\\slash",
                                             "",
                                             "\xC3\xA9t\xC3\xA9"};
  // The child's half of the test. Without this branch the child would start a child of its own,
  // and so on.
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
  // execv finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child's standard output is discarded to keep its test report out of this one. Status 127
  // is reached only when execv fails, and _exit skips the exit handlers copied from the parent.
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
  // The child's own checks reach the parent only through this status, which is non-zero when one
  // of them failed.
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

} // namespace
