#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <cstdint>

namespace sr {

/// Up to five per-pixel channels of 32-bit words, chosen by contents flags.
/// A draw buffer keeps them in tile order (see srDrawBuffer); a stand-alone
/// buffer is whatever order its user writes.
///
/// The buffer owns its channels; the `edit...` accessors hand out the
/// pointers themselves so that two buffers can exchange a channel. No
/// locking: resizing and clearing happen on the rendering thread between
/// the tiled stages. A failed allocation leaves a null channel, which the
/// clears skip.
class QZSOFTWARERENDERER_EXPORT srScreenBuffer {
public:
  enum Contents : std::int32_t {
    DEPTH = 1,
    IDENTIFIER = 2,
    SURFACE_COLOR = 4,
    NORMAL = 8,
    FACE_NORMAL = 16,
    ALL_CHANNELS = 31,
  };

  explicit srScreenBuffer(std::int32_t contents = DEPTH | IDENTIFIER | SURFACE_COLOR | NORMAL);
  virtual ~srScreenBuffer();
  srScreenBuffer(const srScreenBuffer&) = delete;
  srScreenBuffer& operator=(const srScreenBuffer&) = delete;

  /// Frees every channel and allocates, zeroed, those the contents name at
  /// the new size; nothing when the size is unchanged.
  void resize(std::uint32_t width, std::uint32_t height);
  /// Reallocates, zeroed, the channels of the new set; nothing when unchanged.
  void setContents(std::int32_t contents);
  std::int32_t getContents() const { return contents; }
  /// Zero-fills the existing channels named in `flags`.
  void clearBuffers(std::int32_t flags);

  std::uint32_t getWidth() const { return width; }
  std::uint32_t getHeight() const { return height; }

  /// Reciprocal depth: 0 empty, larger nearer.
  const float* getDepthChannel() const { return depthChannel; }
  float*& editDepthChannel() { return depthChannel; }
  const std::uint32_t* getIdentifierChannel() const { return identifierChannel; }
  std::uint32_t*& editIdentifierChannel() { return identifierChannel; }
  const std::uint32_t* getSurfaceColorChannel() const { return surfaceColorChannel; }
  std::uint32_t*& editSurfaceColorChannel() { return surfaceColorChannel; }
  const std::uint32_t* getNormalChannel() const { return normalChannel; }
  std::uint32_t*& editNormalChannel() { return normalChannel; }
  const std::uint32_t* getFaceNormalChannel() const { return faceNormalChannel; }
  std::uint32_t*& editFaceNormalChannel() { return faceNormalChannel; }

private:
  QZSOFTWARERENDERER_NO_EXPORT void freeChannels();

  float* depthChannel = nullptr;
  std::uint32_t* identifierChannel = nullptr;
  std::uint32_t* surfaceColorChannel = nullptr;
  std::uint32_t* normalChannel = nullptr;
  std::uint32_t* faceNormalChannel = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t contents;
};

} // namespace sr
