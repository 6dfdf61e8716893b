/*
 * Applies the version record macro to StepReleaseRecord inside the step's own namespace.
 */
#include <Step_3_1_to_3_2/Step_3_1_to_3_2Version.h>

#include "StepRelease.h"

namespace Step_3_1_to_3_2 {

QZ_VERSION_RECORD_DEFINITIONS(kv::migration::steps::StepReleaseRecord)

} // namespace Step_3_1_to_3_2
