#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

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

} // namespace qz
