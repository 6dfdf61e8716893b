#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzGenericPass.h>

#include <cstdint>
#include <string>

namespace qz {

class qzOpenGLPassRenderingContext;

/// The base of OpenGL passes that run a sub-pipeline: the same context and
/// error check as qzOpenGLPass, without the wait.
class QZRENDERING_EXPORT qzOpenGLMetaPass : public qzGenericMetaPass {
public:
  static const qzRtti TYPE;

  explicit qzOpenGLMetaPass(const std::string& name);
  ~qzOpenGLMetaPass() override;
  const qzRtti& GetType() const override;

  void setCurrentContext(qzGenericRenderingContext* context) override;
  qzOpenGLPassRenderingContext* getCurrentContext() const { return mCurrentContext; }
  std::uint32_t getLastGlError() const { return mLastGlError; }

protected:
  void begin(bool flag) override;
  void end(bool flag, bool wait, bool check) override;

  qzOpenGLPassRenderingContext* mCurrentContext = nullptr;
  std::uint32_t mLastGlError = 0;
};

} // namespace qz
