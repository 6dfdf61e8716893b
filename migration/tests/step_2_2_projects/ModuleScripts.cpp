// The 2.2 to 3.0 module's scripts, registered as the module registers them.

#include "ProjectsTestSupport.h"

#include <cstdint>

namespace {

#include "Step_2_2_to_3_0Resources.inc"

} // namespace

QZ_TEST_MODULE_SCRIPTS
