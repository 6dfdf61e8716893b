/*
 * Draws the boxes of the visible visiblers, blended over one another, into an off-screen
 * framebuffer. updateVisiblers() builds one geometry per box, and the box's place in that list is
 * its visibler id. mVisibleVisiblers holds one bit per id, 32 to a word; updateVisibleSet() and
 * resetVisibleSet() rewrite these bits, and run() draws the boxes whose bit is set. begin() must
 * come before run(), as it fits the framebuffer to the viewport.
 */
#include <LiveGenGraphics/ofVisiblersRenderingPass.h>

#include <LiveGenGraphics/ofVisibility.h>

#include "ofGBufferPassSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

#include <cstring>

namespace of {

namespace {

// Outward faces seen clockwise: the pass draws with GL_CW front faces.
constexpr std::uint32_t kBoxIndices[36] = {0, 1, 2, 2, 3, 0, 4, 0, 3, 3, 7, 4, 1, 5, 6, 6, 2, 1,
                                           5, 4, 7, 7, 6, 5, 3, 2, 6, 6, 7, 3, 4, 5, 1, 1, 0, 4};

qz::FBOColorDescriptor attachment(const char* name, std::uint32_t internalFormat, std::uint32_t format,
                                  std::uint32_t type, std::uint32_t filter) {
  qz::FBOColorDescriptor color(qz::TextureMode(0), false, internalFormat, format, type, filter, filter);
  color.sourceName = name;
  color.lockName = name;
  return color;
}

qz::qzGeometry* boxGeometry(const Wm4::Box3<float>& box) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  auto* vertices = new qz::qzVertexBuffer(layout, 8);
  auto* indices = new qz::qzIndexBuffer(36, qz::qzIndexBuffer::IBT_32);
  std::memcpy(indices->getData(), kBoxIndices, sizeof kBoxIndices);
  // The corner order of Wm4::Box3: x flips fastest (- + + -), then y, then z.
  const float signs[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                             {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  for (int k = 0; k < 8; ++k) {
    Wm4::Vector3<float> corner = box.Center;
    // With the centre at 0, the standard axes and extents 1, 2, 3, corner 1 has the signs + - -
    // and lands on (1, -2, -3).
    for (int a = 0; a < 3; ++a) corner += box.Axis[a] * (signs[k][a] * box.Extent[a]);
    vertices->Position3(k) = corner;
  }
  auto* geometry = new qz::qzGeometry(vertices, indices);
  geometry->UpdateMS(true, -2);
  return geometry;
}

} // namespace

ofVisiblersRenderingPass::ofVisiblersRenderingPass(const std::string& name)
    : qz::qzOpenGLPass(name), mFrameBuffer(new qz::FrameBufferObject(false)) {
  // The pass holds this reference for its whole life; the destructor gives it back.
  mFrameBuffer->IncrementReferences();
  // The size stays 0 by 0 until begin() knows the viewport.
  qz::FBODescriptor descriptor(0, 0, GL_TEXTURE_2D);
  descriptor.editColorDescriptors().push_back(
      attachment("OUT_TEXTURE", GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR));
  descriptor.setDepthDescriptor(
      attachment("DEPTH_COPY", GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST));
  mFrameBuffer->setDescriptor(descriptor);
}

ofVisiblersRenderingPass::~ofVisiblersRenderingPass() { mFrameBuffer->DecrementReferences(); }

// Appends to the list: earlier boxes keep their ids and bits, and each new one starts visible. The
// 33rd box has index 32, which is bit 0 of word 1, so the resize adds a zeroed word for it.
void ofVisiblersRenderingPass::updateVisiblers(const std::vector<Wm4::Box3<float>>& boxes) {
  mVisiblerGeometries.reserve(mVisiblerGeometries.size() + boxes.size());
  for (const Wm4::Box3<float>& box : boxes) {
    mVisiblerGeometries.emplace_back(boxGeometry(box));
    const std::size_t bit = mVisiblerGeometries.size() - 1;
    mVisibleVisiblers.resize(bit / 32 + 1, 0);
    mVisibleVisiblers[bit / 32] |= 1u << (bit % 32);
  }
}

void ofVisiblersRenderingPass::resizeBits(bool set) {
  const std::size_t count = mVisiblerGeometries.size();
  // Rounds up to whole words: 40 visiblers take 2 words, and when set the last one becomes 255 for
  // its 8 used bits. A count of 32 must skip that mask, which would come out as 0 and hide a full
  // word. A count of 0 skips it too, so back() is not called on an empty vector.
  mVisibleVisiblers.assign((count + 31) / 32, set ? ~0u : 0u);
  // Bits past the last visibler stay clear, so the words say exactly which
  // visiblers are shown.
  if (set && count % 32) mVisibleVisiblers.back() = (1u << (count % 32)) - 1;
}

// Starts with nothing visible, so visiblers absent from the list are hidden. An id may occur
// several times, and ids without a geometry are ignored.
void ofVisiblersRenderingPass::updateVisibleSet(const ofLoader::Visibility& visibility) {
  resizeBits(false);
  for (const ofLoader::VisibilityInfo& info : visibility.mInfos)
    if (info.mVisiblerId < mVisiblerGeometries.size())
      mVisibleVisiblers[info.mVisiblerId / 32] |= 1u << (info.mVisiblerId % 32);
}

void ofVisiblersRenderingPass::resetVisibleSet() { resizeBits(true); }

// Visibler 37 is bit 5 of word 1. An id past the last word is not visible.
bool ofVisiblersRenderingPass::isVisible(std::uint32_t visibler) const {
  return visibler / 32 < mVisibleVisiblers.size() && (mVisibleVisiblers[visibler / 32] >> (visibler % 32) & 1u);
}

// Created on first use and then kept. While there is no shader manager the member stays null, so a
// later call tries again.
qz::qzShader* ofVisiblersRenderingPass::getAccumulationShader() {
  if (mAccumulationShader) return mAccumulationShader;
  if (qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager())
    mAccumulationShader = shaders->createShader("ofGBufferVisiblersDebugAccumulateCustom",
                                                "ofGBufferVisiblersDebugAccumulate",
                                                "#define ACCUMULATION_AMOUNT 0.2\n", 0);
  return mAccumulationShader;
}

qz::qzShader* ofVisiblersRenderingPass::getBlendShader() {
  if (mBlendShader) return mBlendShader;
  if (qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager())
    mBlendShader = shaders->get("ofGBufferVisiblersDebugBlend", nullptr);
  return mBlendShader;
}

// Without a current context the framebuffer keeps its former size.
void ofVisiblersRenderingPass::begin(bool) {
  if (mCurrentContext)
    mFrameBuffer->setDescriptorTextureSize(mCurrentContext->getViewportWidth(), mCurrentContext->getViewportHeight());
}

void ofVisiblersRenderingPass::run() {
  qz::qzShader* program = getAccumulationShader();
  // Called for its caching alone; a null result does not stop the pass.
  getBlendShader();
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager();
  // This exit comes before the first change of GL state, so there is nothing to restore on it.
  if (!program || !program->hasProgram() || !renderer || !shaders || !mCurrentContext ||
      !mCurrentContext->getCamera())
    return;

  shaders->use(program);
  shaders->activateCurrent();
  impl::SetCameraUniforms(*program, *mCurrentContext->getCamera());

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Depth writes are off, so that overlapping boxes all blend instead of hiding one another.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Of each box only the faces turned towards the camera remain, so it blends once per pixel
  // rather than twice.
  glEnable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  if (mFrameBuffer->beginCapture(false, 0)) {
    for (std::size_t i = 0; i < mVisiblerGeometries.size(); ++i) {
      if (!isVisible(std::uint32_t(i))) continue;
      qz::qzGeometry& geometry = *mVisiblerGeometries[i];
      renderer->loadGPUData(geometry.getVertexBuffer().get(), true);
      renderer->loadGPUData(geometry.getIndexBuffer().get(), true);
      std::uint32_t counter = 0;
      renderer->drawBasicGeometry(&geometry, mCurrentContext, counter, nullptr, nullptr, nullptr);
    }
  }
  mFrameBuffer->endCapture();
  // Depth writes, blending, culling and winding return to the GL defaults. The depth test, its
  // function and the blend function stay as set above.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  shaders->desactivateCurrent();
}

} // namespace of
