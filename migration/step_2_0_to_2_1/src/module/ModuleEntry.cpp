/*
 * Applies the module hooks to the step class and compiles its resources in.
 */
#include "MigrationStep_2_0_to_2_1.h"
#include "ModuleFrame.h"

#include <cstdint>

namespace {

#include "Step_2_0_to_2_1Resources.inc"

} // namespace

QZ_STEP_MODULE_HOOKS(MigrationStep_2_0_to_2_1)
