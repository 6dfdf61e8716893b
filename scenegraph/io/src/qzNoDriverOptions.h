#pragma once

#include <qzSystem/qzVariantMapImpl.h>

namespace qz {

/// The empty option map the managers hand their drivers.
inline const qzVariant::qzVariantMapImpl& noDriverOptions() {
  static const qzVariant::qzVariantMapImpl none;
  return none;
}

} // namespace qz
