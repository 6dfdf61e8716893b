#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <cstdint>

namespace sr {

class srDrawBuffer;

/// Lays the ghost layer over the main picture: where the ghost depth is
/// strictly nearer, the main colour becomes the byte-wise floor average of
/// both. The ghost buffer must have the main buffer's size and tile size.
/// Buffers not owned; one owner thread; one job per thread (none with 0).
class QZSOFTWARERENDERER_EXPORT srDepthDrivenBlending {
public:
  srDepthDrivenBlending();
  ~srDepthDrivenBlending();
  srDepthDrivenBlending(const srDepthDrivenBlending&) = delete;
  srDepthDrivenBlending& operator=(const srDepthDrivenBlending&) = delete;

  void setNoThreads(std::uint32_t noThreads);
  void setBuffers(const srDrawBuffer* ghost, srDrawBuffer* main);
  void blendBuffers();

  struct QZSOFTWARERENDERER_NO_EXPORT tPrivate;

private:
  tPrivate* d;
};

} // namespace sr
