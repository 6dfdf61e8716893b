/*
 * Expands the module's hooks for this step, with its resources included under internal linkage.
 */
#include "MigrationStep_3_0_to_3_1.h"
#include "ModuleFrame.h"

#include <cstdint>

namespace {

#include "Step_3_0_to_3_1Resources.inc"

} // namespace

QZ_STEP_MODULE_HOOKS(MigrationStep_3_0_to_3_1)
