#pragma once

#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzCamera;
class qzRenderableSpatial;
class qzShaderMgr;

/// Turns a frame's visible set into batches of items drawn with one shader.
/// The builder owns every batch object of its lists (created on demand,
/// reused frame after frame, deleted by cleaning or with the builder); the
/// items and shaders are not owned. Not copyable: a copy would own the same
/// batch objects. GL thread only.
class QZRENDERING_EXPORT qzRenderingSetBuilderInterface {
public:
  using tVisibleSet = std::vector<qzRenderableSpatial*>;

  qzRenderingSetBuilderInterface() = default;
  qzRenderingSetBuilderInterface(const qzRenderingSetBuilderInterface&) = delete;
  qzRenderingSetBuilderInterface& operator=(const qzRenderingSetBuilderInterface&) = delete;
  virtual ~qzRenderingSetBuilderInterface();

  /// True when at least one batch was produced. The camera and the last
  /// value are for builders that need them; the ones here do not.
  virtual bool buildCustomRenderingSet(const tVisibleSet& visibleSet, qzCamera* camera, qzShaderMgr* shaders,
                                       std::uint32_t value) = 0;

  const qzBatchContexts& getBatches() const { return mBatches; }
  /// The list itself, for publishing its address in a pipeline.
  qzBatchContexts& editBatches() { return mBatches; }
  /// Deletes every batch object of the main list (spare ones too); count 0.
  void cleanBatch() { cleanBatch(mBatches); }

protected:
  static void cleanBatch(qzBatchContexts& batches);
  /// The batch at position count (reused and cleared, or created), then
  /// count + 1.
  static qzBatchRenderContext* nextBatch(qzBatchContexts& batches);

  qzBatchContexts mBatches;
};

} // namespace qz
