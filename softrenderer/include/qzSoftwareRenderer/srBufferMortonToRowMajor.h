#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <cstdint>

namespace sr {

class srColorBuffer;
class srDrawBuffer;

/// Turns the tile-ordered colour of a draw buffer into a row-major frame
/// (row 0 at the top) at an origin inside the destination, one tile per
/// job on up to 8 threads. Tiles that fall outside the destination are
/// skipped; pixels outside every tile are left as they were. The buffers
/// are not owned and must stay valid through `convertBufferOrdering`; the
/// tile size must be at most 256. One owner thread.
class QZSOFTWARERENDERER_EXPORT srBufferMortonToRowMajor {
public:
  srBufferMortonToRowMajor();
  ~srBufferMortonToRowMajor();
  srBufferMortonToRowMajor(const srBufferMortonToRowMajor&) = delete;
  srBufferMortonToRowMajor& operator=(const srBufferMortonToRowMajor&) = delete;

  /// Clamped to 1..8.
  void setNoThreads(std::uint32_t noThreads);
  std::uint32_t getNoThreads() const;
  void setBuffers(const srDrawBuffer* source, srColorBuffer* destination, std::uint32_t originX,
                  std::uint32_t originY);
  void convertBufferOrdering();

  struct QZSOFTWARERENDERER_NO_EXPORT tPrivate;

private:
  tPrivate* d;
};

} // namespace sr
