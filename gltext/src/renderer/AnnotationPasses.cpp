// The drawing passes of one annotation frame. Frames of priority 3 down to
// 1 go into the annotation target (colour, id, depth) under a stencil test
// that keeps a lower level off the pixels of a higher one; the ids and depth
// drawn so far are copied for the outline, leader and text passes, which
// read them while writing into the same colours.

#include <qzGLText/qzGLAnnotationRenderer.h>

#include "AnnotationRendererData.h"

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzCamera.h>

#include <GL/glew.h>

#include <cmath>
#include <string>

namespace qz::impl {
namespace {

using annotation::impl::BUFFER_GLYPH;
using annotation::impl::BUFFER_LEADER;
using annotation::impl::BUFFER_MEASURE;
using annotation::impl::BUFFER_SYMBOL;
using annotation::impl::BUFFER_TEXT_FRAME;
using annotation::impl::InstanceData;

// These values index kBases, kNames and the shader array of each level, so the order must be the
// same in all of them.
enum LevelProgram { TEXT_FRAME = 0, RASTER_FRAME, LEADER, LEADER_SYMBOL, MEASURE_LEADER };

// Per-frame values that draw() works out once and setCommonUniforms hands to each program that
// needs them.
struct Constants {
  float mViewport[2];
  float mViewportInv[2];
  float mStateSize[2];
  float mDeltaRDivByWidth;
  float mDMin;
};

// A direction through a view matrix for row vectors.
Wm4::Vector3<float> ToViewSpace(const Wm4::Matrix4<float>& view, const float* d) {
  // Uses only the upper 3 x 3 part, so the camera's translation has no effect. The result has unit
  // length, for example (0, 0, 2) through an identity view gives (0, 0, 1); a zero vector stays
  // zero rather than being divided by its length.
  Wm4::Vector3<float> out(0.0f, 0.0f, 0.0f);
  for (int j = 0; j < 3; ++j) out[j] = d[0] * view[0][j] + d[1] * view[1][j] + d[2] * view[2][j];
  const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  if (length > 0.0f) out = Wm4::Vector3<float>(out[0] / length, out[1] / length, out[2] / length);
  return out;
}

} // namespace

/// One frame's drawing, with the renderer's data and the pass context.
class AnnotationFrameDrawer {
public:
  // Stores references and dereferences the context's shader manager at once, so the caller has to
  // rule out null first and keep the arguments alive until drawing ends.
  AnnotationFrameDrawer(qzGLAnnotationRenderer& renderer, AnnotationRendererData& data,
                        const qzAnnotationRendererInterface::AnnotationRenderSettings& settings,
                        const qzAnnotationRendererInterface::tViewInstances& instances,
                        qzOpenGLPassRenderingContext& context, qzGLRenderer& gl, std::uint8_t mask)
      : mRenderer(renderer), mData(data), mSettings(settings), mInstances(instances), mContext(context), mGL(gl),
        mShaders(*context.mShaderMgr), mMask(mask) {}

  // Looks up the programs and caches them in the renderer's data. Those found are kept, and those
  // still null are asked for again on the next frame; the result is true only when the three
  // shared programs and all five programs of each level exist.
  bool findPrograms() {
    if (!mData.mTextShader) mData.mTextShader = mShaders.get("annotationText");
    if (!mData.mCopyShader) mData.mCopyShader = mShaders.get("annotationCopyIdAndDepth");
    if (!mData.mEdgeShader) mData.mEdgeShader = mShaders.get("annotationEdge");
    static const char* const kBases[5] = {"annotationFrame", "annotationFrame", "annotationLeader",
                                          "annotationLeaderSymbol", "annotationMeasureLeader"};
    static const char* const kNames[5] = {"annotationTextFrame_", "annotationRasterFrame_", "annotationLeader_",
                                          "annotationLeaderSymbol_", "annotationMeasureLeader_"};
    bool complete = mData.mTextShader && mData.mCopyShader && mData.mEdgeShader;
    for (int level = 1; level <= 3; ++level) {
      qzShader** shaders = mData.mLevelShaders[level];
      if (shaders[0] && shaders[1] && shaders[2] && shaders[3] && shaders[4]) continue;
      const std::string value = std::to_string(level);
      for (int p = 0; p < 5; ++p) {
        // The priority level is compiled into the program. For raster frames of level 2 this makes
        // "annotationRasterFrame_2" from the base "annotationFrame", with DRAW_RASTER defined and
        // PRIORITY_CHECK_VALUE set to 2.
        const std::string extra =
            (p == RASTER_FRAME ? "#define DRAW_RASTER\n" : "") + std::string("#define PRIORITY_CHECK_VALUE ") + value;
        if (!shaders[p]) shaders[p] = mShaders.createShader(kNames[p] + value, kBases[p], extra, 0);
        complete = complete && shaders[p];
      }
    }
    return complete;
  }

