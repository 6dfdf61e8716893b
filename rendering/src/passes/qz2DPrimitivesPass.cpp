/*
 * Draws selection cubes, batched geometries, lines and points into the pass's own colour target.
 * begin() walks the scene to fill the lists, but only when the root is another one or reports a
 * relevant change, and then lets registered functions work on the same root; run() refreshes the
 * grids and draws the lists. The fixed depth test is off meanwhile, and the programs get the
 * scene's depth as a texture instead. Most draws use a second projection with its near plane at
 * mNearPlaneValue beside, or in place of, the camera's own.
 */
#include <qzRendering/qz2DPrimitivesPass.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzDynamic2DGrid.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzSelectionCube.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Math.h>
#include <Wm4/Vector4.h>

#include <GL/glew.h>

#include <algorithm>

namespace qz {

namespace {

// The root's change bits after which the primitives are collected again.
constexpr std::uint32_t kCollectMask = 0x70040;
// Far plane of the near projection, large enough that practically nothing is cut off at the far
// end.
constexpr float kFarDistance = 1.7014117e38f;

// Null counts as skipped, so list entries can be tested directly. The draw methods ask again
// although collect() already did, because a node can become ignored or culled after it was listed.
bool skipped(const qzSpatial* spatial) {
  return !spatial || spatial->isIgnored() || spatial->getCullingMode() == qzSpatial::CULL_ALWAYS;
}

const float* data(const Wm4::Matrix4<float>& matrix) { return static_cast<const float*>(matrix); }

} // namespace

// Shared by all instances of the pass, so a registered function is called for each instance that
// collects.
std::vector<qz2DPrimitivesPass::tAnalyseFunction> qz2DPrimitivesPass::msAnalyseFunctions;

qz2DPrimitivesPass::qz2DPrimitivesPass(const std::string& name)
    : qzOpenGLPass(name), mFBO(new FrameBufferObject(false)) {
  // The names "colors[0]" to "colors[5]" are built once here, which spares drawSelectionCubes six
  // string constructions per cube.
  for (int i = 0; i < 6; ++i) mFaceColorNames[i] = "colors[" + std::to_string(i) + "]";
}

qz2DPrimitivesPass::~qz2DPrimitivesPass() = default;

bool qz2DPrimitivesPass::RegisterAnalyseFunction(tAnalyseFunction function) {
  // A function is held once at most; a second registration returns false and changes nothing.
  if (std::find(msAnalyseFunctions.begin(), msAnalyseFunctions.end(), function) != msAnalyseFunctions.end())
    return false;
  msAnalyseFunctions.push_back(function);
  return true;
}

bool qz2DPrimitivesPass::UnregisterAnalyseFunction(tAnalyseFunction function) {
  const auto found = std::find(msAnalyseFunctions.begin(), msAnalyseFunctions.end(), function);
  if (found == msAnalyseFunctions.end()) return false;
  // Erasing keeps the order of the others, which is the order begin() calls them in.
  msAnalyseFunctions.erase(found);
  return true;
}

// Resolves nothing: the textures this pass reads are requested by name in run().
void qz2DPrimitivesPass::inOutVariableResolution(qzGenericPassPipelineCompileContext*) {}

// Puts each node into the first list whose type matches, so where one type derives from another
// the earlier test wins. A skipped node takes its whole subtree with it.
void qz2DPrimitivesPass::collect(qzSpatial* root) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    if (skipped(spatial)) walk.skipChildren();
    else if (auto* cube = dynamic_cast<qzSelectionCube*>(spatial)) mSelectionCubes.push_back(cube);
    else if (auto* point = dynamic_cast<qzPoint*>(spatial)) mPoints.push_back(point);
    else if (auto* grid = dynamic_cast<qzDynamic2DGrid*>(spatial)) mGrids.push_back(grid);
    else if (auto* line = dynamic_cast<qzLine*>(spatial)) mLines.push_back(line);
  }
}

