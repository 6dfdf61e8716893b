#pragma once

#include <MigrationEngine/MigrationEngineExport.h>
#include <MigrationEngine/Version.h>

#include <cstddef>
#include <vector>

namespace kv::migration {

/// A list of versions in insertion order, any number per key. A plain value.
class MIGRATIONENGINE_EXPORT VersionMultiContainer {
public:
  using tVersions = std::vector<Version>;

  VersionMultiContainer() = default;
  VersionMultiContainer(const VersionMultiContainer&) = default;
  VersionMultiContainer& operator=(const VersionMultiContainer&) = default;
  ~VersionMultiContainer();

  /// Appends; false for a nameless version.
  bool addVersion(const Version& version);
  /// One of the held versions equals it (magnitudes, non-empty key).
  bool containsExactlySameVersion(const Version& version) const;

  void clear() { mVersions.clear(); }
  bool empty() const { return mVersions.empty(); }
  std::size_t size() const { return mVersions.size(); }
  tVersions::const_iterator begin() const { return mVersions.begin(); }
  tVersions::const_iterator end() const { return mVersions.end(); }

private:
  tVersions mVersions;
};

} // namespace kv::migration
