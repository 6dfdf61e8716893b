/*
 * Keeps versions in a plain list, so one key may be held at several versions; invalid versions are
 * turned away and lookup needs a fully equal version.
 */
#include <MigrationEngine/VersionMultiContainer.h>

#include <algorithm>

namespace kv::migration {

VersionMultiContainer::~VersionMultiContainer() = default;

bool VersionMultiContainer::addVersion(const Version& version) {
  if (!version.isVersionValid()) return false;
  mVersions.push_back(version);
  return true;
}

bool VersionMultiContainer::containsExactlySameVersion(const Version& version) const {
  return std::any_of(mVersions.begin(), mVersions.end(),
                     [&](const Version& held) { return held == version; });
}

} // namespace kv::migration
