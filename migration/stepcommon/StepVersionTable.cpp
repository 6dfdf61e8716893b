/*
 * Turns a step's constant version tables into the engine's version sets. The four public overloads
 * only choose how a row becomes a version and hand over to one of two loops. Targets gives every
 * row or none, while Sources may stop early.
 */
#include "StepVersionTable.h"

namespace kv::migration::steps {

namespace {

// `version(row)` gives the version a row stands for in the set being built.
template <class Row, class Pick>
VersionDescriptor Targets(std::span<const Row> rows, Pick version) {
  VersionDescriptor built;
  for (const Row& row : rows) {
    if (!built.addVersion(version(row))) return VersionDescriptor();
  }
  return built;
}

template <class Row, class Pick>
VersionMultiContainer Sources(std::span<const Row> rows, Pick version) {
  VersionMultiContainer built;
  for (const Row& row : rows) {
    // With rows A, B and C and B refused, the set holds A alone and C is not tried.
    if (!built.addVersion(version(row))) break;
  }
  return built;
}

// A row {"K", 3, 0, 3, 1} gives K 3.1 here and K 3.0 through Accepted.
Version Produced(const StepKeyVersions& row) {
  return Version(row.mKey, row.mProducedMajor, row.mProducedMinor);
}
Version Accepted(const StepKeyVersions& row) {
  return Version(row.mKey, row.mAcceptedMajor, row.mAcceptedMinor);
}
Version Listed(const StepVersion& row) { return Version(row.mKey, row.mMajor, row.mMinor); }

} // namespace

VersionDescriptor BuildTargetVersions(std::span<const StepKeyVersions> table) {
  return Targets(table, Produced);
}

VersionMultiContainer BuildSourceVersions(std::span<const StepKeyVersions> table) {
  return Sources(table, Accepted);
}

VersionDescriptor BuildTargetVersions(std::span<const StepVersion> produced) {
  return Targets(produced, Listed);
}

VersionMultiContainer BuildSourceVersions(std::span<const StepVersion> accepted) {
  return Sources(accepted, Listed);
}

} // namespace kv::migration::steps
