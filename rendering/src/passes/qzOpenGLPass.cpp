#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSystem/qzLogObject.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <ios>

namespace qz {

namespace {

// Logs a GL error once until another one is read: a persistent error would
// otherwise fill the log at every frame.
void checkPassError(const qzGenericPass& pass, std::uint32_t& lastError) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR || error == lastError) return;
  lastError = error;
  const auto* text = reinterpret_cast<const char*>(gluErrorString(error));
  qzLogObject(DEBUG, "gl", qzLog::editPtr())
      << "GL Error in pass " << pass.getTypeName() << ": " << std::dec << error << "(0x" << std::hex << error
      << std::dec << ") -> " << (text ? text : "No description available, sorry");
}

qzOpenGLPassRenderingContext* openGLContext(qzGenericRenderingContext* context) {
  return dynamic_cast<qzOpenGLPassRenderingContext*>(context);
}

} // namespace

const qzRtti qzOpenGLPass::TYPE("qzCore.qzOpenGLPass", &qzGenericPass::TYPE);
const qzRtti qzOpenGLMetaPass::TYPE("qzCore.qzOpenGLMetaPass", &qzGenericMetaPass::TYPE);

qzOpenGLPass::qzOpenGLPass(const std::string& name) : qzGenericPass(name) {}
qzOpenGLPass::~qzOpenGLPass() = default;
const qzRtti& qzOpenGLPass::GetType() const { return TYPE; }
void qzOpenGLPass::setCurrentContext(qzGenericRenderingContext* context) { mCurrentContext = openGLContext(context); }
void qzOpenGLPass::begin(bool flag) { qzGenericPass::begin(flag); }

void qzOpenGLPass::end(bool flag, bool wait, bool check) {
  qzGenericPass::end(flag, wait, check);
  if (check) checkPassError(*this, mLastGlError);
  if (wait) glFinish();
}

qzOpenGLMetaPass::qzOpenGLMetaPass(const std::string& name) : qzGenericMetaPass(name) {}
qzOpenGLMetaPass::~qzOpenGLMetaPass() = default;
const qzRtti& qzOpenGLMetaPass::GetType() const { return TYPE; }
void qzOpenGLMetaPass::setCurrentContext(qzGenericRenderingContext* context) {
  mCurrentContext = openGLContext(context);
}
void qzOpenGLMetaPass::begin(bool flag) { qzGenericMetaPass::begin(flag); }

void qzOpenGLMetaPass::end(bool flag, bool wait, bool check) {
  qzGenericMetaPass::end(flag, wait, check);
  if (check) checkPassError(*this, mLastGlError);
}

} // namespace qz
