#pragma once

#include <Step_2_1_to_2_2/Step_2_1_to_2_2Export.h>

#include <qzSystem/qzVersionRecord.h>

#include <cstdint>

namespace Step_2_1_to_2_2 {

/// The software release this module belongs to (not a data version).
struct STEP_2_1_TO_2_2_EXPORT Version {
  QZ_VERSION_RECORD_GETTERS
  Version& operator=(const Version&) { return *this; }
  Version& operator=(Version&&) { return *this; }
};

} // namespace Step_2_1_to_2_2
