#pragma once

#include <Step_2_0_to_2_1/Step_2_0_to_2_1Export.h>

#include <qzSystem/qzVersionRecord.h>

#include <cstdint>

namespace Step_2_0_to_2_1 {

/// The software release this module belongs to (not a data version).
struct STEP_2_0_TO_2_1_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
  Version& operator=(const Version&) { return *this; }
  Version& operator=(Version&&) { return *this; }
};

} // namespace Step_2_0_to_2_1
