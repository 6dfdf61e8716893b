#pragma once

#include <Step_2_2_to_3_0/Step_2_2_to_3_0Export.h>

#include <qzSystem/qzVersionRecord.h>

#include <cstdint>

namespace Step_2_2_to_3_0 {

/// The software release this module belongs to (not a data version).
struct STEP_2_2_TO_3_0_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
  Version& operator=(const Version&) { return *this; }
  Version& operator=(Version&&) { return *this; }
};

} // namespace Step_2_2_to_3_0
