#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSceneGraph/qzPointer.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Vector2.h>

namespace qz {

class qzCamera;
class qzCubeTexture;
class qzScene;
class qzShaderMgr;
class TextureManager;

/// The per-frame state every OpenGL pass reads: managers, scene, camera,
/// viewport, colours and switches. The OpenGL engine owns the one context and
/// refreshes it before each frame; passes keep a pointer to it for the frame
/// only. Copies share the cube texture (counted). GL thread only.
class QZRENDERING_EXPORT qzOpenGLPassRenderingContext : public qzGenericRenderingContext {
public:
  qzOpenGLPassRenderingContext();
  qzOpenGLPassRenderingContext(const qzOpenGLPassRenderingContext& other);
  qzOpenGLPassRenderingContext& operator=(const qzOpenGLPassRenderingContext& other);
  ~qzOpenGLPassRenderingContext() override;

  /// Stores the viewport and its inverse size, then sets the GL viewport
  /// (whatever the linked flag) when a hardware renderer is installed.
  void setViewport(const Wm4::Vector2<int>& size, bool linkedToRenderer, const Wm4::Vector2<int>& origin);
  void setContextSize(const Wm4::Vector2<int>& size) { mContextSize = size; }
  void setCamera(qzCamera* camera) { mCamera = camera; }

  qzCamera* getCamera() const { return mCamera; }
  const Wm4::ColorRGBA& getClearColor() const { return mClearColor; }
  const Wm4::Vector2<int>& getViewportOrigin() const { return mViewportOrigin; }
  const Wm4::Vector2<int>& getViewportSize() const { return mViewportSize; }
  int getViewportWidth() const { return mViewportSize[0]; }
  int getViewportHeight() const { return mViewportSize[1]; }
  const Wm4::Vector2<int>& getContextSize() const { return mContextSize; }
  int getContextWidth() const { return mContextSize[0]; }
  int getContextHeight() const { return mContextSize[1]; }
  const Wm4::Vector2<float>& getViewportSizeInverse() const { return mViewportSizeInverse; }
  bool isViewportLinkedToRenderer() const { return mViewportLinkedToRenderer; }

  // Set by the engine before each frame.
  qzShaderMgr* mShaderMgr = nullptr;
  qzScene* mScene = nullptr;
  TextureManager* mTextureManager = nullptr;
  qzPointer<qzCubeTexture> mCubeTexture;
  float mGamma = 1.0f;
  Wm4::ColorRGB mAmbientColor;
  Wm4::ColorRGBA mClearColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool mWireframe = false;
  bool mBackFaceCulling = true;

private:
  qzCamera* mCamera = nullptr;
  Wm4::Vector2<int> mViewportOrigin{0, 0};
  Wm4::Vector2<int> mViewportSize{800, 600};
  Wm4::Vector2<int> mContextSize{800, 600};
  Wm4::Vector2<float> mViewportSizeInverse{1.0f / 800.0f, 1.0f / 600.0f};
  bool mViewportLinkedToRenderer = false;
};

} // namespace qz
