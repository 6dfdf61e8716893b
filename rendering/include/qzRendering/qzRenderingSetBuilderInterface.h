#pragma once

#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>
#include <string>
#include <utility>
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

/// The depth-only pre-pass's two batches: batch 0 the plain geometries with
/// "EarlyZPass", batch 1 the skinned ones (description bit 0x20000) with
/// "EarlyZPassSkinning"; geometries with an opacity map (0x4000) are left
/// out. The count is 2 with skinned items, else 1, or 0 when nothing is left.
class QZRENDERING_EXPORT qzEarlyZBufferSetBuilder : public qzRenderingSetBuilderInterface {
public:
  bool buildCustomRenderingSet(const tVisibleSet& visibleSet, qzCamera* camera, qzShaderMgr* shaders,
                               std::uint32_t value) override;
};

/// One batch per shader identifier, in increasing identifier order, for the
/// opaque items (main list) and the transparent ones: material-alpha
/// geometries (type 3) with an alpha above 0 go to the transparent list
/// only, opacity-map blended ones (type 2) to both, the rest to the opaque
/// list. Each batch gets the item variant of the pass shader for its first
/// item. Items whose buffers are not on the card are skipped unless the
/// bypass flag is set. Allocates nothing once the lists have grown.
class QZRENDERING_EXPORT qzFillLightingGBufferSetBuilder : public qzRenderingSetBuilderInterface {
public:
  using tWorkItem = std::pair<std::uint32_t, qzRenderableSpatial*>;

  qzFillLightingGBufferSetBuilder();
  ~qzFillLightingGBufferSetBuilder() override;

  bool buildCustomRenderingSet(const tVisibleSet& visibleSet, qzCamera* camera, qzShaderMgr* shaders,
                               std::uint32_t value) override;

  const qzBatchContexts& getTransparentBatches() const { return mTransparentBatches; }
  qzBatchContexts& editTransparentBatches() { return mTransparentBatches; }
  /// With it set, no pass shader is registered and opaque batches get none.
  void setNoPassShader(bool on) { mNoPassShader = on; }
  /// Read only until a build has registered the pass shader.
  void setPassShaderName(const std::string& name) { mPassShaderName = name; }
  void setByPassRenderableState(bool on) { mByPassRenderableState = on; }
  std::uint32_t getPassShaderId() const { return mPassShaderId; }

  /// Sorts by identifier, increasing, through scratch (both keep their
  /// capacity). Items of one identifier keep their order.
  static void SortByShaderId(std::vector<tWorkItem>& items, std::vector<tWorkItem>& scratch);

private:
  /// One list's items as the classification hands them out: grouped by
  /// identifier when it lies in the span above the base, the others kept
  /// with their identifier. The groups keep their capacity.
  struct ListWork {
    static constexpr std::uint32_t kSpan = 2048;
    ListWork();
    void add(std::uint32_t key, qzRenderableSpatial* item) {
      const std::uint32_t group = key - mBase;
      if (group < kSpan)
        mGroups[group].push_back(item);
      else
        mOthers.emplace_back(key, item);
      if (key < mLowest) mLowest = key;
    }
    std::vector<std::vector<qzRenderableSpatial*>> mGroups;
    std::vector<tWorkItem> mOthers;
    /// The lowest identifier of the previous build, lowered where needed
    /// so that the span ends at the top at most.
    std::uint32_t mBase = 0;
    std::uint32_t mLowest = ~0u;
  };

  void cutIntoBatches(std::vector<tWorkItem>& items, qzBatchContexts& batches, qzShaderMgr* shaders,
                      bool withShader);
  /// The batches of one list, increasing by identifier, items of one
  /// identifier in their order; empties the list.
  void fillBatches(ListWork& work, qzBatchContexts& batches, qzShaderMgr* shaders, bool withShader);

  qzBatchContexts mTransparentBatches;
  bool mNoPassShader = false;
  std::string mPassShaderName;
  ListWork mOpaqueWork;
  ListWork mTransparentWork;
  std::vector<tWorkItem> mScratch;
  std::uint32_t mPassShaderId;
  bool mByPassRenderableState = false;
};

} // namespace qz
