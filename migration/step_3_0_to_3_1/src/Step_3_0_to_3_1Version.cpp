/*
 * Defines the module's version record functions from the release record the steps share.
 */
#include <Step_3_0_to_3_1/Step_3_0_to_3_1Version.h>

#include "StepRelease.h"

namespace Step_3_0_to_3_1 {

QZ_VERSION_RECORD_DEFINITIONS(kv::migration::steps::StepReleaseRecord)

} // namespace Step_3_0_to_3_1
