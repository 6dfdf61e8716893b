#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSystem/qzVariant.h>

#include <QString>

#include <vector>

namespace kal {

/// One searchable field: the kinds of value it holds and the name under
/// which it is searched once a query is validated. A field dictionary maps
/// field names (without the leading colon) to these records.
struct KALKERNEL_EXPORT kalDMTypes {
  std::vector<qz::qzVariant::Type> types;
  QString key;
};

} // namespace kal
