#pragma once

#include <qzCommonAddOns/qzCommonAddOnsExport.h>
#include <qzCommonAddOns/qzBBox.h>

/// Cost of a node in the surface-area builder: f(box, primitive count).
class QZCOMMONADDONS_EXPORT qzSAHFunctionoid {
public:
  virtual float f(const qzBBox& box, unsigned count) const = 0;
  virtual ~qzSAHFunctionoid();
};
