/*
 * Owns a pool of batch contexts: mContexts holds those allocated, mCount how many the current
 * build uses. nextBatch clears and reuses a spare before allocating, so resetting mCount to zero
 * recycles them; cleanBatch deletes them.
 */
#include <qzRendering/qzRenderingSetBuilderInterface.h>

namespace qz {

qzRenderingSetBuilderInterface::~qzRenderingSetBuilderInterface() { cleanBatch(mBatches); }

void qzRenderingSetBuilderInterface::cleanBatch(qzBatchContexts& batches) {
  for (qzBatchRenderContext* batch : batches.mContexts) delete batch;
  batches.mContexts.clear();
  batches.mCount = 0;
}

qzBatchRenderContext* qzRenderingSetBuilderInterface::nextBatch(qzBatchContexts& batches) {
  qzBatchRenderContext* batch = nullptr;
  if (batches.mCount < batches.mContexts.size()) {
    batch = batches.mContexts[batches.mCount];
    batch->clear();
  } else {
    batch = new qzBatchRenderContext();
    batches.mContexts.push_back(batch);
  }
  ++batches.mCount;
  return batch;
}

} // namespace qz
