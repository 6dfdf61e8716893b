/*
 * Expands the module hooks for MigrationStep_2_1_to_2_2, keeping the included resources local.
 */
#include "MigrationStep_2_1_to_2_2.h"
#include "ModuleFrame.h"

#include <cstdint>

namespace {

#include "Step_2_1_to_2_2Resources.inc"

} // namespace

QZ_STEP_MODULE_HOOKS(MigrationStep_2_1_to_2_2)
