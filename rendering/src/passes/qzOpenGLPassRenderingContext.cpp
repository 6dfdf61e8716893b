#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include <GL/gl.h>

namespace qz {

qzOpenGLPassRenderingContext::qzOpenGLPassRenderingContext() = default;
qzOpenGLPassRenderingContext::qzOpenGLPassRenderingContext(const qzOpenGLPassRenderingContext& other) = default;
// qzPointer's assignment takes the new reference before dropping the old
// one, so assigning a context to itself keeps the cube texture alive.
qzOpenGLPassRenderingContext&
qzOpenGLPassRenderingContext::operator=(const qzOpenGLPassRenderingContext& other) = default;
qzOpenGLPassRenderingContext::~qzOpenGLPassRenderingContext() = default;

void qzOpenGLPassRenderingContext::setViewport(const Wm4::Vector2<int>& size, bool linkedToRenderer,
                                               const Wm4::Vector2<int>& origin) {
  mViewportLinkedToRenderer = linkedToRenderer;
  mViewportOrigin = origin;
  mViewportSize = size;
  mViewportSizeInverse = Wm4::Vector2<float>(1.0f / float(size[0]), 1.0f / float(size[1]));
  // The GL renderer is the one who sets the GL viewport; without a renderer
  // there is no context to set it in.
  if (qzRendererInterface::GetHardwareRenderer()) glViewport(origin[0], origin[1], size[0], size[1]);
}

} // namespace qz
