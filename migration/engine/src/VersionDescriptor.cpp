/*
 * Keeps a list of versions in insertion order, with at most one per key as long as they enter
 * through the two add methods. Lookups scan the list, and the descriptor of the current release is
 * built from a fixed table.
 */
#include <MigrationEngine/VersionDescriptor.h>

#include <algorithm>

namespace kv::migration {

VersionDescriptor::~VersionDescriptor() = default;

bool VersionDescriptor::addVersion(const Version& version) {
  // A key already present keeps its stored version; addOrReplaceVersion is the one that
  // overwrites.
  if (!version.isVersionValid() || hasVersion(version.getKey())) return false;
  mVersions.push_back(version);
  return true;
}

bool VersionDescriptor::addOrReplaceVersion(const Version& version) {
  if (!version.isVersionValid()) return false;
  for (Version& stored : mVersions) {
    if (stored.getKey() == version.getKey()) {
      stored = version;
      return true;
    }
  }
  mVersions.push_back(version);
  return true;
}

Version VersionDescriptor::getVersion(const std::string& key) const {
  for (const Version& stored : mVersions)
    if (stored.getKey() == key) return stored;
  // An absent key reads as 0.0, so ask hasVersion to tell the two apart.
  return Version(key, 0, 0);
}

bool VersionDescriptor::hasVersion(const std::string& key) const {
  return std::any_of(mVersions.begin(), mVersions.end(),
                     [&](const Version& stored) { return stored.getKey() == key; });
}

bool VersionDescriptor::containsExactlySameVersion(const Version& version) const {
  // Without the hasVersion test, an absent key would be compared as 0.0.
  if (!version.isVersionValid() || !hasVersion(version.getKey())) return false;
  // Signs are ignored here: a stored -8.0 matches 8.0.
  return getVersion(version.getKey()) == version;
}

std::string VersionDescriptor::toString() const {
  std::string text;
  for (const Version& version : mVersions) {
    if (!text.empty()) text += ", ";
    // The sign is kept, so maintenance shows, as in "KV_PROJECT_DB -8.0".
    text += version.getKey() + " " + version.toSignedVersionString();
  }
  return text;
}

// Built once, on the first call, and shared by reference afterwards.
const VersionDescriptor& VersionDescriptor::GetCurrentVersionDescriptor() {
  // What the last migration step of this release produces.
  static const VersionDescriptor current = [] {
    VersionDescriptor versions;
    const struct {
      const char* key;
      std::int32_t major;
    } table[] = {
        {"OF_FILE_PACK_VERSION", 3},         {"OF_GEOMETRIC_DBCACHE_VERSION", 5},
        {"OF_VISIBLERS_FILE_VERSION", 3},    {"OF_OFGEOM_FILE_VERSION", 2},
        {"KV_LOCAL_BUILD_CACHE_VERSION", 5}, {"QZ_PG_DUMP_VERSION", 2},
        {"KV_PROJECT_DB", 8},                {"KV_PROJECT_PG_GENERATION_DB", 7},
        {"KV_DIRECTORY_DB", 8},              {"KV_PROXYADMINISTRATION_DB", 7},
        {"KV_PARCELA_FILE_VERSION", 2},      {"KV_COUCH_DUMP_FILE_VERSION", 3},
        {"KV_ASSET_DB", 2},
    };
    // Minors are all 0. A repeated key would be dropped silently, the first row winning.
    for (const auto& row : table) versions.addVersion(Version(row.key, row.major, 0));
    return versions;
  }();
  return current;
}

} // namespace kv::migration
