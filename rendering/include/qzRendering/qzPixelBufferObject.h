#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

/// One GL pixel buffer object sized for an image (bytes per pixel x width x
/// height), into which a texture is copied and then mapped for reading on
/// the CPU, or from which a texture is filled. GL thread only; the context
/// must be current from construction to destruction.
class QZRENDERING_EXPORT qzPixelBufferObject {
public:
  /// Generates the buffer and allocates its bytes (no data) with the usage.
  qzPixelBufferObject(std::int32_t bytesPerPixel, std::int32_t width, std::int32_t height, std::uint32_t usage);
  ~qzPixelBufferObject();
  qzPixelBufferObject(const qzPixelBufferObject&) = delete;
  qzPixelBufferObject& operator=(const qzPixelBufferObject&) = delete;

  /// A new buffer of the new size (the old one and its content go).
  void resize(std::int32_t width, std::int32_t height);
  /// Binds the buffer to the target, which is remembered; disable binds 0
  /// to it.
  void enable(std::uint32_t target);
  void disable();
  /// The mapped bytes of the remembered target, or null when mapping fails.
  void* lock(std::uint32_t access);
  void unlock();
  /// Level 0 of the texture into offset 0 of the buffer bound to the pack
  /// target.
  void writeTextureFromGLToPBO(std::uint32_t target, std::uint32_t format, std::uint32_t type, std::uint32_t texture);
  /// Offset 0 of the buffer bound to the unpack target into level 0 of the
  /// texture at (0, 0).
  void writeTextureFromPBOToGL(std::uint32_t target, std::uint32_t format, std::uint32_t type, std::uint32_t texture,
                               std::int32_t width, std::int32_t height);

  std::uint32_t getBufferName() const { return mBuffer; }
  std::int32_t getWidth() const { return mWidth; }
  std::int32_t getHeight() const { return mHeight; }
  std::int32_t getBytesPerPixel() const { return mBytesPerPixel; }
  std::uint64_t getByteSize() const {
    return std::uint64_t(mBytesPerPixel) * std::uint64_t(mWidth) * std::uint64_t(mHeight);
  }

private:
  void allocate();

  std::uint32_t mBuffer = 0;
  std::int32_t mWidth = 0;
  std::int32_t mHeight = 0;
  std::int32_t mBytesPerPixel = 0;
  std::uint32_t mUsage = 0;
  std::uint32_t mTarget = 0;
};

} // namespace qz
