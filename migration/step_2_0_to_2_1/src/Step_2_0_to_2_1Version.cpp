/*
 * Instantiates this step module's version record members from the release record
 * StepReleaseRecord.
 */
#include <Step_2_0_to_2_1/Step_2_0_to_2_1Version.h>

#include "StepRelease.h"

namespace Step_2_0_to_2_1 {

QZ_VERSION_RECORD_DEFINITIONS(kv::migration::steps::StepReleaseRecord)

} // namespace Step_2_0_to_2_1
