/*
 * Defines the module's resource registration over its generated script table.
 */
#include "MigrationTestSupport.h"

#include <cstdint>

namespace {

#include "Step_2_1_to_2_2Resources.inc"

} // namespace

QZ_TEST_MODULE_SCRIPTS
