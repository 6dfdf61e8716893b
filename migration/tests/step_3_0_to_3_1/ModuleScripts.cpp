// The 3.0 to 3.1 module's scripts, registered as the module registers them.

#include "Step30TestSupport.h"

#include <cstdint>

namespace {

#include "Step_3_0_to_3_1Resources.inc"

} // namespace

QZ_TEST_MODULE_SCRIPTS
