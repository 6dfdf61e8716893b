#pragma once

#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <qzSceneGraph/qzVisibleSetProducer.h>

#include <Wm4/Vector2.h>
#include <Wm4/Vector4.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class qzRenderableSpatial;
class qzSpatial;
} // namespace qz

namespace sr {
class srBufferMortonToRowMajor;
class srDepthDrivenBlending;
class srFramesAccumulation;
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
  /// The updater of the previous run: a flat scene filled by another one
  /// may point into arrays that are gone.
  const sr::srSceneHierarchyUpdaterInterface* lastUpdater = nullptr;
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
