#pragma once

#include <qzSystem/qzSystemExport.h>
#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

/// Static queries about the running process and machine. Never instantiated.
///
/// Every member may be called from any thread and before the system library
/// is initialised: the logger, the locks and the crash guard rely on the
/// clock and identifier members during start-up.
class QZSYSTEM_EXPORT qzSystemUtils {
public:
  qzSystemUtils() = delete;

  // ---------------------------------------------------------------------
  // Clock, identifiers and random bytes. Each call asks the operating
  // system and keeps no state.

  /// Fills count bytes at data; returns a positive value when it did, 0 or
  /// less when it could not.
  using tRandGenerator = int (*)(unsigned char* data, int count);

  static std::uint64_t GetCurrentProcessID();

  /// Milliseconds on the monotonic clock (since the machine started); the
  /// clock of every time-out and interval. Never goes backwards, on any
  /// thread.
  static std::int64_t GetTimeBaseMs();
  static std::int64_t GetTimeBaseSec();

  /// Wall-clock time since 1970-01-01 00:00 UTC.
  static std::int64_t GetMSecElapsedSinceEpoch();
  static std::int64_t GetSecElapsedSinceEpoch();

  /// The current time in whole seconds, local or UTC, formatted by strftime
  /// in the "C" locale (English day and month names whatever the process
  /// locale). The result is at most 79 bytes; a format whose result does
  /// not fit gives an empty text.
  static std::string GetCurrentTimeAsString(const char* format, bool local);

  /// A new random (version 4) UUID in lower case: "{8-4-4-4-12}" with
  /// braces, else the 32 hexadecimal digits alone. Empty when the system
  /// gives no random bytes.
  static std::string CreateUuid(bool braces);

  /// Fills count bytes through the installed generator. When the generator
  /// (or the operating system's source behind the built-in one) fails, a
  /// CRITICAL line says so and the process ends: bytes that were never
  /// filled are not handed on as random.
  static void Rand(unsigned char* data, std::uint64_t count);
  /// Installs a generator; null restores the built-in one, which draws
  /// from the operating system's secure source.
  static void SetRandGenerator(tRandGenerator generator);

  /// The generator Rand uses. Written only by SetRandGenerator, which the
  /// libraries call from their initialisation and termination.
  static tRandGenerator sRandGenerator;

  // ---------------------------------------------------------------------
  // Machine and process facts.
  // The fixed facts are gathered once by InitializeSystemUtils (the library's
  // light initialisation) and kept until TerminateSystemUtils; the getters
  // read that record and may be called from any thread in between. Outside
  // that span they answer with the values of a record that gathered nothing
  // (one thread, unknown memory, "Unknown OS", no adapters).
  class CPUInfo;
  class DirectXDeviceInfo;

  static void InitializeSystemUtils();
  static void TerminateSystemUtils();

  /// Logical processors (NUMBER_OF_PROCESSORS when set, else the processors
  /// online); at least 1.
  static std::int32_t GetIdealThreadCount();
  /// Installed memory in bytes; -1 when unknown.
  static std::int64_t GetRamQuantityInBytes();
  static const std::string& GetOSInfo();
  static const CPUInfo& GetCPUInfo();
  static const std::vector<DirectXDeviceInfo>& GetDirectXDevices();
  /// Library name -> version text (STRING) of the outside libraries that
  /// the system's libraries registered.
  static const qzVariant::qzVariantMapImpl& GetThirdPartyLibVersionInfo();

  /// The system-management tables, gathered on the first call and kept; the
  /// anonymous form leaves out domain, user and computer names. Safe to call
  /// from several threads: the first call gathers, the others wait for it.
  static const qzVariant::qzVariantMapImpl& GetWmicInfo(bool anonymous);
  /// Sets "CPU", "RAM", "LogicalCore", "OS", "DirectX Devices", "Wmic",
  /// "Registry", "IsLaptop" and "thirdparty" in report and leaves its other
  /// entries alone. One caller at a time.
  static void GenerateHardwareReport(qzVariant::qzVariantMapImpl& report, bool anonymous);

  // Asked of the system at each call; any thread.
  /// Memory this process holds privately (resident and swapped out), in
  /// bytes; 0 when the system does not answer.
  static std::int64_t GetUsedRamQuantityInBytes();
  /// The executable's path, empty when it cannot be read.
  static std::string GetProgramFullPath();
  /// The executable's folder, ending in "/".
  static std::string GetProgramFolder();
  static std::string GetProgramName();
  /// The process's arguments, the program first; empty (and a CRITICAL log
  /// line) when they cannot be read.
  static void ExtractCommandLineUtf8(std::vector<std::string>& arguments);
  /// The user running the process; empty when unknown.
  static std::string GetCurrentUserNameUtf8();
  /// The machine's host name; empty when unknown.
  static std::string GetLocalComputerName();
  /// Values of the Windows registry. Roots other than "HKEY_LOCAL_MACHINE"
  /// and "HKEY_CURRENT_USER" give an UNKNOWN variant. This platform has no
  /// registry: a value reads as UNKNOWN and a whole key (empty value name)
  /// as an empty MAP.
  static const qzVariant GetRegistryValue(const std::string& root, const std::string& keyPath,
                                          const std::string& valueName);
};

namespace impl {

/// Records (or replaces) the version text of an outside library for the
/// reports; libraries call it from their initialise function, on the main
/// thread.
QZSYSTEM_EXPORT void RegisterThirdPartyLibVersionInfo(const char* libraryName, const char* version);
/// Removes the entry of that name when there is one.
QZSYSTEM_EXPORT void UnRegisterThirdPartyLibVersionInfo(const char* libraryName);

} // namespace impl

} // namespace qz
