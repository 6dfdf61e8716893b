#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <qzRendering/qzOpenGLPass.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {
class FBODescriptor;
class FrameBufferObject;
class qzBatchData;
class qzInstanciedBatchRenderContext;
class qzRenderableSpatial;
class qzShader;
} // namespace qz

namespace of {

class ofGeometryManager;
class ofVisualStateTable;

/// Draws the loaded high-definition geometry of a streamed build into the
/// deferred G-buffer ("GBufferDescriptor", mirrored by a framebuffer of the
/// pass without clearing): per drawable source model, its direct and then
/// its mirrored (clockwise) instances whose visual state belongs to the
/// current sub-pass, with one instanced draw per instance set where the
/// manager allows hardware instancing, else in batches of one instance.
/// Instanced, each frame writes the set's per-instance buffer afresh with
/// the instances shown (not hidden), each with its placement, id and visual
/// state, so that the vertex stage reads no state texture and a hidden
/// instance costs no vertex work.
/// Built in cut-plane-edge mode, it draws instead the lines where the
/// geometry crosses the enabled cut planes into its own "OUT_TEXTURE".
///
/// The programs are variants of "ofGBufferHighDef" and
/// "ofGBufferHighDefDrawCutPlaneEdges", made on first use by the shader
/// manager (which owns them) under names that spell their defines; a
/// program that cannot be made skips the frame's drawing.
///
/// GL thread only, inside the engine's draw. The manager and the table are
/// not owned and must outlive the pass.
class LIVEGENGRAPHICS_EXPORT ofFillGBufferHighDefPass : public qz::qzOpenGLPass {
public:
  ofFillGBufferHighDefPass(const std::string& name, ofGeometryManager& manager, ofVisualStateTable& table,
                           bool cutPlaneEdges);
  ~ofFillGBufferHighDefPass() override;
  ofFillGBufferHighDefPass(const ofFillGBufferHighDefPass&) = delete;
  ofFillGBufferHighDefPass& operator=(const ofFillGBufferHighDefPass&) = delete;

  /// Draws the transparent sub-pass even when the pipeline draws opaque.
  void enableGhost(bool ghost) { mGhost = ghost; }
  std::string getStats() const override;
  void run() override;

  /// The per-batch uniforms: one matrix and the id as a float (or, with the
  /// array flag, the batch's matrices and ids as integers).
  static void PreInstancePass(qz::qzOpenGLPassRenderingContext* context, qz::qzRenderableSpatial* spatial,
                              std::uint32_t& batchIndex, qz::qzBatchData* batch);

  /// Told the ids of each set drawn (with `loadingError` false) and of each
  /// set of a source model that failed to load (true). Does nothing here.
  virtual void onDrawInstances(const std::uint32_t* ids, std::uint32_t count, bool loadingError);

  /// The variant of a 6-bit key (edge mode 1, instancing 2, transparent 4,
  /// cut planes 8, grouped cut planes 16, compact format 32): its program
  /// name and, when asked, its defines.
  static std::string VariantName(std::uint32_t key, std::string* defines = nullptr);

  /// What the last run drew (all 0 after a run that drew nothing, also one
  /// that left early).
  std::uint32_t getDrawnSetCount() const { return mDrawnSets; }
  std::uint32_t getDrawnInstanceCount() const { return mDrawnInstances; }
  std::uint32_t getDrawCallCount() const { return mDrawCalls; }
  std::uint32_t getDrawnTriangleCount() const { return mDrawnTriangles; }
  qz::FrameBufferObject* getFrameBuffer() const { return mFrameBuffer; }
  qz::FrameBufferObject* getEdgeFrameBuffer() const { return mEdgeFrameBuffer; }

protected:
  void begin(bool flag) override;
  void end(bool flag, bool wait, bool check) override;
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

  qz::qzShader* getShaderHighDef(bool edge, bool instancing, bool transparent, bool cutPlanes, bool grouped);

  ofGeometryManager& mGeometryManager;
  ofVisualStateTable& mVisualStateTable;
  qz::FBODescriptor* mGBufferDescriptor = nullptr;
  bool* mGBufferDescriptorUpdate = nullptr;
  bool* mDrawingTransparentItems = nullptr;

private:
  bool isTransparentSubPass() const;
  void resizeScratch();

  std::uint32_t mDrawnSets = 0;
  std::uint32_t mDrawnInstances = 0;
  std::uint32_t mDrawCalls = 0;
  std::uint32_t mDrawnTriangles = 0;
  qz::FrameBufferObject* mFrameBuffer;
  qz::FrameBufferObject* mEdgeFrameBuffer = nullptr;
  std::vector<std::uint32_t> mInstanceIdScratch;
  std::vector<float> mMatrixScratch;
  std::array<qz::qzShader*, 127> mPrograms{};
  std::unique_ptr<qz::qzInstanciedBatchRenderContext> mBatchRenderContext;
  bool mGhost = false;
  bool mDrawCutPlaneEdges;
};

} // namespace of
