#pragma once

#include <qzRendering/qzLightVisibilityPass.h>
#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <Wm4/Matrix4.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qz {

class FrameBufferObject;
class qzBaseGeometry;
class qzCamera;
class qzGenericShadowMap;
class qzHardwareRendererInterface;
class qzIlluminationModelBuilderInterface;
class qzShader;
class qzShaderMgr;

/// The base of the deferred lighting passes: adds, light after light, the
/// contribution of every visible light into the accumulation frame buffer,
/// reading the view-space positions of the converted-positions frame buffer
/// ("DepthMap") and the surface data of the lighting data sources. A light
/// with a far range is drawn only where its volume (cylinder, cone or
/// sphere) holds visible surfaces, marked with a two-sided stencil test
/// against the accumulation frame buffer's depth; one without is drawn over
/// the whole viewport. The light programs come from the shader manager,
/// built from the deferred program of the light's type with the
/// illumination model's code (Phong when none is given).
///
/// Both frame buffers are owned (counted) by the pass and never null; their
/// descriptors are the derived pass's. GL thread only, with a qzGLRenderer
/// installed as the hardware renderer.
class QZRENDERING_EXPORT qzOpenGLPassLightingComposer : public qzOpenGLPass {
public:
  /// The catalogue programs of the deferred lights, by light type (the
  /// programs "directional", "point", "spot" are the forward ones).
  static const char* const kDirectionalProgram;
  static const char* const kPointProgram;
  static const char* const kSpotProgram;

  using tVolumeDraw = void (qzHardwareRendererInterface::*)();
  using tParameterSender = void (qzOpenGLPassLightingComposer::*)(qzOpenGLPassRenderingContext*, qzLight*,
                                                                  FrameBufferObject*, bool);

  explicit qzOpenGLPassLightingComposer(const std::string& name);
  ~qzOpenGLPassLightingComposer() override;
  qzOpenGLPassLightingComposer(const qzOpenGLPassLightingComposer&) = delete;
  qzOpenGLPassLightingComposer& operator=(const qzOpenGLPassLightingComposer&) = delete;

  /// "Send <spots> spots, <omni> omni and <directional> directional lights"
  /// for the lights drawn since the last call; the counts start again at 0.
  std::string getStats() const override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;
  /// Extra uniforms of a light (material tables and the like), sent after
  /// the composer's own; nothing here.
  virtual void uploadCustomParameters(qzLight* light);

  /// Draws every visible light into the accumulation frame buffer (its
  /// stencil cleared, its colour too when asked). An empty list touches
  /// nothing and logs, once per process, "Warning : no lights in frustum".
  void composeLighting(const std::vector<qzVisibleLight>& lights, bool shadows, bool unused,
                       const qzIlluminationModelBuilderInterface* model, bool clearAccumulationColor);

  /// One bounded light: the volume drawn through transform marks the
  /// stencil, the screen rectangle (x0, y0, x1, y1 in normalised device
  /// coordinates) is lit where marked, the volume clears the marks again.
  void renderLight(qzOpenGLPassRenderingContext* context, qzLight* light, int index, qzShaderMgr* shaders,
                   qzShader* lightShader, FrameBufferObject* positions, const Wm4::Matrix4<float>& transform,
                   tVolumeDraw drawVolume, tParameterSender sendParameters, bool unused, const float* rectangle);

  /// The volume transform of a light (row vectors: p S R T View, then
  /// Projection): scale, rotation by angle about axis, translation to
  /// position.
  static void computeMatrix(const Wm4::Matrix4<float>& view, const Wm4::Matrix4<float>& projection,
                            const Wm4::Vector3<float>& position, float angle, const Wm4::Vector3<float>& axis,
                            Wm4::Matrix4<float>& result, const Wm4::Vector3<float>& scale);
  static void computeMatrix(const Wm4::Matrix4<float>& view, const Wm4::Vector3<float>& position, float angle,
                            const Wm4::Vector3<float>& axis, Wm4::Matrix4<float>& result,
                            const Wm4::Vector3<float>& scale);
  /// The view translated to position with a fixed upper-left block, scaled;
  /// angle and axis are not read.
  static void computeBillboardMatrix(const Wm4::Matrix4<float>& view, const Wm4::Vector3<float>& position,
                                     float angle, const Wm4::Vector3<float>& axis, Wm4::Matrix4<float>& result,
                                     const Wm4::Vector3<float>& scale);
  /// The rotation that takes the volume's z axis to direction: angle
  /// -acos(D . Z) (D . Z clamped to [-1, 1]) about D x Z normalised, the x
  /// axis when D is -Z; angle 0 when D is Z.
  static void VolumeRotation(const Wm4::Vector3<float>& direction, float& angle, Wm4::Vector3<float>& axis);
  void renderLightVolume(qzOpenGLPassRenderingContext* context, qzBaseGeometry* geometry);

