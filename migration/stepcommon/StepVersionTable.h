#pragma once

#include <MigrationEngine/VersionDescriptor.h>
#include <MigrationEngine/VersionMultiContainer.h>

#include <cstdint>
#include <span>

namespace kv::migration::steps {

/// One key of a step: the version it accepts and the version it produces.
struct StepKeyVersions {
  const char* mKey;
  std::int32_t mAcceptedMajor;
  std::int32_t mAcceptedMinor;
  std::int32_t mProducedMajor;
  std::int32_t mProducedMinor;
};

/// The produced versions in table order; empty as soon as one is refused, so
/// that a broken table yields nothing the framework could chain on.
VersionDescriptor BuildTargetVersions(std::span<const StepKeyVersions> table);
/// The accepted versions in table order, up to the first refused one.
VersionMultiContainer BuildSourceVersions(std::span<const StepKeyVersions> table);

/// One version of one key, for steps whose accepted and produced keys are
/// not the same or not in the same order: each set has its own list.
struct StepVersion {
  const char* mKey;
  std::int32_t mMajor;
  std::int32_t mMinor;
};

/// As above, from the list of produced versions in build order.
VersionDescriptor BuildTargetVersions(std::span<const StepVersion> produced);
/// As above, from the list of accepted versions in build order.
VersionMultiContainer BuildSourceVersions(std::span<const StepVersion> accepted);

} // namespace kv::migration::steps
