#pragma once

#include <MigrationEngine/MigrationEngineExport.h>

#include <cstdint>
#include <string>

namespace kv::migration {

/// A named data version: a key (UTF-8) with a signed 32-bit major and minor.
/// A negative number marks the version "in maintenance" (a migration of that
/// data started and did not finish); comparisons ignore the sign. A plain
/// value, any thread.
class MIGRATIONENGINE_EXPORT Version {
public:
  Version() = default;
  Version(std::string key, std::int32_t major, std::int32_t minor);
  /// Splits `text` at "."; with at least two parts, the first two are each
  /// read whole as a C integer (base prefix allowed, C locale) that fits 32
  /// bits, a part that is not such a number giving 0. Fewer than two parts
  /// give 0.0.
  Version(std::string key, const std::string& text);

  const std::string& getKey() const { return mKey; }
  std::int32_t getMajor() const { return mMajor; }
  std::int32_t getMinor() const { return mMinor; }
  /// The magnitudes; the most negative 32-bit value saturates to the largest.
  std::int32_t getMajorAbs() const;
  std::int32_t getMinorAbs() const;

  /// The key is not empty.
  bool isVersionValid() const { return !mKey.empty(); }
  /// No key, or both numbers 0.
  bool isVersionNull() const { return mKey.empty() || (mMajor == 0 && mMinor == 0); }
  bool isInMaintenance() const { return mMajor < 0 || mMinor < 0; }

  /// Major -|major|, minor |minor|.
  Version withMaintenance() const;
  /// Both numbers made non-negative.
  Version withoutMaintenance() const;

  /// Compares magnitudes.
  bool isEqualTo(std::int32_t major, std::int32_t minor) const;
  /// "major.minor" in decimal with their signs ("-4.0"); "" without key.
  std::string toSignedVersionString() const;

  /// Same non-empty key and equal magnitudes: nameless versions equal nothing.
  bool operator==(const Version& other) const;
  bool operator!=(const Version& other) const { return !(*this == other); }

private:
  std::string mKey;
  std::int32_t mMajor = 0;
  std::int32_t mMinor = 0;
};

} // namespace kv::migration