  /// With true, the lights drawn over the whole viewport (and the ambient
  /// term of the derived BRDF pass) shade only the pixels where something
  /// was drawn: where the accumulation frame buffer's depth lies before the
  /// far plane. Elsewhere the accumulation keeps its cleared colour. For a
  /// composition that puts its background wherever the depth is 1 and
  /// never shows the lit image there; the rasteriser then skips those
  /// pixels instead of lighting them. Off until set.
  void setDrawnPixelsOnly(bool only) { mDrawnPixelsOnly = only; }
  bool isDrawnPixelsOnly() const { return mDrawnPixelsOnly; }

  FrameBufferObject* getAccumLightingFBO() const { return mAccumulation; }
  FrameBufferObject* getConvertedPositionsFBO() const { return mConvertedPositions; }

protected:
  void begin(bool flag) override;
  void end(bool flag, bool wait, bool check) override;

  virtual void SendMapsToShader(qzOpenGLPassRenderingContext* context, qzLight* light, FrameBufferObject* positions);
  void SendDirectionalLightToShader(qzOpenGLPassRenderingContext* context, qzLight* light,
                                    FrameBufferObject* positions, bool skipMaps);
  void SendPointLightToShader(qzOpenGLPassRenderingContext* context, qzLight* light, FrameBufferObject* positions,
                              bool skipMaps);
  /// Maps, then position and direction as for a directional light, the
  /// attenuation data as for an omni light, colour, intensity,
  /// "SpotCosCutoff" = cos(angle) and "SpotExponentInv" = 1.
  void SendSpotLightToShader(qzOpenGLPassRenderingContext* context, qzLight* light, FrameBufferObject* positions,
                             bool skipMaps);
  void SendLightColorToShader(qzOpenGLPassRenderingContext* context, qzLight* light);
  /// "rviewport" and the members of the light structure uniform `name`
  /// ("uLight", or an element of an array of them) in view space: position,
  /// direction (not for an omni light), the attenuation data with fall-off
  /// and hot spot in radians for omni and spot lights, colour, intensity
  /// and, for a spot light, "SpotCosCutoff" = cos(angle) and
  /// "SpotExponentInv" = 1. Nothing without a current shader or camera.
  void sendLightUniforms(qzOpenGLPassRenderingContext* context, const qzLight& light, const std::string& name);
  /// Whether composeLighting draws the entry: visible, with an intensity,
  /// of a directional, point or spot type.
  static bool IsComposed(const qzVisibleLight& entry);
  /// Whether such a light is drawn over the whole viewport (no far range,
  /// or no camera to place its volume) rather than inside its volume.
  static bool IsDrawnOverTheView(const qzLight& light, const qzCamera* camera);
  /// Counts the light in the statistics as drawn.
  void countComposed(const qzLight& light);
  void ClearLightMaps(qzLight* light, bool skip);
  void SetSamplerShadowMap(qzOpenGLPassRenderingContext* context, int unit, const std::string& sampler,
                           qzGenericShadowMap* map);

  /// The catalogue programs this composer draws the lights with, by type;
  /// the deferred ones above until set.
  void setLightPrograms(const std::string& directional, const std::string& point, const std::string& spot);

  /// Draws `quad` (a full-screen or sub-screen quad) on the drawn pixels
  /// only when isDrawnPixelsOnly(): the quad is put on the far plane and
  /// passes where the bound depth is nearer, writing no depth. The depth
  /// test, its function, range and writes are as before afterwards.
  void drawOnDrawnPixels(const std::function<void()>& quad);

  qzLightingDataHelper& editLightingData() { return mLightingData; }
  const qzLightingDataHelper& getLightingData() const { return mLightingData; }
  bool isPrepared() const { return mPrepared; }
  void setPrepared(bool prepared) { mPrepared = prepared; }

  /// The state every composition leaves: no current shader, culling, depth
  /// test and writes on, blending off.
  static void restoreState(qzShaderMgr& shaders);

private:
  void renderFullScreenLight(qzOpenGLPassRenderingContext* context, qzLight* light, qzShader* lightShader);
  /// The screen rectangle of an omni volume's bounding cube.
  static void omniRectangle(const qzCamera& camera, const Wm4::Matrix4<float>& modelView, float rectangle[4]);

  mutable std::int32_t mSpotCount = 0;
  mutable std::int32_t mOmniCount = 0;
  mutable std::int32_t mDirectionalCount = 0;
  qzShader* mStencilShader = nullptr;
  FrameBufferObject* mAccumulation;
  FrameBufferObject* mConvertedPositions;
  bool mPrepared = false;
  bool mDrawnPixelsOnly = false;
  qzIlluminationModelBuilderInterface* mDefaultModel;
  qzLightingDataHelper mLightingData;
  std::string mDirectionalProgram = kDirectionalProgram;
  std::string mPointProgram = kPointProgram;
  std::string mSpotProgram = kSpotProgram;
};

} // namespace qz