void qz2DPrimitivesPass::begin(bool) {
  if (!mCurrentContext) return;
  qzNode* root = mRootNode ? mRootNode : mCurrentContext->mScene;
  // Another root than the last one collected holds other primitives, whatever
  // its flags say: the listed ones may have gone with the scene that held them.
  if (root && ((root->getDirtinessFlags() & kCollectMask) != 0 || root != mCollectedRoot)) {
    // Remembering the root is what lets the next begin() keep the lists when neither the root nor
    // its flags call for a new walk.
    mCollectedRoot = root;
    mLines.clear();
    mSelectionCubes.clear();
    mGrids.clear();
    mPoints.clear();
    collect(root);
    // Called after the pass's own walk, so the functions find the lists filled. They run on a new
    // collection, not on each frame.
    for (tAnalyseFunction function : msAnalyseFunctions) function(this, root);
  }

  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  // A depth descriptor shows that the target was described before; from then on only its size
  // follows the viewport.
  if (mFBO->getDescriptor().getDepthDescriptor()) {
    mFBO->setDescriptorTextureSize(width, height);
    return;
  }
  FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
  FBOColorDescriptor color(TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0);
  color.sourceName = color.lockName = "OUT_TEXTURE";
  descriptor.editColorDescriptors().push_back(color);
  descriptor.setDepthDescriptor(FBOColorDescriptor(TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                   GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
  mFBO->setDescriptor(descriptor);
}

// Derives a projection with the camera's opening angle but the near plane at mNearPlaneValue. The
// extents are measured on the near plane, so for a perspective camera they grow with its distance:
// near 1, extents of -0.5 to 0.5 and a new near value of 10 give a scale of 10 and extents of -5
// to 5. Orthographic extents do not depend on distance and keep scale 1, as does a near distance
// of 0, which cannot be divided by.
void qz2DPrimitivesPass::computeNearProjMatrix(const qzCamera* camera, Wm4::Matrix4<float>& out) const {
  float rMin = 0, rMax = 0, uMin = 0, uMax = 0, dMin = 0, dMax = 0;
  camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
  const float scale = camera->isPerspective() && dMin != 0.0f ? mNearPlaneValue / dMin : 1.0f;
  qzCamera nearCamera;
  nearCamera.setPerspective(camera->isPerspective());
  nearCamera.SetFrustum(rMin * scale, rMax * scale, uMin * scale, uMax * scale, mNearPlaneValue, kFarDistance);
  nearCamera.updateMatrices();
  out = nearCamera.getProjection();
}

// Makes the named program current and tells whether there is one to set uniforms on. drawLines
// does not look at the result and asks the manager for the current program instead.
bool qz2DPrimitivesPass::use(const char* program) {
  qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  if (!shaders || !shaders->use(program)) return false;
  shaders->activateCurrent();
  return shaders->getCurrent() != nullptr;
}

// Sets a uniform on the current program, so it has to follow a successful use(). With no depth
// texture for this run, neither the binding nor the uniform is touched.
void qz2DPrimitivesPass::bindDepthTexture() {
  if (!mDepthTexture) return;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, mDepthTexture);
  const std::int32_t unit = 0;
  mCurrentContext->mShaderMgr->getCurrent()->setUniformNameScalari("DepthTexture", &unit);
}

void qz2DPrimitivesPass::run() {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !renderer->getTextureManager() || !mCurrentContext->mShaderMgr) return;
  const qzCamera* camera = mCurrentContext->getCamera();
  // Grids have no draw method in this pass; they are just brought up to date with the camera
  // before the other lists are drawn.
  for (qzDynamic2DGrid* grid : mGrids) grid->refreshGeometry(camera);
  if (!camera) return;

  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  const TextureReference depth = renderer->getTextureManager()->requestNamedTexture(
      "GBUFFER_DEPTH", TextureDescriptor(TM_STATIC, width, height, true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8,
                                         GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0));
  mDepthTexture = depth.isValid() ? depth.getTextureId() : 0;
  if (depth.isValid()) {
    // Size of one depth texel in texture coordinates, for the point program: a width of 800 gives
    // 0.00125. Without a depth texture the viewport size takes its place, raised to at least 1 to
    // avoid a division by zero.
    mInvDepthSize[0] = 1.0f / float(depth.getDescriptor().width);
    mInvDepthSize[1] = 1.0f / float(depth.getDescriptor().height);
  } else {
    mInvDepthSize[0] = 1.0f / float(std::max(width, 1));
    mInvDepthSize[1] = 1.0f / float(std::max(height, 1));
  }

  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  if (mFBO->beginCapture(false, 0)) {
    Wm4::Matrix4<float> nearProjection;
    computeNearProjMatrix(camera, nearProjection);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    const Wm4::Matrix4<float>& view = camera->getView();
    const Wm4::Matrix4<float>& projection = camera->getProjection();
    // With the depth test off, the order of these calls decides what lies on top: points cover
    // lines, lines cover geometries, and geometries cover cubes.
    if (!mSelectionCubes.empty()) drawSelectionCubes(view, projection, nearProjection);
    if (!mGeometryRenderBatch.empty()) drawGeometries(view, nearProjection);
    if (!mLines.empty()) drawLines(view, projection, nearProjection);
    if (!mPoints.empty()) drawPoints(view, projection);
  }
  mFBO->endCapture();
  mCurrentContext->mShaderMgr->desactivateCurrent();
  // The id was looked up for this run alone; clearing it keeps bindDepthTexture() from using it
  // later.
  mDepthTexture = 0;
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}

