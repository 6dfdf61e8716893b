#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzGenericPass.h>

#include <cstdint>

namespace qz {

class qzOpenGLPassRenderingContext;

/// The base of every single OpenGL render pass: it takes the frame's OpenGL
/// rendering context (null when the pipeline hands it a context of another
/// kind: the pass then has none and must not draw) and, when a concrete pass
/// asks with the check flag of end, logs a new GL error once (DEBUG "gl").
/// With the wait flag, end waits for the card (glFinish) so that per-pass
/// timings hold the GPU work. GL thread only.
class QZRENDERING_EXPORT qzOpenGLPass : public qzGenericPass {
public:
  static const qzRtti TYPE;

  explicit qzOpenGLPass(const std::string& name);
  ~qzOpenGLPass() override;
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
