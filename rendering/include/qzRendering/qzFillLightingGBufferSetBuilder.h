#pragma once

#include <qzRendering/qzBatchRenderContext.h>
#include <qzRendering/qzRenderingExport.h>
#include <qzRendering/qzRenderingSetBuilderInterface.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qz {

class qzRenderableSpatial;
class qzShaderMgr;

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
