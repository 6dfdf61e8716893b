// The machine and process facts of the system utilities, read from the
// sources Linux offers: sysconf, uname, /etc/os-release, /proc/self, /sys and
// the user database.

#include <qzSystem/qzCPUInfo.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzDirectXDeviceInfo.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include "qzMemoryBlockFolder.h"
#include "qzProcFiles.h"
#include "qzSystemInfoRecord.h"

#include <pwd.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

namespace qz {

namespace {

std::unique_ptr<impl::qzSystemInfoRecord> gRecord;

const impl::qzSystemInfoRecord& record() { return impl::editSystemInfoRecord(); }

// The processors this process may run on: a process started under taskset,
// a container's cpuset or a batch scheduler's share sees fewer than the
// machine has, and a pool sized to the machine would oversubscribe them. The
// mask is grown until the kernel's fits (machines with more than 1024
// processors).
long countAffinityProcessors() {
  for (int size = CPU_SETSIZE; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(size));
    if (!set) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(static_cast<std::size_t>(size));
    const int result = ::sched_getaffinity(0, bytes, set);
    const long count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
    const bool tooSmall = result != 0 && errno == EINVAL;
    CPU_FREE(set);
    if (!tooSmall) return count;
  }
  return 0;
}

std::int32_t readLogicalProcessorCount() {
  // The variable is how a user or a test narrows the pool; on Linux it is
  // normally unset and the processors the process may use decide.
  const char* fromEnvironment = std::getenv("NUMBER_OF_PROCESSORS");
  long count = 0;
  if (fromEnvironment && *fromEnvironment && std::strlen(fromEnvironment) < 4096) {
    count = std::strtol(fromEnvironment, nullptr, 10);
  } else {
    count = countAffinityProcessors();
    if (count <= 0) count = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (count <= 0)
      qzLogObject(DEBUG, nullptr, qzLog::editPtr(), nullptr)
          << "Failed to retrieve NUMBER_OF_PROCESSORS";
  }
  if (count < 2) return 1;
  return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

std::int64_t readInstalledMemory() {
  const std::int64_t installed = impl::ReadMemoryBlockFolder(impl::kMemoryBlockFolder);
  if (installed > 0) return installed;
  // Kernels without memory blocks: what the kernel manages is the nearest
  // figure there is.
  errno = 0;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) {
    qzLogObject(DEBUG, nullptr, qzLog::editPtr(), nullptr)
        << "GetPhysicallyInstalledSystemMemory failed with error " << errno;
    return -1;
  }
  return static_cast<std::int64_t>(pages) * pageSize;
}

// The value of KEY= in an os-release file, unquoted.
std::string osReleaseValue(const std::string& content, const std::string& key) {
  std::istringstream lines(content);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

// "Debian GNU/Linux 12 (bookworm) 64bit (kernel Linux 6.1.0-13-amd64)": the
// distribution, the word size and the kernel, empty parts left out.
std::string buildOSInfo() {
  struct utsname names {};
  const bool haveUname = ::uname(&names) == 0;
  std::string content = impl::ReadWholeFile("/etc/os-release");
  if (content.empty()) content = impl::ReadWholeFile("/usr/lib/os-release");
  std::string distribution = osReleaseValue(content, "PRETTY_NAME");
  if (distribution.empty()) distribution = osReleaseValue(content, "NAME");
  if (distribution.empty() && !haveUname) return "Unknown OS";

  std::vector<std::string> parts;
  parts.push_back(distribution.empty() ? std::string(names.sysname) : distribution);
  parts.push_back(sizeof(void*) == 8 ? "64bit" : "32bit");
  if (haveUname)
    parts.push_back(std::string("(kernel ") + names.sysname + " " + names.release + ")");
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

} // namespace

namespace impl {

qzSystemInfoRecord& editSystemInfoRecord() {
  if (gRecord) return *gRecord;
  struct NothingGathered : qzSystemInfoRecord {
    NothingGathered() { mLogicalProcessors = 1; }
  };
  static NothingGathered nothingGathered;
  return nothingGathered;
}

void RegisterThirdPartyLibVersionInfo(const char* libraryName, const char* version) {
  if (!gRecord || !libraryName) return;
  gRecord->mThirdPartyVersions[libraryName] = qzVariant(version ? version : "");
}

void UnRegisterThirdPartyLibVersionInfo(const char* libraryName) {
  if (!gRecord || !libraryName) return;
  gRecord->mThirdPartyVersions.remove(libraryName);
}

} // namespace impl

void qzSystemUtils::InitializeSystemUtils() {
  gRecord = std::make_unique<impl::qzSystemInfoRecord>();
  gRecord->mLogicalProcessors = readLogicalProcessorCount();
  gRecord->mRamBytes = readInstalledMemory();
  // Graphics adapters are listed by a Windows-only interface; on this
  // platform the list stays empty rather than guessed.
  gRecord->mOSInfo = buildOSInfo();
}

void qzSystemUtils::TerminateSystemUtils() { gRecord.reset(); }

std::int32_t qzSystemUtils::GetIdealThreadCount() { return record().mLogicalProcessors; }

std::int64_t qzSystemUtils::GetRamQuantityInBytes() { return record().mRamBytes; }

const std::string& qzSystemUtils::GetOSInfo() { return record().mOSInfo; }

const qzSystemUtils::CPUInfo& qzSystemUtils::GetCPUInfo() { return record().mCPUInfo; }

const std::vector<qzSystemUtils::DirectXDeviceInfo>& qzSystemUtils::GetDirectXDevices() {
  return record().mAdapters;
}

const qzVariant::qzVariantMapImpl& qzSystemUtils::GetThirdPartyLibVersionInfo() {
  return record().mThirdPartyVersions;
}

std::int64_t qzSystemUtils::GetUsedRamQuantityInBytes() {
  const std::uint64_t bytes =
      impl::ProcStatusPrivateBytes(impl::ReadWholeFile("/proc/self/status"));
  return bytes > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(bytes);
}

std::string qzSystemUtils::GetProgramFullPath() { return impl::ReadLinkTarget("/proc/self/exe"); }

std::string qzSystemUtils::GetProgramFolder() {
  std::string folder, name;
  qzDirUtils::SplitFolderFilename(GetProgramFullPath(), folder, name);
  return folder + "/";
}

std::string qzSystemUtils::GetProgramName() {
  std::string folder, name;
  qzDirUtils::SplitFolderFilename(GetProgramFullPath(), folder, name);
  return name;
}

void qzSystemUtils::ExtractCommandLineUtf8(std::vector<std::string>& arguments) {
  arguments = impl::SplitProcCommandLine(impl::ReadWholeFile("/proc/self/cmdline"));
  if (arguments.empty())
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr(), nullptr) << "Fail to retrieve command line";
}

std::string qzSystemUtils::GetCurrentUserNameUtf8() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return {};
  return found->pw_name ? found->pw_name : "";
}

std::string qzSystemUtils::GetLocalComputerName() {
  char name[2049] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0) return {};
  return name;
}

const qzVariant qzSystemUtils::GetRegistryValue(const std::string& root, const std::string&,
                                                const std::string& valueName) {
  if (root != "HKEY_LOCAL_MACHINE" && root != "HKEY_CURRENT_USER") return qzVariant();
  // No key can be opened here: a key reads as an empty MAP, a value as
  // missing.
  return valueName.empty() ? qzVariant(qzVariant::MAP) : qzVariant();
}

} // namespace qz
