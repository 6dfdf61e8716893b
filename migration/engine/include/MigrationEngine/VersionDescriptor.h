#pragma once

#include <MigrationEngine/MigrationEngineExport.h>
#include <MigrationEngine/Version.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kv::migration {

/// The versions of a set of keys, at most one per key, in insertion order.
/// A plain value, one thread at a time.
class MIGRATIONENGINE_EXPORT VersionDescriptor {
public:
  using tVersions = std::vector<Version>;

  VersionDescriptor() = default;
  VersionDescriptor(const VersionDescriptor&) = default;
  VersionDescriptor& operator=(const VersionDescriptor&) = default;
  ~VersionDescriptor();

  /// False, and nothing stored, for a nameless version or a key already there.
  bool addVersion(const Version& version);
  /// False, and nothing changed, only for a nameless version.
  bool addOrReplaceVersion(const Version& version);
  /// The stored version, or the key at 0.0 when it is absent.
  Version getVersion(const std::string& key) const;
  bool hasVersion(const std::string& key) const;
  /// A version is stored under that non-empty key and equals it (magnitudes).
  bool containsExactlySameVersion(const Version& version) const;

  void clear() { mVersions.clear(); }
  bool empty() const { return mVersions.empty(); }
  std::size_t size() const { return mVersions.size(); }
  tVersions::const_iterator begin() const { return mVersions.begin(); }
  tVersions::const_iterator end() const { return mVersions.end(); }

  /// "KEY major.minor" items joined by ", ", for log lines.
  std::string toString() const;

  /// The data versions that this build of the software writes.
  static const VersionDescriptor& GetCurrentVersionDescriptor();

private:
  tVersions mVersions;
};

} // namespace kv::migration
