#pragma once

#include <qzCommonAddOns/qzCommonAddOnsExport.h>
#include <qzCommonAddOns/qzSAHFunctionoid.h>

/// halfArea(box) x (count + 4): an empty side costs +infinity and never wins.
class QZCOMMONADDONS_EXPORT qzDefaultSAH : public qzSAHFunctionoid {
public:
  float f(const qzBBox& box, unsigned count) const override;
};