// Goes over the cubes twice, first the blended faces and then the edges, so that the edges lie on
// top. mCubeMatrices carries the transforms from the first round to the second, two per drawn
// cube: the cube at index 3 of the drawn list has its camera transform at 6 and its near transform
// at 7.
void qz2DPrimitivesPass::drawSelectionCubes(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& projection,
                                            const Wm4::Matrix4<float>& nearProjection) {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  mCubeMatrices.clear();
  mCubeMatrices.reserve(2 * mSelectionCubes.size());
  // The pairs follow the cubes drawn, so the edge pass walks the same ones.
  std::vector<qzSelectionCube*> drawn;
  if (use("selectionCubes")) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
    for (qzSelectionCube* cube : mSelectionCubes) {
      if (skipped(cube)) continue;
      // Matrices apply from left to right here, as for row vectors: world, then view, then
      // projection. Swapping the factors would give another transform.
      const Wm4::Matrix4<float> modelView = cube->getHomogeneousWorldMatrix() * view;
      mCubeMatrices.push_back(modelView * projection);
      mCubeMatrices.push_back(modelView * nearProjection);
      // Must stay in step with the two matrices pushed above, because the edge round finds them by
      // this index. A skipped cube adds to neither list.
      drawn.push_back(cube);
      shader->setUniformNameMatrix4f("TransMatrix", data(mCubeMatrices[mCubeMatrices.size() - 2]));
      shader->setUniformNameMatrix4f("TransNearMatrix", data(mCubeMatrices.back()));
      for (int i = 0; i < 6; ++i)
        shader->setUniformNameVec3f(mFaceColorNames[i], static_cast<const float*>(cube->getFaceColor(i)));
      bindDepthTexture();
      const float front = cube->getFrontDepthFaceTransparency(), back = cube->getBackDepthFaceTransparency();
      shader->setUniformNameScalarf("frontTransparency", &front);
      shader->setUniformNameScalarf("backTransparency", &back);
      renderer->drawBasicGeometry(cube);
    }
    glDisable(GL_BLEND);
  }
  // If the face program was refused, nothing was listed as drawn and the edges are left out as
  // well.
  if (drawn.empty() || !use("linesDashDepth")) return;
  qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    shader->setUniformNameMatrix4f("TransMatrix", data(mCubeMatrices[2 * i]));
    shader->setUniformNameMatrix4f("TransNearMatrix", data(mCubeMatrices[2 * i + 1]));
    bindDepthTexture();
    // The line program's colour has four channels.
    const Wm4::ColorRGB& edge = drawn[i]->getEdgeColor();
    const float edgeColor[4] = {edge[0], edge[1], edge[2], 1.0f};
    shader->setUniformNameVec4f("edgeColor", edgeColor);
    qzPointer<qzVertexBuffer> vertices = drawn[i]->getVertexBuffer();
    qzPointer<qzIndexBuffer> edges = drawn[i]->getEdgeBuffer();
    renderer->drawGeometry(vertices, edges, GL_LINES);
  }
}

// Draws the batch with the near projection alone; the camera's own projection is not passed in.
// The batch holds owning pointers, unlike the lists that collect() fills.
void qz2DPrimitivesPass::drawGeometries(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& nearProjection) {
  if (!use("basicGeometry")) return;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
  for (const qzPointer<qzGeometry>& geometry : mGeometryRenderBatch) {
    if (skipped(geometry.get())) continue;
    const Wm4::Matrix4<float> modelView = geometry->getHomogeneousWorldMatrix() * view;
    const Wm4::Matrix4<float> transform = modelView * nearProjection;
    // Inverse() gives the zero matrix for a singular product.
    const Wm4::Matrix4<float> inverseTranspose = transform.Inverse().Transpose();
    shader->setUniformNameMatrix4f("MVMatrix", data(modelView));
    shader->setUniformNameMatrix4f("TransMatrix", data(transform));
    shader->setUniformNameMatrix4f("TransMatrixInvTrans", data(inverseTranspose));
    const qzMaterialState* material = geometry->getMaterialState();
    // Geometry without a material is drawn white.
    const Wm4::ColorRGB diffuse = material ? material->getDiffuse() : Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
    shader->setUniformNameVec3f("edgeColor", static_cast<const float*>(diffuse));
    renderer->drawBasicGeometry(geometry.get());
  }
}

