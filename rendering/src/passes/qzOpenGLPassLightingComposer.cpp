// Deferred light accumulation. Bounded lights use the two-sided stencil
// test of light volumes ("depth fail" marking): back faces behind the
// surface increment, front faces behind it decrement, so exactly the
// surfaces inside the volume keep a mark, whether or not the camera is
// inside; a quad over the volume's screen rectangle then lights the marked
// pixels and the volume is drawn once more to clear the marks.

#include <qzRendering/qzOpenGLPassLightingComposer.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzPhongIlluminationModel.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include <qzSystem/qzLogObject.h>

#include <Wm4/Math.h>
#include <Wm4/Quaternion.h>
#include <Wm4/Vector4.h>

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>

namespace qz {

// These names go into the shader manager's light-type table, so they must differ from the forward
// programs' names there.
const char* const qzOpenGLPassLightingComposer::kDirectionalProgram = "deferredDirectional";
const char* const qzOpenGLPassLightingComposer::kPointProgram = "deferredPoint";
const char* const qzOpenGLPassLightingComposer::kSpotProgram = "deferredSpot";

namespace {

constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;

// A stored 0 means that the light has no far limit. IsDrawnOverTheView uses this to choose between
// a bounded volume and a quad.
bool farOn(const qzLight& light) { return !(light.getFarOn() == 0.0f); }

// Points are row vectors throughout, so matrices combine from left to right as model * view *
// projection, and a translation sits in row 3.
Wm4::Vector4<float> rowTimes(const Wm4::Vector4<float>& p, const Wm4::Matrix4<float>& m) { return p * m; }

Wm4::Vector3<float> viewPoint(const qzCamera& camera, const Wm4::Vector3<float>& p) {
  // The w of 1 lets the view's translation act on the point. viewDirection uses 0, which leaves
  // only the rotation.
  const Wm4::Vector4<float> v = rowTimes(Wm4::Vector4<float>(p[0], p[1], p[2], 1.0f), camera.getView());
  return {v[0], v[1], v[2]};
}

// The direction in view space, normalised over all four components (w = 0).
Wm4::Vector3<float> viewDirection(const qzCamera& camera, const Wm4::Vector3<float>& d) {
  Wm4::Vector4<float> v = rowTimes(Wm4::Vector4<float>(d[0], d[1], d[2], 0.0f), camera.getView());
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
  // A direction too short to normalise becomes the zero vector instead of being divided by a
  // length near 0.
  if (length > Wm4::Math<float>::ZERO_TOLERANCE)
    v = v * (1.0f / length);
  else
    v = Wm4::Vector4<float>(0.0f, 0.0f, 0.0f, 0.0f);
  return {v[0], v[1], v[2]};
}

// Gives null for a missing context or manager as well as for no current program, so callers need a
// single test.
const qzShader* current(qzOpenGLPassRenderingContext* context) {
  return context && context->mShaderMgr ? context->mShaderMgr->getCurrent() : nullptr;
}

// The composer's deferred programs stand in the light-type table of the
// manager while it draws: the forward programs keep the names
// "directional", "point" and "spot". A change drops the light shaders built
// from the others.
void useDeferredPrograms(qzShaderMgr& shaders, const std::string& directional, const std::string& point,
                         const std::string& spot) {
  // The table refers to the caller's strings without copying them, which is enough because it
  // lives only for this call.
  const std::pair<std::int32_t, const std::string&> table[] = {
      {qzLight::LT_DIRECTIONAL, directional}, {qzLight::LT_POINT, point}, {qzLight::LT_SPOT, spot}};
  bool changed = false;
  for (const auto& [type, name] : table) {
    const auto at = shaders.getLightShaderNames().find(type);
    if (at != shaders.getLightShaderNames().end() && at->second == name) continue;
    shaders.setLightShaderFromType(type, name);
    changed = true;
  }
  // composeLighting calls this every time it has lights to compose. Clearing only after a real
  // change keeps the shaders already built for the lights from being dropped on each call.
  if (changed) shaders.clearLightBasedShaders();
}

// Shared by all composers of the process, so the warning about an empty light list is logged once,
// not once per frame.
std::atomic<bool> sNoLightWarned{false};

} // namespace

qzOpenGLPassLightingComposer::qzOpenGLPassLightingComposer(const std::string& name)
    : qzOpenGLPass(name), mAccumulation(new FrameBufferObject(false)),
      mConvertedPositions(new FrameBufferObject(false)), mDefaultModel(new qzPhongIlluminationModel()),
      mLightingData(false) {
  // The buffers are reference counted: the composer takes one reference to each here and gives it
  // back in the destructor, so it must not delete them directly. The default model is plainly
  // owned and is deleted.
  mAccumulation->IncrementReferences();
  mConvertedPositions->IncrementReferences();
}

qzOpenGLPassLightingComposer::~qzOpenGLPassLightingComposer() {
  mAccumulation->DecrementReferences();
  mConvertedPositions->DecrementReferences();
  delete mDefaultModel;
}

// Reading the statistics also resets them, even though the method is const. Two calls in a row
// with no lights composed between them give the real counts first and then zeros.
std::string qzOpenGLPassLightingComposer::getStats() const {
  std::string text = "Send " + std::to_string(mSpotCount) + " spots, " + std::to_string(mOmniCount) + " omni and " +
                     std::to_string(mDirectionalCount) + " directional lights";
  mSpotCount = mOmniCount = mDirectionalCount = 0;
  return text;
}

// Only the names are stored. The next composeLighting that gets past its early returns writes them
// into the manager's table through useDeferredPrograms.
void qzOpenGLPassLightingComposer::setLightPrograms(const std::string& directional, const std::string& point,
                                                   const std::string& spot) {
  mDirectionalProgram = directional;
  mPointProgram = point;
  mSpotProgram = spot;
}

void qzOpenGLPassLightingComposer::begin(bool) {}
void qzOpenGLPassLightingComposer::end(bool flag, bool wait, bool check) { qzOpenGLPass::end(flag, wait, check); }
void qzOpenGLPassLightingComposer::inOutVariableResolution(qzGenericPassPipelineCompileContext*) {}
// Empty here. renderLight and renderFullScreenLight call it once the light's program is active and
// its standard uniforms are sent, just before the quad is drawn.
void qzOpenGLPassLightingComposer::uploadCustomParameters(qzLight*) {}

// Finds the turn that takes the volume's +Z axis onto the light's direction. For (1, 0, 0) the
// cosine is 0, the angle is -90 degrees and the axis is X cross Z = (0, -1, 0); turning by -90
// degrees about -Y carries +Z to +X.
void qzOpenGLPassLightingComposer::VolumeRotation(const Wm4::Vector3<float>& direction, float& angle,
                                                  Wm4::Vector3<float>& axis) {
  // The light's direction is kept as it was set, of any length, while the
  // programs see it normalised: the volume must turn by the angle between
  // the axes. Rounding can put the dot product of unit vectors just outside
  // [-1, 1], where acos is NaN and the volume would vanish.
  Wm4::Vector3<float> unit = direction;
  unit.Normalize();
  const float cosine = std::clamp(unit.Dot(Wm4::Vector3<float>::UNIT_Z), -1.0f, 1.0f);
  angle = -std::acos(cosine);
  // For a direction of -Z the cross product is zero and gives no axis, but any axis perpendicular
  // to Z will do for a half turn. For +Z the cross product is zero too, yet the angle is then 0
  // and computeMatrix does not use the axis.
  if (cosine == -1.0f)
    axis = Wm4::Vector3<float>::UNIT_X;
  else {
    axis = unit.Cross(Wm4::Vector3<float>::UNIT_Z);
    axis.Normalize();
  }
}

void qzOpenGLPassLightingComposer::computeMatrix(const Wm4::Matrix4<float>& view, const Wm4::Vector3<float>& position,
                                                 float angle, const Wm4::Vector3<float>& axis,
                                                 Wm4::Matrix4<float>& result, const Wm4::Vector3<float>& scale) {
  // The argument false makes an identity matrix, where true would make a zero one. With an angle
  // of 0 the identity stays as the rotation part.
  Wm4::Matrix4<float> model(false);
  if (angle != 0.0f) {
    Wm4::Matrix3<float> rotation;
    Wm4::Quaternion<float>(axis, angle).ToRotationMatrix(rotation);
    // The quaternion's matrix turns columns; rows turn by its transpose.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) model[r][c] = rotation[c][r];
  }
  // Scaling row r stretches the volume along its own axis r before it is turned. With a scale of
  // (2, 2, 10), the local point (0, 0, 1) lands 10 units from the light's position along its
  // direction, whatever that direction is.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) model[r][c] *= scale[r];
  model[3][0] = position[0];
  model[3][1] = position[1];
  model[3][2] = position[2];
  result = model * view;
}

void qzOpenGLPassLightingComposer::computeMatrix(const Wm4::Matrix4<float>& view,
                                                 const Wm4::Matrix4<float>& projection,
                                                 const Wm4::Vector3<float>& position, float angle,
                                                 const Wm4::Vector3<float>& axis, Wm4::Matrix4<float>& result,
                                                 const Wm4::Vector3<float>& scale) {
  // The overload without a projection does the placing; the result then goes straight to clip
  // space, as the stencil program's TransMatrix needs.
  computeMatrix(view, position, angle, axis, result, scale);
  result = result * projection;
}

void qzOpenGLPassLightingComposer::computeBillboardMatrix(const Wm4::Matrix4<float>& view,
                                                          const Wm4::Vector3<float>& position, float,
                                                          const Wm4::Vector3<float>&, Wm4::Matrix4<float>& result,
                                                          const Wm4::Vector3<float>& scale) {
  Wm4::Matrix4<float> translation(false);
  translation[3][0] = position[0];
  translation[3][1] = position[1];
  translation[3][2] = position[2];
  result = translation * view;
  // Only the position goes through the camera's view. The rotation part is overwritten with a
  // fixed turn, so the shape keeps the same attitude to the viewer however the camera is turned:
  // local X runs along view Y, local Y along view Z and local Z along negative view X.
  const float block[3][3] = {{0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) result[r][c] = block[r][c];
  // Scaling comes after the block is written, since the block would otherwise overwrite it. Row 3,
  // the position, is left out so that the scale does not move the shape.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) result[r][c] *= scale[r];
}

// Bounds the light on screen by projecting the eight corners of the cube from -1 to 1 that
// encloses the unit sphere; modelView already holds the radius and position. The result is {x0,
// y0, x1, y1} in normalised device coordinates.
void qzOpenGLPassLightingComposer::omniRectangle(const qzCamera& camera, const Wm4::Matrix4<float>& modelView,
                                                 float rectangle[4]) {
  float x0 = std::numeric_limits<float>::max(), y0 = x0;
  float x1 = -x0, y1 = -x0;
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of the counter choose the signs of x, y and z. Corner 5 is binary 101 and
    // gives (1, -1, 1).
    const Wm4::Vector4<float> unit(corner & 1 ? 1.0f : -1.0f, corner & 2 ? 1.0f : -1.0f, corner & 4 ? 1.0f : -1.0f,
                                   1.0f);
    Wm4::Vector4<float> view = rowTimes(unit, modelView);
    // Corners behind the near plane are brought onto it so that the
    // projection stays on the camera's side (view depth grows forward).
    view[2] = std::max(view[2], camera.GetDMin());
    const Wm4::Vector4<float> clip = rowTimes(view, camera.getProjection());
    float x, y;
    if (clip[3] == 0.0f)
      x = y = std::numeric_limits<float>::max();
    else {
      x = clip[0] / clip[3];
      y = clip[1] / clip[3];
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  // Clamping keeps the quad within the screen: corners spanning -1.7 to 0.4 in x give -1 to 0.4.
  rectangle[0] = std::clamp(x0, -1.0f, 1.0f);
  rectangle[1] = std::clamp(y0, -1.0f, 1.0f);
  rectangle[2] = std::clamp(x1, -1.0f, 1.0f);
  rectangle[3] = std::clamp(y1, -1.0f, 1.0f);
}

bool qzOpenGLPassLightingComposer::IsComposed(const qzVisibleLight& entry) {
  const qzLight* light = entry.mLight;
  // A light of intensity 0 would add nothing to the sum, so it is dropped before a shader is
  // fetched or a volume is drawn.
  if (!entry.mVisible || !light || light->getIntensity() == 0.0f) return false;
  const std::int32_t type = light->getType();
  return type == qzLight::LT_DIRECTIONAL || type == qzLight::LT_POINT || type == qzLight::LT_SPOT;
}

// A missing camera also leads to the quad. composeLighting relies on this, since its volume
// branches use the camera without testing it.
bool qzOpenGLPassLightingComposer::IsDrawnOverTheView(const qzLight& light, const qzCamera* camera) {
  return !farOn(light) || !camera;
}

void qzOpenGLPassLightingComposer::countComposed(const qzLight& light) {
  const std::int32_t type = light.getType();
  // Anything that is neither directional nor point counts as a spot, which holds because
  // composeLighting has already filtered the types with IsComposed.
  ++(type == qzLight::LT_DIRECTIONAL ? mDirectionalCount : type == qzLight::LT_POINT ? mOmniCount : mSpotCount);
}

void qzOpenGLPassLightingComposer::composeLighting(const std::vector<qzVisibleLight>& lights, bool shadows, bool,
                                                   const qzIlluminationModelBuilderInterface* model,
                                                   bool clearAccumulationColor) {
  if (lights.empty()) {
    if (!sNoLightWarned.exchange(true)) qzLogObject(DEBUG, "", qzLog::editPtr()) << "Warning : no lights in frustum";
    return;
  }
  qzOpenGLPassRenderingContext* context = mCurrentContext;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!context || !context->mShaderMgr || !renderer) return;
  qzShaderMgr* shaders = context->mShaderMgr;
  useDeferredPrograms(*shaders, mDirectionalProgram, mPointProgram, mSpotProgram);
  const qzCamera* camera = context->getCamera();

  // The volumes mark the stencil where their faces fail the depth test, so
  // the test must be on whatever the previous pass left.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // The volumes are only a test against the scene's depth. If they wrote their own, later lights
  // would be compared with volumes instead of surfaces.
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // Colour is summed and the target's alpha is kept: a pixel at 0.2 that receives 0.3 ends at 0.5
  // with its alpha unchanged.
  glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
  // The marking needs the back faces to count up and the front faces to count down in one draw, so
  // neither side may be culled.
  glDisable(GL_CULL_FACE);
  // Must be set before the bind below, which clears the stencil. The marking counts up from 0.
  glClearStencil(0);
  // An accumulation buffer that cannot be bound (not described yet, or
  // incomplete) draws nothing: the lights would land on whatever target is
  // bound, and the unbinding would restore a viewport never saved.
  const bool bound =
      mAccumulation->bindFBO(true, GL_STENCIL_BUFFER_BIT | (clearAccumulationColor ? GL_COLOR_BUFFER_BIT : 0));
  if (!bound) {
    restoreState(*shaders);
    return;
  }

  const qzIlluminationModelBuilderInterface* used = model ? model : mDefaultModel;
  static const float kWholeScreen[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  for (std::size_t index = 0; index < lights.size(); ++index) {
    const qzVisibleLight& entry = lights[index];
    if (!IsComposed(entry)) continue;
    qzLight* light = entry.mLight;
    const qzLight::LightType type = light->getType();
    // The shader is fetched together with mLightingData, which SendMapsToShader and ClearLightMaps
    // use later for the same light. Each light is therefore finished before the next shader is
    // fetched. A null shader is handled in both drawing paths.
    qzShader* lightShader = shaders->getLightBasedShader(light, shadows, used, &mLightingData);
    countComposed(*light);
    if (IsDrawnOverTheView(*light, camera)) {
      renderFullScreenLight(context, light, lightShader);
      continue;
    }
    const int number = int(index);
    if (type == qzLight::LT_DIRECTIONAL) {
      float angle;
      Wm4::Vector3<float> axis;
      VolumeRotation(light->getDVector(), angle, axis);
      Wm4::Matrix4<float> transform;
      computeMatrix(camera->getView(), camera->getProjection(), light->getPosition(), angle, axis, transform,
                    {light->getFalloff(), light->getFalloff(), light->getFarAttenuationEnd()});
      renderLight(context, light, number, shaders, lightShader, mConvertedPositions, transform,
                  &qzHardwareRendererInterface::renderCylinder,
                  &qzOpenGLPassLightingComposer::SendDirectionalLightToShader, false, kWholeScreen);
    } else if (type == qzLight::LT_POINT) {
      // The 5 percent margin keeps surfaces near the end of the attenuation inside the drawn
      // volume. A far end of 10 gives a radius of 10.5.
      const float radius = light->getFarAttenuationEnd() * 1.05f;
      Wm4::Matrix4<float> modelView;
      computeMatrix(camera->getView(), light->getPosition(), 0.0f, Wm4::Vector3<float>::UNIT_Z, modelView,
                    {radius, radius, radius});
      float rectangle[4];
      omniRectangle(*camera, modelView, rectangle);
      // The same modelView serves the screen rectangle and the drawn sphere, so the quad and the
      // marks describe one volume.
      renderLight(context, light, number, shaders, lightShader, mConvertedPositions,
                  modelView * camera->getProjection(), &qzHardwareRendererInterface::renderSphere,
                  &qzOpenGLPassLightingComposer::SendPointLightToShader, false, rectangle);
    } else {
      const float range = light->getFarAttenuationEnd() * 1.01f;
      // The angle is in radians and is measured from the axis to the side of the cone. A far end
      // of 100 and an angle of pi/4 give a range of 101 and a base radius of about 102.
      const float radius = std::tan(light->getAngle()) * range * 1.01f;
      Wm4::Matrix4<float> transform;
      tVolumeDraw volume = &qzHardwareRendererInterface::renderSphere;
      // Near a right angle the tangent grows without bound. At 1.5 radians and a far end of 100
      // the radius is about 1438, so with a camera far distance of 1000 the light is marked by a
      // sphere of its range instead. The sphere needs no rotation.
      if (camera->GetDMax() > radius) {
        float angle;
        Wm4::Vector3<float> axis;
        VolumeRotation(light->getDVector(), angle, axis);
        computeMatrix(camera->getView(), camera->getProjection(), light->getPosition(), angle, axis, transform,
                      {radius, radius, range});
        volume = &qzHardwareRendererInterface::renderCone;
      } else {
        computeMatrix(camera->getView(), camera->getProjection(), light->getPosition(), 0.0f,
                      Wm4::Vector3<float>::UNIT_Z, transform, {range, range, range});
      }
      renderLight(context, light, number, shaders, lightShader, mConvertedPositions, transform, volume,
                  &qzOpenGLPassLightingComposer::SendSpotLightToShader, false, kWholeScreen);
    }
  }

  mAccumulation->unbindFBO();
  restoreState(*shaders);
}

// Sets fixed values, not ones saved on entry: culling, depth writes and the depth test on,
// blending off. It also serves the path where the accumulation buffer could not be bound.
void qzOpenGLPassLightingComposer::restoreState(qzShaderMgr& shaders) {
  shaders.desactivateCurrent();
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

void qzOpenGLPassLightingComposer::renderFullScreenLight(qzOpenGLPassRenderingContext* context, qzLight* light,
                                                         qzShader* lightShader) {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  qzShaderMgr* shaders = context->mShaderMgr;
  // Only the switch is set here; the additive blend function comes from composeLighting. The depth
  // test goes off so that the quad covers the view whatever the depth buffer holds.
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  if (lightShader && shaders->use(lightShader)) {
    shaders->activateCurrent();
    switch (light->getType()) {
    case qzLight::LT_DIRECTIONAL:
      SendDirectionalLightToShader(context, light, mConvertedPositions, false);
      break;
    case qzLight::LT_POINT:
      SendPointLightToShader(context, light, mConvertedPositions, false);
      break;
    default:
      SendSpotLightToShader(context, light, mConvertedPositions, false);
      break;
    }
    uploadCustomParameters(light);
    drawOnDrawnPixels([&] {
      if (light->getType() == qzLight::LT_POINT)
        renderer->drawSubScreenQuad(context, context->getViewportSize(), context->getViewportOrigin(),
                                    context->getContextSize());
      else
        renderer->drawFullScreenQuad(context);
    });
    // The maps must stay bound until the quad is drawn, so they are released only after it.
    ClearLightMaps(light, false);
  }
  // Put back even when the program could not be used, because the next light may be a volume whose
  // marking depends on the depth test.
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
}

void qzOpenGLPassLightingComposer::drawOnDrawnPixels(const std::function<void()>& quad) {
  if (mDrawnPixelsOnly)
    qzGLRenderer::DrawOnDrawnPixels(quad);
  else
    quad();
}

void qzOpenGLPassLightingComposer::renderLight(qzOpenGLPassRenderingContext* context, qzLight* light, int,
                                               qzShaderMgr* shaders, qzShader* lightShader,
                                               FrameBufferObject* positions, const Wm4::Matrix4<float>& transform,
                                               tVolumeDraw drawVolume, tParameterSender sendParameters, bool,
                                               const float* rectangle) {
  // Fetched on first use and then kept. A failed fetch leaves it null and is tried again for the
  // next light; until it succeeds, volume lights return here before any GL state is changed.
  if (!mStencilShader) mStencilShader = shaders->get("Stencil");
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!mStencilShader || !lightShader || !renderer) return;
  // Run twice with the same transform, first to mark and then to clear, so both draws cover the
  // same pixels. If the stencil program cannot be used, nothing is marked and the quad's test for
  // 1 lights no pixel.
  const auto markVolume = [&] {
    if (!shaders->use(mStencilShader)) return;
    shaders->activateCurrent();
    shaders->getCurrent()->setUniformNameMatrix4f("TransMatrix", static_cast<const float*>(transform));
    (renderer->*drawVolume)();
  };

  glDisable(GL_BLEND);
  glEnable(GL_STENCIL_TEST);
  // The volume must leave its trace in the stencil alone, so colour writes are off while it is
  // drawn.
  renderer->setGlColorMask(0, 0, 0, 0);
  // For a surface inside the volume only the back face fails the depth test, giving 1. In front of
  // the volume both faces fail, giving 1 - 1 = 0; behind it neither fails, giving 0. Wrapping
  // matters when the front face is drawn first: in an 8-bit stencil 0 goes to 255 and back to 0,
  // while clamping would hold it at 0 and end at 1.
  glStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
  glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_DECR_WRAP, GL_KEEP);
  glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
  markVolume();

  renderer->setGlColorMask(1, 1, 1, 1);
  glStencilFunc(GL_EQUAL, 1, 0xFFFFFFFFu);
  // The quad reads the marks without changing them; they are removed by the second volume draw.
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glEnable(GL_BLEND);
  if (shaders->use(lightShader)) {
    shaders->activateCurrent();
    (this->*sendParameters)(context, light, positions, false);
    uploadCustomParameters(light);
    glDisable(GL_DEPTH_TEST);
    // drawQuad receives x0, x1, y0, y1, while the rectangle is stored as x0, y0, x1, y1, hence the
    // indices 0, 2, 1, 3.
    renderer->drawQuad(context, rectangle[0], rectangle[2], rectangle[1], rectangle[3], -1.0f);
  }

  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  renderer->setGlColorMask(0, 0, 0, 0);
  // All three outcomes write 0, so the marks go whether the volume passes or fails the depth test.
  // A mark left at 1 would be counted up to 2 by the next light, and its surface would then fail
  // the test for exactly 1.
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
  markVolume();

  renderer->setGlColorMask(1, 1, 1, 1);
  glDisable(GL_STENCIL_TEST);
  ClearLightMaps(light, false);
}

void qzOpenGLPassLightingComposer::renderLightVolume(qzOpenGLPassRenderingContext*, qzBaseGeometry* geometry) {
  if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer())
    renderer->drawBasicGeometry(geometry);
}

void qzOpenGLPassLightingComposer::SendMapsToShader(qzOpenGLPassRenderingContext* context, qzLight*,
                                                    FrameBufferObject* positions) {
  std::uint32_t unit = 0;
  // The position map takes the unit number held in this variable after the call, so the call must
  // come before the binding.
  mLightingData.enableLightingDataUniforms(context->mShaderMgr, unit);
  const TextureReference map = positions ? positions->getBoundTexture(0) : TextureReference();
  if (!map.isValid()) return;
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(map.getDescriptor().target, map.getTextureId());
  // A sampler uniform holds the plain index of the unit, without the GL_TEXTURE0 offset that
  // glActiveTexture needs.
  const std::int32_t value = std::int32_t(unit);
  if (const qzShader* shader = current(context)) shader->setUniformNameScalari("DepthMap", &value);
}

// Binds texture 0 over the units a light may have used, in increasing order. If the lighting data
// ends at unit 2, that unit is cleared; a light with a non-zero identifier also clears unit 3, and
// a point light then clears the cube map on unit 4.
void qzOpenGLPassLightingComposer::ClearLightMaps(qzLight* light, bool skip) {
  if (skip) return;
  std::uint32_t unit = 0;
  mLightingData.disableLightingDataUniforms(unit);
  qzShader::BindOnly(std::int32_t(unit++), GL_TEXTURE_2D, 0);
  if (light && light->getIdentifier()) {
    qzShader::BindOnly(std::int32_t(unit++), GL_TEXTURE_2D, 0);
    if (light->getType() == qzLight::LT_POINT) qzShader::BindOnly(std::int32_t(unit), GL_TEXTURE_CUBE_MAP, 0);
  }
  // Leaves unit 0 active, so a later bind that does not choose a unit does not land on one of the
  // light's.
  glActiveTexture(GL_TEXTURE0);
}

void qzOpenGLPassLightingComposer::sendLightUniforms(qzOpenGLPassRenderingContext* context, const qzLight& light,
                                                     const std::string& name) {
  const qzShader* shader = current(context);
  const qzCamera* camera = context->getCamera();
  // The camera test is needed because a light without a camera still reaches this through
  // renderFullScreenLight.
  if (!shader || !camera) return;
  const std::int32_t type = light.getType();
  // A beam's fall-off and hot spot are radii, a cone's angles in degrees.
  const float angleScale = type == qzLight::LT_DIRECTIONAL ? 1.0f : kDegreesToRadians;
  shader->setUniformNameVec2f("rviewport", static_cast<const float*>(context->getViewportSizeInverse()));
  // Position and direction are sent in view space, so they must be computed again whenever the
  // camera moves.
  const Wm4::Vector3<float> position = viewPoint(*camera, light.getPosition());
  shader->setUniformNameVec3f(name + ".LightPosition", static_cast<const float*>(position));
  if (type != qzLight::LT_POINT) {
    const Wm4::Vector3<float> direction = viewDirection(*camera, light.getDVector());
    shader->setUniformNameVec3f(name + ".LightDirection", static_cast<const float*>(direction));
  }
  // The packing is fall-off, far start, far end, hot spot. Only the first and last are scaled; the
  // two distances are sent as they are.
  const float attenuation[4] = {light.getFalloff() * angleScale, light.getFarAttenuationStart(),
                                light.getFarAttenuationEnd(), light.getHotSpot() * angleScale};
  shader->setUniformNameVec4f(name + ".AttenuationData", attenuation);
  shader->setUniformNameVec3f(name + ".LightDiffuseColor", static_cast<const float*>(light.getDiffuse()));
  const float intensity = light.getIntensity();
  shader->setUniformNameScalarf(name + ".LightIntensity", &intensity);
  if (type != qzLight::LT_SPOT) return;
  // Without these a spot light's program would see an intensity of 0 and
  // add nothing.
  const float cutoff = std::cos(light.getAngle());
  shader->setUniformNameScalarf(name + ".SpotCosCutoff", &cutoff);
  const float exponentInverse = 1.0f;
  shader->setUniformNameScalarf(name + ".SpotExponentInv", &exponentInverse);
}

void qzOpenGLPassLightingComposer::SendDirectionalLightToShader(qzOpenGLPassRenderingContext* context, qzLight* light,
                                                                FrameBufferObject* positions, bool skipMaps) {
  context->mShaderMgr->activateCurrent();
  // The maps are enabled on the current program, so the light's program must be in use before any
  // of the three senders is called.
  if (!skipMaps) SendMapsToShader(context, light, positions);
  sendLightUniforms(context, *light, "uLight");
}

void qzOpenGLPassLightingComposer::SendPointLightToShader(qzOpenGLPassRenderingContext* context, qzLight* light,
                                                          FrameBufferObject* positions, bool skipMaps) {
  if (!skipMaps) SendMapsToShader(context, light, positions);
  sendLightUniforms(context, *light, "uLight");
  const qzShader* shader = current(context);
  const qzCamera* camera = context->getCamera();
  // Only a light that casts shadows needs these. The position is sent without the view transform,
  // and the inverse view lets the program bring view-space points back to the same space.
  if (!shader || !camera || !light->getCastShadow()) return;
  shader->setUniformNameVec3f("lightPositionNoView", static_cast<const float*>(light->getPosition()));
  shader->setUniformNameMatrix4f("viewInverse", static_cast<const float*>(camera->getViewInverse()));
}

void qzOpenGLPassLightingComposer::SendSpotLightToShader(qzOpenGLPassRenderingContext* context, qzLight* light,
                                                         FrameBufferObject* positions, bool skipMaps) {
  if (!skipMaps) SendMapsToShader(context, light, positions);
  sendLightUniforms(context, *light, "uLight");
}

// Sends the colour and intensity alone, under names without the uLight prefix, to whichever
// program is current.
void qzOpenGLPassLightingComposer::SendLightColorToShader(qzOpenGLPassRenderingContext* context, qzLight* light) {
  const qzShader* shader = current(context);
  if (!shader || !light) return;
  shader->setUniformNameVec3f("lightDiffuseColor", static_cast<const float*>(light->getDiffuse()));
  const float intensity = light->getIntensity();
  shader->setUniformNameScalarf("lightIntensity", &intensity);
}

void qzOpenGLPassLightingComposer::SetSamplerShadowMap(qzOpenGLPassRenderingContext*, int, const std::string&,
                                                       qzGenericShadowMap*) {}

} // namespace qz