  void draw() {
    qzCamera* camera = mContext.getCamera();
    const int width = mContext.getViewportWidth(), height = mContext.getViewportHeight();
    if (!camera || width <= 0 || height <= 0) return;
    // The first target collects colours, ids and depth, the third holds the copies that can be
    // read while the first is written, and the second receives the text.
    FrameBufferObject& a = *mData.mTargets[0];
    FrameBufferObject& b = *mData.mTargets[1];
    FrameBufferObject& c = *mData.mTargets[2];
    for (FrameBufferObject* target : {&a, &b, &c}) target->setDescriptorTextureSize(width, height);
    // Both targets are needed by the passes below, so if either cannot be locked the frame is
    // given up before any GL state changes.
    if (!a.lockTextures() || !c.lockTextures()) {
      a.releaseTextures();
      c.releaseTextures();
      return;
    }
    // The fourth value is the frustum's width per pixel: RMin -0.5 and RMax 0.5 over 1000 pixels
    // give 0.001. The early return above keeps these divisions away from zero.
    mConstants = {{float(width), float(height)},
                  {1.0f / float(width), 1.0f / float(height)},
                  {float(mData.mStateTexture.getGPUTexWidth()), float(mData.mStateTexture.getGPUTexHeight())},
                  (camera->GetRMax() - camera->GetRMin()) / float(width),
                  camera->GetDMin()};
    // Points into the camera's own matrices, so setCommonUniforms and setFrameAxes work only after
    // this.
    mView = &camera->getView();
    mProjection = &camera->getProjection();

    glClearStencil(0);
    a.setBackgroundClearColor(Wm4::ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    mGL.disableIBuffer();
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_STENCIL_TEST);
    // Levels 1 to 3 fit in two stencil bits. The mask is set before the target is bound because GL
    // applies it to stencil clears too.
    glStencilMask(3);
    // The level is written only where both the stencil and the depth test pass, so a fragment
    // hidden by depth does not claim its pixel.
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    if (a.bindFBO(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)) {
      // The highest level has to come first: the stencil test can only protect pixels that are
      // already marked.
      for (int level = 3; level >= 1; --level) {
        if (!(mMask & qzAnnotationRendererInterface::ComputePriorityLevelBitPos(unsigned(level)))) continue;
        drawBackgrounds(level, false);
        drawBackgrounds(level, true);
      }
      a.unbindFBO();
    }
    const TextureReference ids = a.getBoundTexture(1);
    const TextureReference depth = a.getBoundDepthTexture();
    copyIdAndDepth(c, ids, depth);
    drawOutlines(a, c);

    glEnable(GL_DEPTH_TEST);
    // The depth test stays enabled because GL writes no depth without it, while GL_ALWAYS stops it
    // from rejecting anything. The leader programs are given the copied depth as a texture
    // instead.
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(3);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    // Bound without clearing, since the leaders are added to the frames and outlines already
    // there.
    if (a.bindFBO(false, 0)) {
      for (int level = 3; level >= 1; --level) {
        if (!(mMask & qzAnnotationRendererInterface::ComputePriorityLevelBitPos(unsigned(level)))) continue;
        drawLeaders(level, LEADER, c);
        drawLeaders(level, LEADER_SYMBOL, c);
        drawLeaders(level, MEASURE_LEADER, c);
      }
      a.unbindFBO();
    }
    glDepthFunc(GL_LESS);
    glStencilMask(0);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    a.releaseTextures();
    c.releaseTextures();
    // Text is drawn into another target, so it can read the ids of the first one directly instead
    // of the copy.
    drawText(b, ids);
    // Opens the stencil mask again; left at 0, it would also block stencil clears in whatever is
    // drawn next.
    glStencilMask(~0u);
    mShaders.use(static_cast<qzShader*>(nullptr));
    glUseProgram(0);
  }

private:
  // Must come before any uniform is set, as the setters below are meant for the program made
  // current here.
  void use(qzShader* shader) {
    mShaders.use(shader);
    mShaders.activateCurrent();
  }

