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

} // namespace kv::migration::steps
