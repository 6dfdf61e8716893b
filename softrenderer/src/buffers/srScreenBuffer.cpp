/*
 * Holds up to five separately allocated pixel channels, four bytes per pixel, picked by the bits
 * in contents. A new size or new contents frees them all, allocates the selected ones and zeroes
 * them, so old pixels are lost.
 */
#include <qzSoftwareRenderer/srScreenBuffer.h>

#include "srAlignedMemory.h"

namespace sr {

srScreenBuffer::srScreenBuffer(std::int32_t contents) : contents(contents) {}

srScreenBuffer::~srScreenBuffer() { freeChannels(); }

void srScreenBuffer::freeChannels() {
  impl::alignedFree(depthChannel);
  impl::alignedFree(identifierChannel);
  impl::alignedFree(surfaceColorChannel);
  impl::alignedFree(normalChannel);
  impl::alignedFree(faceNormalChannel);
  // Nulled because resize may return without reallocating, and the next call here would otherwise
  // free the same blocks again.
  depthChannel = nullptr;
  identifierChannel = surfaceColorChannel = normalChannel = faceNormalChannel = nullptr;
}

void srScreenBuffer::resize(std::uint32_t newWidth, std::uint32_t newHeight) {
  if (newWidth == width && newHeight == height) return;
  freeChannels();
  width = newWidth;
  height = newHeight;
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
  const std::size_t words = std::size_t(width) * height;
  if (words == 0) return;
  const std::size_t bytes = words * 4;
  if (contents & DEPTH) depthChannel = impl::alignedAlloc<float>(bytes);
  if (contents & IDENTIFIER) identifierChannel = impl::alignedAlloc<std::uint32_t>(bytes);
  if (contents & SURFACE_COLOR) surfaceColorChannel = impl::alignedAlloc<std::uint32_t>(bytes);
  if (contents & NORMAL) normalChannel = impl::alignedAlloc<std::uint32_t>(bytes);
  if (contents & FACE_NORMAL) faceNormalChannel = impl::alignedAlloc<std::uint32_t>(bytes);
  // Channels not selected are still null here, so zeroWords has to accept null.
  clearBuffers(ALL_CHANNELS);
}

void srScreenBuffer::setContents(std::int32_t newContents) {
  if (newContents == contents) return;
  const std::uint32_t oldWidth = width, oldHeight = height;
  // Passing through size 0 gets the second call past resize's equal-size return.
  resize(0, 0);
  contents = newContents;
  resize(oldWidth, oldHeight);
}

void srScreenBuffer::clearBuffers(std::int32_t flags) {
  const std::size_t words = std::size_t(width) * height;
  if (flags & DEPTH) impl::zeroWords(depthChannel, words);
  if (flags & IDENTIFIER) impl::zeroWords(identifierChannel, words);
  if (flags & SURFACE_COLOR) impl::zeroWords(surfaceColorChannel, words);
  if (flags & NORMAL) impl::zeroWords(normalChannel, words);
  if (flags & FACE_NORMAL) impl::zeroWords(faceNormalChannel, words);
}

} // namespace sr
