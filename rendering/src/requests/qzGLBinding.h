#pragma once

// How GL objects made by the rendering library are handed to the scene
// objects they belong to (qzBindable::onLoad), shared by the GPU requests
// and the fragmented uploaders.

#include <qzRendering/qzGLRenderer.h>

#include <qzSceneGraph/qzBindable.h>

#include <GL/glew.h>

#include <cstdint>

namespace qz::impl {

inline void releaseVBufferBond(qzBindable* bindable) { qzGLRenderer::ReleaseVBuffer(bindable); }
inline void releaseIBufferBond(qzBindable* bindable) { qzGLRenderer::ReleaseIBuffer(bindable); }
inline void releaseTextureBond(qzBindable* bindable) { qzGLRenderer::ReleaseTexture(bindable); }

/// Binds a new GL object to the bindable through its onLoad; when the bond
/// does not take (the bindable is bound already, or a texture has no
/// physical id), the object is deleted so that nothing leaks. True when the
/// bindable holds the object now.
template <class Identifier, class Bindable>
bool bindName(Bindable& bindable, std::uint32_t name, qzBindable::tReleaseFunction release, bool texture) {
  auto* identifier = new Identifier(name);
  bindable.onLoad(release, identifier);
  if (bindable.getIdentifier() == identifier) return true;
  if (texture) {
    if (qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer()) renderer->deleteTextures(1, &name);
  } else {
    const GLuint glName = name;
    glDeleteBuffers(1, &glName);
  }
  delete identifier;
  return false;
}

} // namespace qz::impl
