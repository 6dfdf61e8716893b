/*
 * Defines this module's release version record from the shared StepReleaseRecord.
 */
#include <Step_2_2_to_3_0/Step_2_2_to_3_0Version.h>

#include "StepRelease.h"

namespace Step_2_2_to_3_0 {

QZ_VERSION_RECORD_DEFINITIONS(kv::migration::steps::StepReleaseRecord)

} // namespace Step_2_2_to_3_0
