#pragma once

// What the single and the meta OpenGL pass bases share.

#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPass.h>
#include <qzSystem/qzLogObject.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <ios>

namespace qz::impl {

/// Logs a GL error once until another one is read: a persistent error would
/// otherwise fill the log at every frame.
inline void checkPassError(const qzGenericPass& pass, std::uint32_t& lastError) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR || error == lastError) return;
  lastError = error;
  const auto* text = reinterpret_cast<const char*>(gluErrorString(error));
  qzLogObject(DEBUG, "gl", qzLog::editPtr())
      << "GL Error in pass " << pass.getTypeName() << ": " << std::dec << error << "(0x" << std::hex << error
      << std::dec << ") -> " << (text ? text : "No description available, sorry");
}

/// The frame's context when it is an OpenGL one, else null.
inline qzOpenGLPassRenderingContext* openGLContext(qzGenericRenderingContext* context) {
  return dynamic_cast<qzOpenGLPassRenderingContext*>(context);
}

} // namespace qz::impl
