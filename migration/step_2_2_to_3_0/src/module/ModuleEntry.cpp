/*
 * Expands the module hooks for this step, keeping its resources file-local.
 */
#include "MigrationStep_2_2_to_3_0.h"
#include "ModuleFrame.h"

#include <cstdint>

namespace {

#include "Step_2_2_to_3_0Resources.inc"

} // namespace

QZ_STEP_MODULE_HOOKS(MigrationStep_2_2_to_3_0)
