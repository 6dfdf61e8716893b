/*
 * Expands the version record definitions over StepReleaseRecord inside the step's namespace.
 */
#include <Step_2_1_to_2_2/Step_2_1_to_2_2Version.h>

#include "StepRelease.h"

namespace Step_2_1_to_2_2 {

QZ_VERSION_RECORD_DEFINITIONS(kv::migration::steps::StepReleaseRecord)

} // namespace Step_2_1_to_2_2
