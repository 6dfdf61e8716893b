#include "MigrationStep_2_1_to_2_2.h"
#include "ModuleFrame.h"

#include <cstdint>

namespace {

#include "Step_2_1_to_2_2Resources.inc"

} // namespace

namespace kv::migration::steps {

const ModuleResourceTable& GetModuleResourceTable() {
  static constexpr ModuleResourceTable kTable{kResourceCount, kResourceBlock, kResourceNames,
                                              kResourceSizes, kResourceOffsets};
  return kTable;
}

MigrationModuleInterface* NewModuleStep() { return new MigrationStep_2_1_to_2_2(); }

} // namespace kv::migration::steps
