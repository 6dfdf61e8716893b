#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <Wm4/ColorRGBA.h>

#include <cstdint>

namespace sr {

class srDrawBuffer;

/// Clears a draw buffer for a new frame with one job per thread, each on a
/// slice of every array: the channels that `channels` names (the flags of
/// srScreenBuffer) to zero, the colour buffer to one colour and the depth
/// pyramids to zero. The words written are those of
/// srScreenBuffer::clearBuffers, srColorBuffer::clear and
/// srDrawBuffer::clearTileHierarchies. The buffer is not owned; one owner
/// thread calls every member; 0 threads clear on the calling thread.
class QZSOFTWARERENDERER_EXPORT srDrawBufferClearing {
public:
  srDrawBufferClearing();
  ~srDrawBufferClearing();
  srDrawBufferClearing(const srDrawBufferClearing&) = delete;
  srDrawBufferClearing& operator=(const srDrawBufferClearing&) = delete;

  void setNoThreads(std::uint32_t noThreads);
  void clear(srDrawBuffer& buffer, std::int32_t channels, const Wm4::ColorRGBA& color);

  struct QZSOFTWARERENDERER_NO_EXPORT tPrivate;

private:
  tPrivate* d;
};

} // namespace sr
