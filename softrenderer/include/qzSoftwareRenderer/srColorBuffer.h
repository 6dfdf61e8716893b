#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <Wm4/ColorRGBA.h>

#include <cstdint>

namespace sr {

/// One 0xAARRGGBB word per pixel (bytes blue, green, red, alpha). Inside a
/// draw buffer in tile order; as a displayed frame row-major, row 0 at the
/// top. Owns its array; `editData` hands out the pointer itself so that two
/// buffers can exchange arrays. Not locked.
class QZSOFTWARERENDERER_EXPORT srColorBuffer {
public:
  srColorBuffer() = default;
  virtual ~srColorBuffer();
  srColorBuffer(const srColorBuffer&) = delete;
  srColorBuffer& operator=(const srColorBuffer&) = delete;

  /// A new, uninitialised array when the size changes.
  void resize(std::uint32_t width, std::uint32_t height);
  void clear();
  /// Each component becomes trunc(clamp(255 c, 0, 255)).
  void clear(const Wm4::ColorRGBA& color);

  const unsigned char* getData() const { return data; }
  unsigned char*& editData() { return data; }
  std::uint32_t getBufferWidth() const { return width; }
  std::uint32_t getBufferHeight() const { return height; }

  /// The word of a clear to `color`.
  static std::uint32_t PackColor(const Wm4::ColorRGBA& color);

private:
  unsigned char* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

} // namespace sr
