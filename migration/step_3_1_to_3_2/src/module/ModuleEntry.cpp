/*
 * Applies the module hook macro to MigrationStep_3_1_to_3_2, keeping included resources
 * file-local.
 */
#include "MigrationStep_3_1_to_3_2.h"
#include "ModuleFrame.h"

#include <cstdint>

namespace {

#include "Step_3_1_to_3_2Resources.inc"

} // namespace

QZ_STEP_MODULE_HOOKS(MigrationStep_3_1_to_3_2)
