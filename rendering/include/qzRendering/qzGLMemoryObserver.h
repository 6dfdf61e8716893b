#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>
#include <map>
#include <memory>

namespace qz {

/// Remembers every texture image the GL renderer allocates, by GL name, so
/// that a texture's target, formats and size can be told from its name. One
/// record per name; a later report replaces it. Owned by the renderer and
/// used on the GL thread only; it makes no GL call and takes no lock.
class QZRENDERING_EXPORT qzGLMemoryObserver {
public:
  struct TextureRecord {
    std::uint32_t mTarget = 0;
    std::uint32_t mInternalFormat = 0;
    std::uint32_t mPixelFormat = 0;
    std::uint32_t mPixelType = 0;
    std::int32_t mWidth = 0;
    std::int32_t mHeight = 0;
  };

  qzGLMemoryObserver();
  ~qzGLMemoryObserver();
  qzGLMemoryObserver(const qzGLMemoryObserver&) = delete;
  qzGLMemoryObserver& operator=(const qzGLMemoryObserver&) = delete;

  void onTextureCreated(std::uint32_t name, std::uint32_t target, std::uint32_t internalFormat,
                        std::uint32_t pixelFormat, std::uint32_t pixelType, std::int32_t width,
                        std::int32_t height);
  /// Nothing for a name never reported.
  void onTextureDeleted(std::uint32_t name);
  /// Leaves the outputs as they were for an unknown name.
  void getTextureDescription(std::uint32_t name, std::uint32_t& target, std::uint32_t& internalFormat,
                             std::uint32_t& pixelFormat, std::uint32_t& pixelType) const;
  /// The record of the name, or null; valid until the name is reported again.
  const TextureRecord* getTextureRecord(std::uint32_t name) const;
  std::size_t getTextureCount() const { return mTextures->size(); }
  /// Bytes of one pixel of the internal formats the renderer uses; 0 for others.
  static unsigned getBytesPerPixel(unsigned internalFormat);
  void clear();

private:
  std::unique_ptr<std::map<std::uint32_t, TextureRecord>> mTextures;
};

} // namespace qz
