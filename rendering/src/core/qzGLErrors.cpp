#include <qzRendering/qzGLErrors.h>

#include "qzGLErrorsPrivate.h"

#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>
#include <GL/glx.h>

namespace qzGL {

namespace impl {

const char* ErrorName(unsigned error) {
  switch (error) {
  case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
  case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
  case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
  case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
  case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
  default: return "UNKNOWN ERROR";
  }
}

bool CheckForErrors(const char* place, unsigned line, tGetError getError) {
  unsigned error = getError();
  if (error == GL_NO_ERROR) return true;
  // A lost context keeps answering GL_CONTEXT_LOST; the bound keeps the drain
  // from spinning on it.
  for (int guard = 0; error != GL_NO_ERROR && guard < 64; ++guard, error = getError())
    qz::qzLogObject(qz::DEBUG, "gl", qz::qzLog::editPtr())
        << "GL Error in file" << (place ? place : "") << " at " << line << ": " << ErrorName(error);
  return false;
}

namespace {
unsigned realGetError() { return glGetError(); }
} // namespace

bool EnsureEntryPoints() {
  // GLEW fills its pointers for the context current at glewInit; the
  // implementation is the same for every context of the process (Mesa), so
  // one successful load serves them all.
  static bool sLoaded = false;
  if (sLoaded) return true;
  if (!glXGetCurrentContext()) return false;
  sLoaded = glewInit() == GLEW_OK;
  // glewInit asks for the extension string, which core contexts refuse.
  ClearErrors();
  return sLoaded;
}

} // namespace impl

bool CheckForErrors(const char* place, unsigned line) { return impl::CheckForErrors(place, line, &impl::realGetError); }

void ClearErrors() {
  for (int guard = 0; guard < 64 && glGetError() != GL_NO_ERROR; ++guard) {
  }
}

void* GetProcAddress(const char* name) {
  return name ? reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name))) : nullptr;
}

} // namespace qzGL
