#pragma once

// What a migration module hands to the shared frame that defines its four
// exported entry points: its script table and a maker of its step object.
// Each module defines both once, with QZ_STEP_MODULE_HOOKS.

#include <cstdint>

namespace kv::migration {
class MigrationModuleInterface;
}

namespace kv::migration::steps {

/// The module's scripts, laid out as the resource registry takes them.
struct ModuleResourceTable {
  std::uint64_t mCount;
  const char* mBlock;
  const char* const* mNames;
  const std::uint64_t* mSizes;
  const std::uint64_t* mOffsets;
};

const ModuleResourceTable& GetModuleResourceTable();
/// A new step object, owned by the caller.
MigrationModuleInterface* NewModuleStep();

} // namespace kv::migration::steps

/// Defines the two hooks of a module whose generated script table (the
/// kResource... constants) is visible here and whose step class is `Step`.
#define QZ_STEP_MODULE_HOOKS(Step)                                                          \
  namespace kv::migration::steps {                                                          \
  const ModuleResourceTable& GetModuleResourceTable() {                                     \
    static constexpr ModuleResourceTable kTable{kResourceCount, kResourceBlock,             \
                                                kResourceNames, kResourceSizes,             \
                                                kResourceOffsets};                          \
    return kTable;                                                                          \
  }                                                                                         \
  MigrationModuleInterface* NewModuleStep() { return new Step(); }                          \
  }
