/*
 * Owns the buffers of a frame: three are created here, and the destructor deletes these and the
 * ghost buffer.
 */
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/srColorBuffer.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>

namespace qz {

qzSoftwareRenderingContext::qzSoftwareRenderingContext(qzSoftwareRendererEngine* engine)
    : qzGenericRenderingContext(engine),
      drawBuffer(new sr::srDrawBuffer()),
      currentFrame(new sr::srColorBuffer()),
      accumulatedFrame(new sr::srColorBuffer()) {}

qzSoftwareRenderingContext::~qzSoftwareRenderingContext() {
  delete accumulatedFrame;
  delete currentFrame;
  delete drawBuffer;
  // Deleting null does nothing, so no ghost buffer needs to exist.
  delete ghostDrawBuffer;
}

qzSoftwareRendererEngine* qzSoftwareRenderingContext::getSoftwareEngine() const {
  // The constructor accepts just this engine type, which makes the unchecked downcast valid.
  return static_cast<qzSoftwareRendererEngine*>(getEngine());
}

} // namespace qz
