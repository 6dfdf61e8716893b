#pragma once

// Pixel-block helpers shared by the image classes.

#include <qzSceneGraph/qzBaseStream.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qz {

/// Pixel blocks are allocated this much longer than their byte size, so
/// that readers of the last pixel may fetch a whole word.
inline constexpr std::uint64_t kPixelSlack = 4;

/// The stream's element counts are int: large blocks move in pieces.
inline void writePixelBlock(qzBaseStream& stream, const unsigned char* data, std::uint64_t bytes) {
  for (std::uint64_t done = 0; done < bytes;) {
    const int piece = int(std::min<std::uint64_t>(bytes - done, std::uint64_t(INT_MAX)));
    stream.Write(piece, data + done);
    done += std::uint64_t(piece);
  }
}

inline void readPixelBlock(qzBaseStream& stream, unsigned char* data, std::uint64_t bytes) {
  for (std::uint64_t done = 0; done < bytes && !stream.isStreamError();) {
    const int piece = int(std::min<std::uint64_t>(bytes - done, std::uint64_t(INT_MAX)));
    stream.Read(piece, data + done);
    done += std::uint64_t(piece);
  }
}

/// A block the loader read, as the pixels of an image (both are arrays of
/// one-byte values made by new[]).
inline unsigned char* toPixels(std::unique_ptr<std::byte[]> block) {
  return reinterpret_cast<unsigned char*>(block.release());
}

} // namespace qz
