#pragma once

// A depth buffer of the given size published as "GBUFFER_DEPTH", as the
// G-buffer pass leaves it, for the occlusion tests and benchmarks; locked,
// with a colour attachment beside it. Needs the GL renderer's texture
// manager.

#include <qzRendering/FrameBufferObject.h>

#include <qzSceneGraph/qzPointer.h>

#include <GL/glew.h>

namespace qztest {

inline qz::qzPointer<qz::FrameBufferObject> makeGBufferDepth(int width, int height) {
  qz::qzPointer<qz::FrameBufferObject> target(new qz::FrameBufferObject(false));
  qz::FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
  descriptor.editColorDescriptors().emplace_back(qz::TM_DYNAMIC, false, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                                 GL_NEAREST, GL_NEAREST, 0);
  qz::FBOColorDescriptor depth(qz::TM_STATIC, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                               GL_NEAREST, GL_NEAREST, 0);
  depth.lockName = "GBUFFER_DEPTH";
  descriptor.setDepthDescriptor(depth);
  target->setDescriptor(descriptor);
  if (!target->lockTextures()) return nullptr;
  return target;
}

/// The whole depth buffer of the target at one window depth.
inline void clearDepthOf(qz::FrameBufferObject& target, float depth) {
  target.bindFBO(false, 0);
  glClearDepth(depth);
  glClear(GL_DEPTH_BUFFER_BIT);
  glClearDepth(1.0);
  target.unbindFBO();
}

} // namespace qztest