  void setCommonUniforms(qzShader& shader) {
    shader.setUniformNameMatrix4f("uViewMatrix", &(*mView)[0][0]);
    shader.setUniformNameMatrix4f("uProjMatrix", &(*mProjection)[0][0]);
    shader.setUniformNameScalarf("uMaxOptimalReadingDistance", &mSettings.mMaxOptimalReadingDistance);
    shader.setUniformNameScalarf("uMinAnnotationScaleFactor", &mSettings.mMinAnnotationScaleFactor);
    shader.setUniformNameVec2f("uViewportInv", mConstants.mViewportInv);
    shader.setUniformNameVec2f("uViewport", mConstants.mViewport);
    shader.setUniformNameScalarf("uFrustumDeltaRDivByViewportWidth", &mConstants.mDeltaRDivByWidth);
    shader.setUniformNameScalarf("uFrustumDMin", &mConstants.mDMin);
    shader.setUniformNameVec2f("uTextureStateSize", mConstants.mStateSize);
    shader.setUniformNameScalarf("uGlobalScaleFactor", &mData.mScaleFactor);
    // Texture units have fixed roles in all passes: 0 state, 1 ids, 2 glyph pack, 3 depth, 4
    // raster image, 5 leader shape. A new sampler should not reuse one of them.
    shader.setSampler(0, "uTextureState", GL_TEXTURE_2D, mData.mStateTexture.getGPUTexId());
  }

  // Picks the axes along which the programs expand a point, separately for free and
  // orientation-locked frames. With ORIENTATION_BILLBOARD both use the screen axes, with
  // ORIENTATION_LOCK both use the annotation plane, and with any other policy only locked frames
  // follow the plane. The axes belong to the instance, so this runs once for each instance drawn.
  void setFrameAxes(qzShader& shader, const InstanceData& instance) {
    const float unitX[3] = {1.0f, 0.0f, 0.0f}, unitY[3] = {0.0f, 1.0f, 0.0f};
    const Wm4::Vector3<float> planeX = ToViewSpace(*mView, instance.mPlaneX);
    const Wm4::Vector3<float> planeY = ToViewSpace(*mView, instance.mPlaneY);
    const int mode = mSettings.mOrientationPolicy;
    const bool planeForBillboard = mode == qzAnnotationRendererInterface::AnnotationRenderSettings::ORIENTATION_LOCK;
    const bool planeForLocked = mode != qzAnnotationRendererInterface::AnnotationRenderSettings::ORIENTATION_BILLBOARD;
    const float px[3] = {planeX[0], planeX[1], planeX[2]}, py[3] = {planeY[0], planeY[1], planeY[2]};
    const float* billRight = planeForBillboard ? px : unitX;
    const float* billUp = planeForBillboard ? py : unitY;
    const float* lockedRight = planeForLocked ? px : unitX;
    const float* lockedUp = planeForLocked ? py : unitY;
    shader.setUniformNameVec3f("uBillboadRightInViewSpace", billRight);
    shader.setUniformNameVec3f("uBillboadUpInViewSpace", billUp);
    shader.setUniformNameVec3f("uViewRightInViewSpace", lockedRight);
    shader.setUniformNameVec3f("uViewUpInViewSpace", lockedUp);
  }

  // Does nothing for a missing or empty buffer, so callers can pass every kind without checking
  // it.
  void drawPoints(qzVertexBuffer* buffer) {
    if (!buffer || buffer->GetVertexQuantity() <= 0) return;
    mGL.enableVBuffer(buffer);
    glDrawArrays(GL_POINTS, 0, buffer->GetVertexQuantity());
    mGL.disableVBuffer(buffer);
  }

  // Calls f for each instance that has built buffers in its slot. A non-zero levelBit also
  // requires that level in the instance's accumulated states; 0 turns this filter off. An instance
  // with trees on several levels is visited once per level, and the level's program has to sort
  // out its points.
  template <class F> void forInstances(std::uint8_t levelBit, F&& f) {
    for (const auto& entry : mInstances) {
      const qzAnnotationRendererInterface::ViewInstance& instance = *entry.second;
      if (levelBit && !(instance.mCumulatedStates & levelBit)) continue;
      if (instance.mSubClassData >= mData.mSlots.size() || !mData.mSlots[instance.mSubClassData]) continue;
      InstanceData& data = *mData.mSlots[instance.mSubClassData];
      if (data.isBuilt()) f(data);
    }
  }

