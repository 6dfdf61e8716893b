#include "StepVersionTable.h"

namespace kv::migration::steps {

VersionDescriptor BuildTargetVersions(std::span<const StepKeyVersions> table) {
  VersionDescriptor built;
  for (const StepKeyVersions& entry : table) {
    if (!built.addVersion(Version(entry.mKey, entry.mProducedMajor, entry.mProducedMinor)))
      return VersionDescriptor();
  }
  return built;
}

VersionMultiContainer BuildSourceVersions(std::span<const StepKeyVersions> table) {
  VersionMultiContainer built;
  for (const StepKeyVersions& entry : table) {
    if (!built.addVersion(Version(entry.mKey, entry.mAcceptedMajor, entry.mAcceptedMinor))) break;
  }
  return built;
}

} // namespace kv::migration::steps
