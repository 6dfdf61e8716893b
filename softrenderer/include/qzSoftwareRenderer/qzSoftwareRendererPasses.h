#pragma once

#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srLineRasterizer.h>

#include <qzSceneGraph/qzPointer.h>

#include <qzSceneGraph/qzVisibleSetProducer.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector4.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class qzGenericLineBatchBuilderInterface;
class qzLight;
class qzRenderableSpatial;
class qzSpatial;
} // namespace qz

namespace sr {
class srBufferMortonToRowMajor;
class srDepthDrivenBlending;
class srFramesAccumulation;
class srGeometryContouring;
class srLightingComputation;
class srRasterizer;
class srSceneHierarchyUpdaterInterface;
} // namespace sr

namespace qz {

/// The enabled cut planes of a scene graph, sorted into groups: a run of
/// planes sharing a non-zero group identifier is one group, every group-0
/// plane a group of its own. The arrays keep their capacity.
class QZSOFTWARERENDERER_EXPORT qzSoftwareCutPlaneSceneUpdate {
public:
  struct tCutPlaneEntry {
    std::uint32_t groupId;
    Wm4::Vector4<float> equation;
    std::uint32_t planeId;
  };

  qzSoftwareCutPlaneSceneUpdate();
  virtual ~qzSoftwareCutPlaneSceneUpdate();

  /// Only while the context's cutPlanesChanged is set: collects under root
  /// and publishes the arrays in the context, then clears the flag.
  void updateCutPlanes(qzSoftwareRenderingContext* context, qzSpatial* root);

  const std::vector<Wm4::Vector4<float>>& getClipPlanes() const { return clipPlanes; }
  const std::vector<std::uint32_t>& getPlaneMasks() const { return planeMasks; }
  const std::vector<std::uint32_t>& getGroupSizes() const { return groupSizes; }

protected:
  void refreshCutPlanes(const qzSpatial* root);
  void updateCutPlanesIter(const qzSpatial* spatial);

  std::vector<tCutPlaneEntry> entries;
  std::vector<Wm4::Vector4<float>> clipPlanes;
  std::vector<std::uint32_t> planeMasks;
  std::vector<std::uint32_t> groupSizes;
};

/// First pass of every frame: brings the flat scenes up to date through the
/// context's updater, keeps the renderables it visited for the resource
/// loader, and collects the cut planes.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassSceneUpdate : public qzSoftwareRendererPass,
                                                                    public qzVisibleSetProducer,
                                                                    public qzSoftwareCutPlaneSceneUpdate {
public:
  explicit qzSoftwareRendererPassSceneUpdate(const std::string& name);
  ~qzSoftwareRendererPassSceneUpdate() override;

  void run() override;

  const std::vector<qzRenderableSpatial*>& getVisibleSet() const override { return visibleSet; }
  std::vector<qzRenderableSpatial*>& editVisibleSet() override { return visibleSet; }
  /// Index and vertex buffers only.
  std::uint32_t getResourceValidationMask() const override;

private:
  std::vector<qzRenderableSpatial*> visibleSet;
  /// The serial of the updater of the previous run, 0 for none: a flat
  /// scene filled by another one may point into arrays that are gone, and
  /// another one may have taken the address of a destroyed one.
  std::uint64_t lastUpdaterSerial = 0;
};

/// Sizes and clears the draw and colour buffers, picks the sub-pixel offset.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassInitDrawBuffers : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassInitDrawBuffers(const std::string& name);
  ~qzSoftwareRendererPassInitDrawBuffers() override;
  void run() override;

  /// The sample position inside a pixel for frame n of m; (0.5, 0.5) is the
  /// centre, used for frame 0 and for n >= m.
  static Wm4::Vector2<float> computeSubPixelOffset(std::uint32_t n, std::uint32_t m);
};

