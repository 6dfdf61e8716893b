#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <string>

namespace qz::impl {

/// Counts the initialisations of one library that are not yet matched by a
/// termination, so that only the first initialise and the last terminate call
/// of a library do any work:
///
///     static qz::impl::LibInitCounter sCounter("scenegraph", true);
///     void initializeFoo() { if (!sCounter.incrementInitCounter()) return; ... }
///     void terminateFoo() { if (!sCounter.decrementInitCounter()) return; ... }
///
/// A plain value, not thread-safe: libraries are initialised and terminated on
/// the main thread. The counter logs nothing and is not guarded against a
/// termination without initialisation (it then goes below zero).
class QZSYSTEM_EXPORT LibInitCounter {
public:
  /// A null name is kept as "n/a".
  LibInitCounter(const char* name, bool flag);
  LibInitCounter(const LibInitCounter&) = default;
  LibInitCounter& operator=(const LibInitCounter&) = default;
  ~LibInitCounter();

  /// True when this call is the first initialisation (the counter was 0).
  bool incrementInitCounter();
  /// True when this call is the last termination (the counter was 1).
  bool decrementInitCounter();
  void clearInitCounter();

  std::int32_t getInitCounter() const { return mInitCounter; }
  bool isInitialized() const { return mInitCounter != 0; }
  const std::string& getName() const { return mName; }
  /// The flag given to the constructor: true for every library's counter,
  /// false for the system library's full-mode one.
  bool getFlag() const { return mFlag; }

  static void SetLibInitWarningsEnabled(bool enabled);

private:
  std::int32_t mInitCounter = 0;
  bool mWasInitialized = false;
  bool mFlag;
  std::string mName;

  static bool msLibInitWarnings;
};

} // namespace qz::impl
