#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srLineRasterizer.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qz {
class qzCamera;
class qzGenericLineBatchBuilderInterface;
class qzSpatial;
} // namespace qz

namespace qz {

/// Finds the scene's polylines, point sets and selection boxes, asks the
/// line batch builders for their line sets every frame and draws them. The
/// search runs at the first frame, whenever the subtree to search is another
/// object than the one last searched, and when the scene reports a
/// structural change (dirtiness bits 0x70040): the scene's flags are
/// cleaned by whichever engine drew it last, so a pass that has not searched
/// this subtree yet cannot wait for them. Between searches a hidden or
/// ignored object is skipped at once. The found objects are held by counted
/// references, so one that the scene dropped stays valid until the next
/// search.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassLineRasterization : public qzSoftwareRendererPass {
public:
  struct tFoundLine {
    qzPointer<qzSpatial> spatial;
    std::uint64_t builderIndex;
  };

  explicit qzSoftwareRendererPassLineRasterization(const std::string& name);
  ~qzSoftwareRendererPassLineRasterization() override;
  void run() override;

  /// The pass takes ownership; null is ignored. Later builders take
  /// precedence over earlier ones.
  void addBatchBuilder(qzGenericLineBatchBuilderInterface* builder);
  /// Builders put here are owned by the pass as well.
  std::vector<qzGenericLineBatchBuilderInterface*>& editCurrentBatchBuilders() { return batchBuilders; }
  /// Not owned; null (the default) searches the context's scene. Another
  /// node is searched at the next frame.
  void setRootLineNode(qzSpatial* node) { rootLineNode = node; }
  const std::vector<tFoundLine>& getFoundLines() const { return foundLines; }
  const std::vector<sr::srLineRasterizer::tGenericLineSet>& getLineSets() const { return lineSets; }

  static constexpr std::uint32_t sSearchBits = 0x70040u;

protected:
  void findLinesInScene(qzSpatial* root);
  void findLinesInSceneIter(qzSpatial* spatial);
  void buildLineBatches();
  void setCamera(const qzCamera* camera);

private:
  qzSpatial* rootLineNode = nullptr;
  sr::srLineRasterizer lineRasterizer;
  std::vector<qzGenericLineBatchBuilderInterface*> batchBuilders;
  std::vector<tFoundLine> foundLines;
  // The identifier of the subtree the found objects came from (unique in
  // the process, so a new scene made where a searched one lived differs).
  std::optional<std::uint64_t> searchedRoot;
  std::vector<sr::srLineRasterizer::tGenericLineSet> lineSets;
};

} // namespace qz
