#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>
#include <LiveGenGraphics/ofLowDefDrawRanges.h>

#include <qzRendering/qzOpenGLPass.h>

#include <array>
#include <cstdint>
#include <string>

namespace qz {
class FrameBufferObject;
class qzGeometry;
class qzShader;
} // namespace qz

namespace of {

class ofGeometryManager;
class ofVisualStateTable;

/// Creates the streamed-geometry G-buffer ("GBUFFER_COLOR" and "INSTANCE_ID"
/// in RGBA16F, "GBUFFER_DEPTH" in DEPTH24_STENCIL8, published under their
/// names for the passes after it) and draws the low-definition geometry
/// into it without clearing: the first pass the static model and the first
/// dynamic geometry, the second the other dynamic geometry. Per vertex, the
/// shaders drop the triangles of hidden instances, of the other sub-pass
/// and (unless built "only low definition") of instances whose
/// high-definition geometry is drawn (ST_HIDELOWDEF). Without a state table
/// every triangle is drawn. Of the static model, only the placed copies the
/// camera may show are sent (all but those that provably cover no pixel
/// centre, see ofLowDefDrawRanges), in one multi-draw; in wireframe, where
/// lines reach past that bound, the whole of it.
///
/// The first pass publishes "IsRenderableOTFItemsFirstPass", the second
/// reads it and publishes "IsRenderableOTFItems": whether the pass drew
/// this frame (it did not when the transparent sub-pass has nothing).
///
/// GL thread only, inside the engine's draw. The manager and the table are
/// not owned; programs belong to the shader manager.
class LIVEGENGRAPHICS_EXPORT ofFillGBufferLowDefPass : public qz::qzOpenGLPass {
public:
  ofFillGBufferLowDefPass(const std::string& name, const ofGeometryManager& manager,
                          const ofVisualStateTable* table, bool onlyLowDef, bool firstPass);
  ~ofFillGBufferLowDefPass() override;
  ofFillGBufferLowDefPass(const ofFillGBufferLowDefPass&) = delete;
  ofFillGBufferLowDefPass& operator=(const ofFillGBufferLowDefPass&) = delete;

  void enableGhost(bool ghost) { mGhost = ghost; }
  void setStaticEnabled(bool enabled) { mStaticEnabled = enabled; }
  bool isStaticEnabled() const { return mStaticEnabled; }
  void setDynamicEnabled(bool enabled) { mDynamicEnabled = enabled; }
  bool isDynamicEnabled() const { return mDynamicEnabled; }
  bool isRenderable() const { return mRenderable; }
  /// The draws the last run made into the G-buffer (0 after a run that drew
  /// nothing, also one that left early).
  std::uint32_t getDrawCallCount() const { return mDrawCalls; }
  qz::FrameBufferObject* getFrameBuffer() const { return mFrameBuffer; }

  void run() override;

  /// The variant of a 6-bit key (transparent 1, cut planes 2, grouped cut
  /// planes 4, a state table 8, only low definition 16, compact format 32):
  /// its program name and, when asked, its defines.
  static std::string VariantName(std::uint32_t key, std::string* defines = nullptr);

protected:
  void begin(bool flag) override;
  void end(bool flag, bool wait, bool check) override;
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

  bool* mDrawingTransparentItems = nullptr;
  bool* mFirstPassRenderable = nullptr;

private:
  qz::qzShader* getShaderLowDef(bool transparent, bool cutPlanes, bool grouped, bool table, bool onlyLowDef);
  void drawGeometricModel(bool transparent);
  void draw(qz::qzGeometry& geometry);
  void drawStaticModel(qz::qzGeometry& model);

  const ofGeometryManager& mGeometryManager;
  const ofVisualStateTable* mVisualStateTable;
  qz::FrameBufferObject* mFrameBuffer;
  std::array<qz::qzShader*, 127> mPrograms{};
  ofLowDefDrawRanges mStaticRanges;
  std::uint32_t mDrawCalls = 0;
  bool mFirstPass;
  bool mOnlyLowDef;
  bool mGhost = false;
  bool mRenderable = true;
  bool mStaticEnabled = true;
  bool mDynamicEnabled = true;
};

} // namespace of
