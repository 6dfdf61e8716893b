/*
 * Binds the generic pass to an OpenGL context and adds to its end an optional GL error check and
 * an optional wait for the GPU.
 */
#include <qzRendering/qzOpenGLPass.h>

#include "qzOpenGLPassSupport.h"

namespace qz {

const qzRtti qzOpenGLPass::TYPE("qzCore.qzOpenGLPass", &qzGenericPass::TYPE);

qzOpenGLPass::qzOpenGLPass(const std::string& name) : qzGenericPass(name) {}
qzOpenGLPass::~qzOpenGLPass() = default;
const qzRtti& qzOpenGLPass::GetType() const { return TYPE; }
void qzOpenGLPass::setCurrentContext(qzGenericRenderingContext* context) {
  mCurrentContext = impl::openGLContext(context);
}
void qzOpenGLPass::begin(bool flag) { qzGenericPass::begin(flag); }

void qzOpenGLPass::end(bool flag, bool wait, bool check) {
  qzGenericPass::end(flag, wait, check);
  if (check) impl::checkPassError(*this, mLastGlError);
  // Blocks until the GPU has completed all commands issued so far.
  if (wait) glFinish();
}

} // namespace qz
