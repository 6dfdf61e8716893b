#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <cstdint>

namespace sr {

class srColorBuffer;

/// The running, rounded mean of successive frames, byte by byte, with a
/// 16-bit reciprocal: exact for frame numbers below 256. The two buffers
/// must be of equal size; not owned; one owner thread; one job per thread.
class QZSOFTWARERENDERER_EXPORT srFramesAccumulation {
public:
  srFramesAccumulation();
  ~srFramesAccumulation();
  srFramesAccumulation(const srFramesAccumulation&) = delete;
  srFramesAccumulation& operator=(const srFramesAccumulation&) = delete;

  void setNoThreads(std::uint32_t noThreads);
  void setBuffers(const srColorBuffer* currentFrame, srColorBuffer* accumulation);
  /// 0 copies the current frame; n > 0 adds it as the (n + 1)-th frame.
  void addCurrentFrame(std::uint32_t frameNumber);

  struct QZSOFTWARERENDERER_NO_EXPORT tPrivate;

private:
  tPrivate* d;
};

} // namespace sr