/// Draws the flat scene's triangles into the draw buffer.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassRasterization : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassRasterization(const std::string& name);
  ~qzSoftwareRendererPassRasterization() override;
  void run() override;

private:
  std::unique_ptr<sr::srRasterizer> rasterizer;
};

/// Lights the draw buffer's surfaces with the lights of the scene (or of a
/// chosen subtree); the light list is gathered again only when the
/// context's lightsChanged is set.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassComputeLighting : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassComputeLighting(const std::string& name);
  ~qzSoftwareRendererPassComputeLighting() override;
  void run() override;

  /// Not owned; null (the default) searches the context's scene. Used at
  /// the next gathering of the lights.
  void setRootLightNode(qzSpatial* node) { rootLightNode = node; }
  const std::vector<const qzLight*>& getLights() const { return lights; }
  const sr::srLightingComputation& getLighting() const { return *lighting; }

private:
  /// Appends the lights of a subtree, children before their parent;
  /// hidden subtrees give none.
  void setLights(const qzSpatial* spatial);

  qzSpatial* rootLightNode = nullptr;
  std::vector<const qzLight*> lights;
  std::unique_ptr<sr::srLightingComputation> lighting;
};

/// Draws object outlines, creases and depth steps over the lit image.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassGeometryContouring : public qzSoftwareRendererPass {
public:
  /// 0 identifier boundaries only, 1 full contouring (default), 2 none.
  enum tContourRenderingMode : std::int32_t { CONTOURS_FAST = 0, CONTOURS_FULL = 1, CONTOURS_OFF = 2 };

  explicit qzSoftwareRendererPassGeometryContouring(const std::string& name);
  ~qzSoftwareRendererPassGeometryContouring() override;
  void run() override;

  /// Takes effect at the next run; the caller restarts the accumulation
  /// (the engine's forceRefresh).
  void setContouringMode(tContourRenderingMode mode) { contourMode = mode; }
  tContourRenderingMode getContouringMode() const { return contourMode; }
  const sr::srGeometryContouring& getContouring() const { return *contouring; }

private:
  float creaseAngleDegrees = 30.0f;
  tContourRenderingMode contourMode = CONTOURS_FULL;
  std::unique_ptr<sr::srGeometryContouring> contouring;
};

/// Finds the scene's polylines, point sets and selection boxes, asks the
/// line batch builders for their line sets every frame and draws them. The
/// search runs again when the scene reports a structural change (dirtiness
/// bits 0x70040); between searches a hidden or ignored object is skipped
/// at once. The found objects are held by counted references, so one that
/// the scene dropped stays valid until the next search.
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
  /// Not owned; null (the default) searches the context's scene. Used at
  /// the next search.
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
  std::vector<sr::srLineRasterizer::tGenericLineSet> lineSets;
};

/// Exchanges the main and ghost layers' depth, colour, tile hierarchies and
/// flat scenes (pointers only).
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassSwapGhostBuffers : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassSwapGhostBuffers(const std::string& name);
  ~qzSoftwareRendererPassSwapGhostBuffers() override;
  void run() override;
};

class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassBlendWithGhost : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassBlendWithGhost(const std::string& name);
  ~qzSoftwareRendererPassBlendWithGhost() override;
  void run() override;

private:
  std::unique_ptr<sr::srDepthDrivenBlending> blending;
};

class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassReorderBuffer : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassReorderBuffer(const std::string& name);
  ~qzSoftwareRendererPassReorderBuffer() override;
  void run() override;

private:
  std::unique_ptr<sr::srBufferMortonToRowMajor> reorder;
};

/// Averages currentFrame into accumulatedFrame and advances frameIndex,
/// until noFramesToAccumulate frames are in.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassAccumulateFrames : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassAccumulateFrames(const std::string& name);
  ~qzSoftwareRendererPassAccumulateFrames() override;
  void run() override;

private:
  std::unique_ptr<sr::srFramesAccumulation> accumulation;
};

} // namespace qz
