#pragma once

#include <qzRendering/qzBatchData.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

/// The instance range of one instanced draw call: how many instances and
/// the index of the first among all instances of the batch. Other libraries
/// derive their own records from it with batch types of their own.
class QZRENDERING_EXPORT qzInstanciedBatchData : public qzBatchData {
public:
  ~qzInstanciedBatchData() override;
  std::uint32_t getInstanceNumber() const { return mInstanceNumber; }
  void setInstanceNumber(std::uint32_t number) { mInstanceNumber = number; }
  std::uint32_t getInstanceBatchIndex() const { return mInstanceBatchIndex; }
  void setInstanceBatchIndex(std::uint32_t index) { mInstanceBatchIndex = index; }

protected:
  explicit qzInstanciedBatchData(std::int32_t batchType) : qzBatchData(batchType) {}

private:
  std::uint32_t mInstanceNumber = 0;
  std::uint32_t mInstanceBatchIndex = 0;
};

} // namespace qz