  void drawBackgrounds(int level, bool raster) {
    // The leader shape is uploaded on first use and its image is then dropped, so this block runs
    // once. It sits in the background pass, which comes before the leader pass that needs the
    // texture.
    if (!mData.mLeaderShapeTexture && mData.mLeaderShapeImage) {
      mData.mLeaderShapeTexture = new qzTexture("annotation_leader_shape", mData.mLeaderShapeImage.get());
      mData.mLeaderShapeTexture->SetFilterType(qzTexture::LINEAR);
      mData.mLeaderShapeTexture->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
      mGL.loadGPUData(mData.mLeaderShapeTexture.get(), false);
      mData.mLeaderShapeImage = nullptr;
    }
    // GL compares the reference with the stored value, so a fragment passes where level >=
    // stencil. At level 2, pixels holding 0 or 2 are drawn and pixels holding 3 are kept.
    glStencilFunc(GL_GEQUAL, level, 3);
    qzShader& shader = *mData.mLevelShaders[level][raster ? RASTER_FRAME : TEXT_FRAME];
    use(&shader);
    setCommonUniforms(shader);
    shader.setUniformNameScalarf("uBackgroundAlpha", &mSettings.mBackgroundAlpha);
    if (raster) shader.setSamplerOnly(4, "uRasterSampler");
    forInstances(qzAnnotationRendererInterface::ComputePriorityLevelBitPos(unsigned(level)), [&](InstanceData& data) {
      setFrameAxes(shader, data);
      if (!raster) {
        drawPoints(data.mBuffers[BUFFER_TEXT_FRAME].get());
        return;
      }
      // Each raster image has its own buffer, since the texture can only change between draw
      // calls.
      for (auto& entry : data.mRasters) {
        if (entry.mTexture) mGL.enableTexture(entry.mTexture.get(), 4);
        shader.setSamplerOnly(4, "uRasterSampler");
        drawPoints(entry.mBuffer.get());
      }
    });
  }

  void copyIdAndDepth(FrameBufferObject& c, const TextureReference& ids, const TextureReference& depth) {
    // The copy has to cover every pixel, so neither the stencil nor a depth comparison may reject
    // any. The depth test is still enabled, because the quad could not write depth otherwise.
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    if (c.bindFBO(false, 0) && ids.isValid() && depth.isValid()) {
      use(mData.mCopyShader);
      mData.mCopyShader->setSampler(1, "uIdTexture", GL_TEXTURE_2D, ids.getTextureId());
      mData.mCopyShader->setSampler(3, "uDepthTexture", GL_TEXTURE_2D, depth.getTextureId());
      mGL.drawFullScreenQuad(&mContext);
      c.unbindFBO();
    }
    glDepthFunc(GL_LESS);
  }

  void drawOutlines(FrameBufferObject& a, FrameBufferObject& c) {
    glDisable(GL_STENCIL_TEST);
    // With the depth test off the full-screen quad also leaves the target's depth untouched.
    glDisable(GL_DEPTH_TEST);
    const TextureReference ids = c.getBoundTexture(0);
    const TextureReference depth = c.getBoundDepthTexture();
    if (!ids.isValid() || !depth.isValid() || !a.bindFBO(false, 0)) return;
    use(mData.mEdgeShader);
    mData.mEdgeShader->setSampler(1, "uIdBuffer", GL_TEXTURE_2D, ids.getTextureId());
    mData.mEdgeShader->setSampler(3, "uDepthBuffer", GL_TEXTURE_2D, depth.getTextureId());
    // The colour depends only on the settings and the context's last update time. drawLeaders
    // computes it the same way, so outlines and leaders pulse together within a frame.
    const Wm4::ColorRGB pulsed = mSettings.computePulsedHighlightColor(double(mContext.mLastUpdateTimeMs));
    const float highlight[3] = {pulsed[0], pulsed[1], pulsed[2]};
    mData.mEdgeShader->setUniformNameVec3f("uHighlightColor", highlight);
    mData.mEdgeShader->setUniformNameVec2f("uViewportInv", mConstants.mViewportInv);
    mGL.drawFullScreenQuad(&mContext);
    a.unbindFBO();
  }

