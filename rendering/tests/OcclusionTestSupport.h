#pragma once

// What the occlusion tests share: a renderer, a scene, a camera at the
// origin looking down -Z (60 degrees high, twice as wide, 1 to 100) and the
// frame's depth buffer published as "GBUFFER_DEPTH", as the G-buffer pass
// leaves it.

#include "GBufferDepth.h"
#include "RendererTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzScene.h>

#include <vector>

namespace qztest {

class OcclusionTest : public RendererTest {
protected:
  void SetUp() override {
    RendererTest::SetUp();
    if (HasFatalFailure()) return;
    mScene = new qz::qzScene();
    mCamera.SetFrame({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    mCamera.SetFrustum(60.0f, 2.0f, 1.0f, 100.0f);
    mCamera.updateMatrices();
    mContext.mShaderMgr = &shaders();
    mContext.mTextureManager = mRenderer->getTextureManager();
    mContext.mScene = mScene.get();
    mContext.setCamera(&mCamera);
    setViewport(128, 64);
  }
  void TearDown() override {
    if (mDepth) mDepth->releaseTextures();
    mDepth = nullptr;
    RendererTest::TearDown();
  }
  /// A new depth buffer of that size, locked under "GBUFFER_DEPTH".
  void setViewport(int width, int height) {
    mContext.setViewport(Wm4::Vector2<int>(width, height), true, Wm4::Vector2<int>(0, 0));
    mContext.setContextSize(Wm4::Vector2<int>(width, height));
    if (mDepth) mDepth->releaseTextures();
    mDepth = makeGBufferDepth(width, height);
    ASSERT_TRUE(mDepth);
  }
  /// The whole depth buffer at one window depth.
  void clearDepth(float depth) { clearDepthOf(*mDepth, depth); }
  /// The window depth of a point of the world seen by the camera.
  float windowDepth(const Wm4::Vector3<float>& point) const {
    const Wm4::Vector4<float> clip = Wm4::Vector4<float>(point[0], point[1], point[2], 1.0f) * mCamera.getViewProjection();
    return clip[2] / clip[3] * 0.5f + 0.5f;
  }

  qz::qzPointer<qz::qzScene> mScene;
  qz::qzCamera mCamera;
  qz::qzOpenGLPassRenderingContext mContext;
  qz::qzPointer<qz::FrameBufferObject> mDepth;
};

} // namespace qztest
