#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <string>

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

  /// Fills count bytes at data and returns a status the callers ignore.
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

  /// Fills count bytes through the installed generator.
  static void Rand(unsigned char* data, std::uint64_t count);
  /// Installs a generator; null restores the built-in one, which draws
  /// from the operating system's secure source.
  static void SetRandGenerator(tRandGenerator generator);

  /// The generator Rand uses. Written only by SetRandGenerator, which the
  /// libraries call from their initialisation and termination.
  static tRandGenerator sRandGenerator;
};

} // namespace qz