  void drawLeaders(int level, LevelProgram program, FrameBufferObject& c) {
    // Written as a negated comparison so that a NaN width is turned away along with zero and
    // negative ones.
    if (!(mSettings.mLeaderLineWidth > 0.0f)) return;
    glStencilFunc(GL_GEQUAL, level, 3);
    // Lines follow the global scale but never get thinner than one pixel: a scale of 0.5 and a
    // width of 1.5 give 0.75, which is raised to 1.
    glLineWidth(std::max(1.0f, mData.mScaleFactor * mSettings.mLeaderLineWidth));
    qzShader& shader = *mData.mLevelShaders[level][program];
    use(&shader);
    setCommonUniforms(shader);
    const Wm4::ColorRGB pulsed = mSettings.computePulsedHighlightColor(double(mContext.mLastUpdateTimeMs));
    const float highlight[3] = {pulsed[0], pulsed[1], pulsed[2]};
    shader.setUniformNameVec3f("uHighlightColor", highlight);
    if (program == LEADER_SYMBOL) {
      // The program is told whether a shape texture exists, so symbols are still drawn when there
      // was no image to load.
      const float available = mData.mLeaderShapeTexture ? 1.0f : 0.0f;
      shader.setUniformNameScalarf("uLeaderShapeAvailable", &available);
      if (mData.mLeaderShapeTexture) {
        mGL.enableTexture(mData.mLeaderShapeTexture.get(), 5);
        shader.setSamplerOnly(5, "uLeaderShapeTexture");
      }
    }
    // Ids and depth come from the copies because the first target is bound for writing during this
    // pass.
    const TextureReference ids = c.getBoundTexture(0);
    const TextureReference depth = c.getBoundDepthTexture();
    if (ids.isValid()) shader.setSampler(1, "uIdTexture", GL_TEXTURE_2D, ids.getTextureId());
    if (depth.isValid()) shader.setSampler(3, "uDepthTexture", GL_TEXTURE_2D, depth.getTextureId());
    // Maps the program to the buffer whose vertex layout it reads; the two must be changed
    // together.
    const int kind = program == LEADER ? BUFFER_LEADER : program == LEADER_SYMBOL ? BUFFER_SYMBOL : BUFFER_MEASURE;
    forInstances(qzAnnotationRendererInterface::ComputePriorityLevelBitPos(unsigned(level)), [&](InstanceData& data) {
      setFrameAxes(shader, data);
      drawPoints(data.mBuffers[kind].get());
    });
    glLineWidth(1.0f);
  }

  void drawText(FrameBufferObject& b, const TextureReference& ids) {
    // The earlier passes leave a depth texture on unit 3, which the text pass does not sample, so
    // the unit is emptied first.
    qzShader::BindOnly(3, GL_TEXTURE_2D, 0);
    if (!ids.isValid() || !b.beginCapture(false, 0)) {
      b.endCapture();
      return;
    }
    qzShader& shader = *mData.mTextShader;
    use(&shader);
    setCommonUniforms(shader);
    shader.setUniformNameScalarf("uMinTextScaleFactor", &mSettings.mMinTextScaleFactor);
    shader.setUniformNameScalarf("uBackgroundAlpha", &mSettings.mBackgroundAlpha);
    shader.setSampler(1, "uIdBuffer", GL_TEXTURE_2D, ids.getTextureId());
    // Passing 0 draws the glyphs of all levels in one go. There is no stencil test here; the
    // program gets the id texture instead.
    forInstances(0, [&](InstanceData& data) {
      const qzVertexBuffer* glyphs = data.mBuffers[BUFFER_GLYPH].get();
      if (!glyphs || glyphs->GetVertexQuantity() == 0 || !data.mView->mPackTexture) return;
      // The glyph pack belongs to the view, so its texture and size are set again for each
      // instance.
      mGL.enableTexture(data.mView->mPackTexture.get(), 2);
      setFrameAxes(shader, data);
      shader.setSamplerOnly(2, "uGlyphPackTexture");
      shader.setUniformNameVec2f("uGlyphPackSize", data.mView->mPackSize);
      drawPoints(data.mBuffers[BUFFER_GLYPH].get());
    });
    b.endCapture();
  }

  qzGLAnnotationRenderer& mRenderer;
  AnnotationRendererData& mData;
  const qzAnnotationRendererInterface::AnnotationRenderSettings& mSettings;
  const qzAnnotationRendererInterface::tViewInstances& mInstances;
  qzOpenGLPassRenderingContext& mContext;
  qzGLRenderer& mGL;
  qzShaderMgr& mShaders;
  // One bit per priority level; a level whose bit is clear is left out of the background and
  // leader passes.
  std::uint8_t mMask;
  Constants mConstants{};
  const Wm4::Matrix4<float>* mView = nullptr;
  const Wm4::Matrix4<float>* mProjection = nullptr;
};

void DrawAnnotationFrame(qzGLAnnotationRenderer& renderer, AnnotationRendererData& data,
                         const qzAnnotationRendererInterface::AnnotationRenderSettings& settings,
                         const qzAnnotationRendererInterface::tViewInstances& instances,
                         qzOpenGLPassRenderingContext* context, std::uint8_t mask) {
  qzGLRenderer* gl = qzGLRenderer::GetGLRenderer();
  if (!context || !context->mShaderMgr || !gl) return;
  AnnotationFrameDrawer drawer(renderer, data, settings, instances, *context, *gl, mask);
  // Nothing is drawn until every program is available, which lets draw() dereference the shader
  // pointers without checking them.
  if (!drawer.findPrograms()) return;
  drawer.draw();
}

} // namespace qz::impl
