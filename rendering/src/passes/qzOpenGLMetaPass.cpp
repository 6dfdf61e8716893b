/*
 * Binds the generic meta pass to an OpenGL context, which it converts from the generic one, and
 * adds an optional GL error check to its end.
 */
#include <qzRendering/qzOpenGLMetaPass.h>

#include "qzOpenGLPassSupport.h"

namespace qz {

const qzRtti qzOpenGLMetaPass::TYPE("qzCore.qzOpenGLMetaPass", &qzGenericMetaPass::TYPE);

qzOpenGLMetaPass::qzOpenGLMetaPass(const std::string& name) : qzGenericMetaPass(name) {}
qzOpenGLMetaPass::~qzOpenGLMetaPass() = default;
const qzRtti& qzOpenGLMetaPass::GetType() const { return TYPE; }
void qzOpenGLMetaPass::setCurrentContext(qzGenericRenderingContext* context) {
  mCurrentContext = impl::openGLContext(context);
}
void qzOpenGLMetaPass::begin(bool flag) { qzGenericMetaPass::begin(flag); }

void qzOpenGLMetaPass::end(bool flag, bool wait, bool check) {
  qzGenericMetaPass::end(flag, wait, check);
  // Runs after the base class's end, so GL errors raised there are seen too.
  if (check) impl::checkPassError(*this, mLastGlError);
}

} // namespace qz
