#pragma once

#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

/// A batch that draws its first item many times with one shader. The
/// instances go to the renderer in chunks of at most the maximum per batch
/// (the vertex uniform budget at 32 components per instance), each chunk
/// described to the callbacks by the qzInstanciedBatchData handed to draw.
/// Construction reads the budget from the current GL context. GL thread only.
class QZRENDERING_EXPORT qzInstanciedBatchRenderContext : public qzBatchRenderContext {
public:
  qzInstanciedBatchRenderContext();
  qzInstanciedBatchRenderContext(const qzInstanciedBatchRenderContext&) = default;
  qzInstanciedBatchRenderContext& operator=(const qzInstanciedBatchRenderContext&) = default;
  ~qzInstanciedBatchRenderContext() override;

  /// batch should be a qzInstanciedBatchData: its instance number and batch
  /// index are set before each chunk (another record gets the chunks
  /// without them). A maximum of 0 is taken as 1, so the loop always ends.
  void draw(qzOpenGLPassRenderingContext* context, tDrawCallback before, tDrawCallback after,
            qzBatchData* batch) override;

  void setInstanceNumber(std::uint32_t number) { mInstanceNumber = number; }
  std::uint32_t getInstanceNumber() const { return mInstanceNumber; }
  void setMaxInstancesPerBatch(std::uint32_t maximum) { mMaxInstancesPerBatch = maximum; }
  std::uint32_t getMaxInstancesPerBatch() const { return mMaxInstancesPerBatch; }

private:
  std::uint32_t mInstanceNumber = 1;
  std::uint32_t mMaxInstancesPerBatch = 128;
};

} // namespace qz
