#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>
#include <Wm4/Vector3.h>

#include <functional>
#include <string>

namespace kal {
class qzDMIApplication;
}
namespace qz {
class FrameBufferObject;
class qzShader;
class qzTexture;
} // namespace qz

namespace kv {

/// Composes the final image ("OUT_TEXTURE") of a hardware pipeline: the lit
/// opaque image where opaque geometry is, the background elsewhere (a
/// uniform colour, transparent, or the procedural ground and sky), and the
/// ghost geometry as a grey veil wherever it lies in front.
///
/// Program by the background settings: procedural "kvBlend" when the
/// uniform background is off; "kvBlendUniformBackground" when it is on and
/// the background alpha is above 0.5; "kvBlendTransparentBackground" with an
/// alpha of 0.5 or less.
///
/// With a ghost test that answers false for the frame, the ghost layer
/// cannot show (the ghost depth is the opaque depth): the pass then tests
/// against the opaque depth ("DEPTH_COPY", attached read-only) instead of
/// reading it, and draws each layer on its own pixels: "kvBlendOpaqueLayer"
/// where geometry is, "kvBlendBackgroundLayer" on the rest for the
/// procedural background, a clear to the colour for the others. The
/// picture is the same as the one-draw composition's.
///
/// The application is not owned and outlives the pass; the frame buffer
/// and the ground texture are counted by the pass. GL thread only (the
/// setters too: the renderer settings call them between frames).
class LUMERISPLUGIN_EXPORT BlendPass : public qz::qzOpenGLPass {
public:
  static constexpr float kLerpFactor = 0.5f;

  BlendPass(const std::string& name, kal::qzDMIApplication* application);
  ~BlendPass() override;
  BlendPass(const BlendPass&) = delete;
  BlendPass& operator=(const BlendPass&) = delete;

  kal::qzDMIApplication* getApplication() const { return mApplication; }
  /// The image drawn on the ground plane, read through the I/O manager's
  /// image drivers; an image that cannot be read gives a 1 x 1 mid-grey
  /// ground. Filtered linearly, repeated on every axis.
  void setGroundTexture(const std::string& path);
  const qz::qzTexture* getGroundTexture() const { return mGroundTexture; }

  void setBackgroundColor(const Wm4::ColorRGBA& color) { mBackgroundColor = color; }
  const Wm4::ColorRGBA& getBackgroundColor() const { return mBackgroundColor; }
  void setUniformBackground(bool uniform) { mUniformBackground = uniform; }
  bool isUniformBackground() const { return mUniformBackground; }

  /// The ground plane under a model: the unit up axis n (zero when the axis
  /// has no finite direction), the plane n . x = n . c - r touching the
  /// bottom of the bounding sphere (radius 0 counts as 1), the texture
  /// scale 1 / r and the point light at c + 3 r n.
  struct GroundPlane {
    Wm4::Vector3<float> normal;
    float constant = 0.0f;
    float normalization = 1.0f;
    Wm4::Vector3<float> lightPosition;
  };
  static GroundPlane ComputeGroundPlane(const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& center,
                                        float radius);

  /// Whether any ghost geometry may be drawn this frame; asked on each
  /// frame, GL thread. Empty (the default): always.
  void setGhostTest(std::function<bool()> hasGhosts) { mHasGhosts = std::move(hasGhosts); }
  /// Whether the last frame drew the layers apart (no ghost).
  bool drewLayersApart() const { return mLayersApart; }

  /// The program name the current background settings draw with.
  const char* getProgramName() const;
  /// The ground plane of the last frame: unit normal (zero when the
  /// reference axis has no direction) and constant n . c - r.
  const Wm4::Vector3<float>& getPlaneNormal() const { return mPlaneNormal; }
  float getPlaneConstant() const { return mPlaneConstant; }
  /// Its colour attachment is "OUT_TEXTURE".
  qz::FrameBufferObject* getFrameBuffer() const { return mFrameBuffer; }

  void run() override;

protected:
  void begin(bool flag) override;

private:
  /// The program of the settings, looked up once per kind.
  qz::qzShader* program();
  /// Looked up once.
  qz::qzShader* layerProgram(qz::qzShader*& slot, const char* name);

  kal::qzDMIApplication* mApplication = nullptr;
  qz::qzShader* mUniformProgram = nullptr;
  qz::qzShader* mTransparentProgram = nullptr;
  qz::qzShader* mProceduralProgram = nullptr;
  qz::qzShader* mOpaqueLayerProgram = nullptr;
  qz::qzShader* mBackgroundLayerProgram = nullptr;
  std::function<bool()> mHasGhosts;
  float mPlaneConstant = 0.0f;
  float mTiling = 2.0f;
  Wm4::Vector3<float> mPlaneNormal{0.0f, 0.0f, 0.0f};
  qz::FrameBufferObject* mFrameBuffer;
  qz::qzTexture* mGroundTexture = nullptr;
  Wm4::ColorRGB mColorIn{0.82f, 0.8f, 0.8f};
  Wm4::ColorRGB mColorOut{1.0f, 0.98f, 0.98f};
  Wm4::ColorRGBA mBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool mUniformBackground = false;
  bool mLayersApart = false;
};

} // namespace kv
