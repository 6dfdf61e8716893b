#include "MigrationStep_2_0_to_2_1.h"
#include "ModuleFrame.h"

#include <cstdint>

namespace {

#include "Step_2_0_to_2_1Resources.inc"

} // namespace

namespace kv::migration::steps {

const ModuleResourceTable& GetModuleResourceTable() {
  static constexpr ModuleResourceTable kTable{kResourceCount, kResourceBlock, kResourceNames,
                                              kResourceSizes, kResourceOffsets};
  return kTable;
}

MigrationModuleInterface* NewModuleStep() { return new MigrationStep_2_0_to_2_1(); }

} // namespace kv::migration::steps
