#pragma once

#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzPointer.h>

#include <Wm4/Matrix4.h>

#include <string>
#include <vector>

namespace qz {

class FrameBufferObject;
class qzCamera;
class qzDynamic2DGrid;
class qzGeometry;
class qzLine;
class qzNode;
class qzPoint;
class qzSelectionCube;
class qzSpatial;

/// Draws the scene's auxiliary primitives over the pipeline's output image
/// "OUT_TEXTURE" (RGBA8): selection cubes (translucent faces, dashed hidden
/// edges), lines in their dash and depth styles, points (coloured apart when
/// hidden behind the G-buffer depth "GBUFFER_DEPTH") and the geometries
/// handed in through editGeometryRenderBatch. Primitives use a projection of
/// their own whose near distance is the near plane value, so the scene's
/// near plane does not clip them.
///
/// The primitives are collected from the root (or the context's scene root)
/// when it reports a change (dirty bits 0x70040) or another root is drawn;
/// the lists hold the scene's objects without owning them. Analyse functions
/// registered process-wide are called after each collection. Render thread
/// only, with a GL renderer installed; the analyse registry is not locked.
class QZRENDERING_EXPORT qz2DPrimitivesPass : public qzOpenGLPass {
public:
  using tAnalyseFunction = void (*)(qz2DPrimitivesPass*, qzSpatial*);

  explicit qz2DPrimitivesPass(const std::string& name);
  ~qz2DPrimitivesPass() override;

  void setRootNode(qzNode* root) { mRootNode = root; }
  void setNearPlaneValue(float value) { mNearPlaneValue = value; }
  float getNearPlaneValue() const { return mNearPlaneValue; }

  std::vector<qzPointer<qzGeometry>>& editGeometryRenderBatch() { return mGeometryRenderBatch; }
  const std::vector<qzPointer<qzGeometry>>& getGeometryRenderBatch() const { return mGeometryRenderBatch; }

  const std::vector<qzLine*>& getLines() const { return mLines; }
  const std::vector<qzSelectionCube*>& getSelectionCubes() const { return mSelectionCubes; }
  const std::vector<qzPoint*>& getPoints() const { return mPoints; }
  const std::vector<qzDynamic2DGrid*>& getGrids() const { return mGrids; }
  /// Two per cube drawn in the last frame: full projection, near projection.
  const std::vector<Wm4::Matrix4<float>>& getCubeMatrices() const { return mCubeMatrices; }
  FrameBufferObject* getFBO() const { return mFBO.get(); }

  /// False when the function was already registered (it stays once).
  static bool RegisterAnalyseFunction(tAnalyseFunction function);
  /// False when it was not registered; the others keep their order.
  static bool UnregisterAnalyseFunction(tAnalyseFunction function);

  void begin(bool flag) override;
  void run() override;
  /// Nothing: the pass works through named textures.
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;

protected:
  /// The camera's projection with the near distance replaced by the near
  /// plane value and a far distance of 1.7014117e38; a perspective camera's
  /// lateral bounds scale with the near distances' ratio.
  void computeNearProjMatrix(const qzCamera* camera, Wm4::Matrix4<float>& out) const;

private:
  void collect(qzSpatial* root);
  void drawSelectionCubes(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& projection,
                          const Wm4::Matrix4<float>& nearProjection);
  void drawGeometries(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& nearProjection);
  void drawLines(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& projection,
                 const Wm4::Matrix4<float>& nearProjection);
  void drawPoints(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& projection);
  bool use(const char* program);
  void bindDepthTexture();

  std::vector<Wm4::Matrix4<float>> mCubeMatrices;
  std::vector<qzPointer<qzGeometry>> mGeometryRenderBatch;
  std::vector<qzLine*> mLines;
  std::vector<qzSelectionCube*> mSelectionCubes;
  qzNode* mRootNode = nullptr;
  std::vector<qzDynamic2DGrid*> mGrids;
  std::vector<qzPoint*> mPoints;
  qzPointer<FrameBufferObject> mFBO;
  std::string mFaceColorNames[6];
  float mNearPlaneValue = 1.0f;
  /// The root of the last collection; compared only, never dereferenced.
  const void* mCollectedRoot = nullptr;
  std::uint32_t mDepthTexture = 0;
  float mInvDepthSize[2] = {0.0f, 0.0f};

  static std::vector<tAnalyseFunction> msAnalyseFunctions;
};

} // namespace qz
