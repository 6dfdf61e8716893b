#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

struct UberLightDataPackage;

/// What one kind of pass hands with a batch draw to its per-item callbacks;
/// the callbacks tell records apart by their batch type.
class QZRENDERING_EXPORT qzBatchData {
public:
  virtual ~qzBatchData();
  std::int32_t getBatchType() const { return mBatchType; }

protected:
  explicit qzBatchData(std::int32_t batchType) : mBatchType(batchType) {}

private:
  std::int32_t mBatchType;
};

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
