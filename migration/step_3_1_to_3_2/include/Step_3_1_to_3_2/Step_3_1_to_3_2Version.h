#pragma once

#include <Step_3_1_to_3_2/Step_3_1_to_3_2Export.h>

#include <qzSystem/qzVersionRecord.h>

#include <cstdint>

namespace Step_3_1_to_3_2 {

/// The software release this module belongs to (not a data version).
struct STEP_3_1_TO_3_2_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
  Version& operator=(const Version&) { return *this; }
  Version& operator=(Version&&) { return *this; }
};

} // namespace Step_3_1_to_3_2
