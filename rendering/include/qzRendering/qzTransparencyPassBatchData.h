#pragma once

#include <qzRendering/qzBatchData.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

struct UberLightDataPackage;

/// The light package of a transparency or uber-light draw (not owned).
class QZRENDERING_EXPORT qzTransparencyPassBatchData : public qzBatchData {
public:
  static constexpr std::int32_t kBatchType = 3;
  explicit qzTransparencyPassBatchData(UberLightDataPackage* package) : qzBatchData(kBatchType), mPackage(package) {}
  ~qzTransparencyPassBatchData() override;
  UberLightDataPackage* getTransparentData() const { return mPackage; }

private:
  UberLightDataPackage* mPackage;
};

} // namespace qz
