#pragma once

// What the two G-buffer passes share: the compact vertex layout's attribute
// reading, the visual-state texture's uniforms, the camera's uniforms and
// the sub-pass filter (the camera's also serve the visiblers pass).
// Private to the library; GL thread only.

#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>

#include <GL/glew.h>

#include <cstdint>
#include <string>

namespace of::impl {

/// Compact vertices: xyz16 normals read as normalised floats, the material
/// id (unsigned short) as a plain float.
inline void MapCompactAttributes(qz::qzShader& program) {
  program.setIntegerAttributeMappingType(qz::qzShader::VERTEX_USER_SHORT0, qz::qzShader::NORMALIZED);
  program.setIntegerAttributeMappingType(qz::qzShader::VERTEX_USER_USHORT1, qz::qzShader::NOT_NORMALIZED);
}

/// The program variant of a pass's slot: made by the shader manager from
/// the registered parent with the defines in front (version 0 keeps the
/// parent's), kept in the slot; null when it does not build.
inline qz::qzShader* MakeVariant(qz::qzShader*& slot, const std::string& name, const std::string& parent,
                                 const std::string& defines, int version, bool compact) {
  if (slot) return slot;
  qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager();
  if (!shaders) return nullptr;
  slot = shaders->createShader(name, parent, defines, version);
  if (slot && compact) MapCompactAttributes(*slot);
  if (slot && !slot->hasProgram()) slot = nullptr;
  return slot;
}

/// "VSTSize" and the state texture on unit 0 ("VSTSampler").
inline void BindVisualStates(const qz::qzShader& program, const ofVisualStateTable& table) {
  const qz::qzGPUTextureBuffer& states = table.getGPUBuffer();
  const float size[2] = {float(states.getGPUTexWidth()), float(states.getGPUTexHeight())};
  program.setUniformNameVec2f("VSTSize", size);
  const std::int32_t unit = 0;
  program.setUniformNameScalari("VSTSampler", &unit);
  qz::qzShader::BindOnly(0, GL_TEXTURE_2D, states.getGPUTexId());
}

/// "ModelViewProjMatrix" (view x projection, world positions) and
/// "InvTransViewMatrix" for the program.
inline void SetCameraUniforms(const qz::qzShader& program, const qz::qzCamera& camera) {
  const Wm4::Matrix4<float> viewProjection = camera.getView() * camera.getProjection();
  // Inverse() gives the zero matrix for a singular one.
  const Wm4::Matrix4<float> normalMatrix = camera.getView().Transpose().Inverse();
  program.setUniformNameMatrix4f("ModelViewProjMatrix", viewProjection, 1, false);
  program.setUniformNameMatrix4f("InvTransViewMatrix", normalMatrix, 1, false);
}

/// Opaque: not transparent, or selected; transparent: transparent and not
/// selected.
inline bool InSubPass(std::uint8_t state, bool transparent) {
  const bool see = (state & ST_TRANSPARENT_STATE_VALUE) != 0;
  const bool selected = (state & ST_SELECTED_STATE_VALUE) != 0;
  return transparent ? see && !selected : !see || selected;
}

/// Depth test with `depthFunction`, back-face culling and wireframe as the
/// context asks; true when culling was turned on (RestoreRenderStates
/// turns it off again).
inline bool ApplyRenderStates(const qz::qzOpenGLPassRenderingContext& context, GLenum depthFunction) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(depthFunction);
  const bool culling = context.mBackFaceCulling;
  if (culling) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  } else {
    glDisable(GL_CULL_FACE);
  }
  if (context.mWireframe) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  return culling;
}

inline void RestoreRenderStates(bool culling) {
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  if (culling) glDisable(GL_CULL_FACE);
}

} // namespace of::impl
