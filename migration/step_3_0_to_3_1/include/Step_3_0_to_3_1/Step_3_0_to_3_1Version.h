#pragma once

#include <Step_3_0_to_3_1/Step_3_0_to_3_1Export.h>

#include <qzSystem/qzVersionRecord.h>

#include <cstdint>

namespace Step_3_0_to_3_1 {

/// The software release this module belongs to (not a data version).
struct STEP_3_0_TO_3_1_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
  Version& operator=(const Version&) { return *this; }
  Version& operator=(Version&&) { return *this; }
};

} // namespace Step_3_0_to_3_1