void qz2DPrimitivesPass::drawLines(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& projection,
                                   const Wm4::Matrix4<float>& nearProjection) {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  glEnable(GL_BLEND);
  // Alpha has its own factors so that coverage adds up in the target: a line of alpha 0.5 over a
  // stored 0.5 leaves 0.5 + 0.5 * 0.5 = 0.75. With the colour factors it would stay at 0.5.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  for (qzLine* line : mLines) {
    if (skipped(line)) continue;
    const int method = line->getDrawMethod();
    switch (method) {
    case qzLine::DM_PLAIN: use("lines"); break;
    case qzLine::DM_DASHED: use("linesDash"); break;
    case qzLine::DM_DASHED_DEPTH: use("linesDashDepth"); break;
    case qzLine::DM_BACK_FACED: use("linesBackFaced"); break;
    case qzLine::DM_VERTEX_COLOR: {
      const qzVertexBuffer* vertices = line->getVertexBuffer().get();
      // Vertex colours are used only if colour set 0 has four channels; other lines, and those
      // without a vertex buffer, get the depth-culled program.
      const bool colored = vertices && vertices->GetAttributes().GetColorChannels(0) == 4;
      use(colored ? "linesVertexColor" : "linesDepthCulled");
      break;
    }
    default: break; // the previous primitive's program draws it
    }
    qzShader* shader = shaders->getCurrent();
    // An unlisted draw method selects no program, so none may be current yet; the line is then
    // left out.
    if (!shader) continue;
    glLineWidth(line->getWidth());
    const Wm4::Matrix4<float> modelView = line->getHomogeneousWorldMatrix() * view;
    // lineCenter is the parent's origin in view space. With row vectors the origin's image is row
    // 3 of the matrix, so a parent moved by (1, 2, 3) under an identity view gives (1, 2, 3, 1).
    // Dividing by w normalises it; for w of 0 the largest float stands in for a point at infinity.
    if (method == qzLine::DM_BACK_FACED && line->getParent()) {
      Wm4::Matrix4<float> parentWorld;
      line->getParent()->getWorldTransform().GetHomogeneous(parentWorld);
      const Wm4::Matrix4<float> parentView = parentWorld * view;
      const float w = parentView[3][3];
      float center[4];
      for (int c = 0; c < 4; ++c) center[c] = w != 0.0f ? parentView[3][c] / w : Wm4::Math<float>::MAX_REAL;
      shader->setUniformNameVec4f("lineCenter", center);
    }
    shader->setUniformNameMatrix4f("TransMatrix", data(modelView * projection));
    shader->setUniformNameMatrix4f("MVMatrix", data(modelView));
    shader->setUniformNameMatrix4f("TransNearMatrix", data(modelView * nearProjection));
    shader->setUniformNameVec4f("edgeColor", static_cast<const float*>(line->getColor()));
    bindDepthTexture();
    qzPointer<qzVertexBuffer> vertices = line->getVertexBuffer();
    qzPointer<qzIndexBuffer> indices = line->getIndexBuffer();
    // A strip joins each index to the next, so four indices give three segments; as separate lines
    // they give two.
    renderer->drawGeometry(vertices, indices, line->isStrip() ? GL_LINE_STRIP : GL_LINES);
  }
  glDisable(GL_BLEND);
  // Width is global OpenGL state and was set per line, so it goes back to the default of 1.
  glLineWidth(1.0f);
}

void qz2DPrimitivesPass::drawPoints(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& projection) {
  // Lets the vertex program set the point size; without it OpenGL ignores gl_PointSize and uses
  // the fixed size.
  glEnable(GL_PROGRAM_POINT_SIZE);
  if (use("points")) {
    qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
    qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
    for (qzPoint* point : mPoints) {
      // Points of the "never culled" mode are listed but not drawn.
      if (!point || point->isIgnored() || point->getCullingMode() != qzSpatial::CULL_DYNAMIC) continue;
      const float width = point->getWidth();
      shader->setUniformNameScalarf("PointWidth", &width);
      shader->setUniformNameVec3f("PointColorVisible", static_cast<const float*>(point->getVisibleColor()));
      shader->setUniformNameVec3f("PointColorHided", static_cast<const float*>(point->getHiddenColor()));
      // Points use the camera's projection alone and get no near transform.
      shader->setUniformNameMatrix4f("TransMatrix", data(point->getHomogeneousWorldMatrix() * view * projection));
      shader->setUniformNameVec2f("InvDepthSize", mInvDepthSize);
      bindDepthTexture();
      qzPointer<qzVertexBuffer> vertices = point->getVertexBuffer();
      qzPointer<qzIndexBuffer> indices = point->getIndexBuffer();
      renderer->drawGeometry(vertices, indices, GL_POINTS);
    }
  }
  // Stands outside the test on the program, so the state is reset even if the program was refused.
  glDisable(GL_PROGRAM_POINT_SIZE);
}

} // namespace qz
