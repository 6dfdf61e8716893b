#pragma once

#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <string>

namespace qz {

class qzOpenGLPassRenderingContext;

/// The OpenGL engine behind the engine facade: it brackets each frame with
/// a save and restore of the GL state, refreshes its one rendering context
/// (managers, scene, camera, viewport) before the pass pipeline draws, shows
/// the previous frame's final image (the texture "OUT_TEXTURE" of the
/// texture manager) again without drawing, reads it back for screenshots
/// and applies core settings files to the scene. It draws nothing itself:
/// the pipeline installed on the facade does.
///
/// The constructor creates the process's qzGLRenderer and installs it; the
/// facade deletes it with the engine (while it is still the installed one).
/// GUI thread, with the view's GL context current; nothing is locked.
///
/// Until initializeEngine has run (it loads the GL entry points), frames,
/// paints and screenshots do nothing: one warning line says so, and
/// screenShot and tryToRestorePreviousFrame answer false.
class QZRENDERING_EXPORT qzOpenGLEngine : public qzEngineInterface {
public:
  /// The flag has no effect.
  explicit qzOpenGLEngine(bool unused = false);
  ~qzOpenGLEngine() override;

  bool needOpenGL() const override { return true; }
  void setScene(qzScene* scene) override;
  bool isReady() const override;
  void resizeContext(const Wm4::Vector2<int>& size) override;
  /// "Could not load features" on standard error and false for a file that
  /// does not load or whose root is not a qzCoreSettings.
  bool loadCoreSettings(const std::string& path) override;
  /// Picking is answered by the passes: always false.
  bool getPickedItem(int x, int y, qzCoreGPUPickingListener* listener, bool a, bool b, void* user) const override;
  bool setRenderingMode(std::string name) override;
  void initializeEngine() override;
  /// The final image as RGBA8: the caller's image is reused when it has that
  /// format and size, else replaced (the caller owns it). False, image
  /// untouched, when no final image exists even after one redraw.
  bool screenShot(qzImage*& image) override;
  using qzEngineInterface::screenShot;
  /// Shows the final image again; without one, draws a frame first.
  void privateRestorePreviousFrame() override;
  /// Draws the final image over the viewport; false without one.
  virtual bool tryToRestorePreviousFrame();

  void setShaderXML(const std::string& catalogue, const std::string& shaderFolder);
  void setAndParseShaderXML(const std::string& catalogue, const std::string& shaderFolder);
  void setShadowMapEnable(bool enabled);
  bool isShadowMapEnabled() const { return mShadowMapEnabled; }
  void setLightPassMethod(int method);
  float getGamma() const;
  void setGamma(float gamma);

  // Pipelines are assembled by the plug-in: these do nothing.
  void instanciateDefaultDeferredPipeline(bool, bool) {}
  void instanciateDeferredLightingPipeline(bool, bool) {}
  void instanciateForwardPipeline() {}
  void setSendTextureDataToGPU(bool) {}
  void setZPassUsed(bool) {}

  /// The descriptor under which the last pass locks "OUT_TEXTURE" for a
  /// viewport of that size.
  static TextureDescriptor FinalImageDescriptor(int width, int height);
  /// Level 0 of the texture as RGBA8 into the image (reused or replaced as
  /// screenShot does); false for an empty reference.
  static bool DownloadTextureAsRgba(const TextureReference& texture, qzImage*& image);

  qzOpenGLPassRenderingContext* getGLContext() const { return mContext; }

protected:
  void storeGLAttribs() override;
  void restoreGLAttribs() override;
  void privateUpdateScene() override {}
  bool preDraw() override;
  void privateDraw() override;

private:
  TextureReference findFinalImage() const;
  /// Whether initializeEngine has run; warns once when it has not.
  bool checkInitialised();

  qzOpenGLPassRenderingContext* mContext;
  bool mShadowMapEnabled = true;
  bool mInitialised = false;
  bool mWarnedNotInitialised = false;
  // What restoreGLAttribs pops: the state storeGLAttribs pushed, if it did.
  bool mAttribsPushed = false;
};

} // namespace qz
