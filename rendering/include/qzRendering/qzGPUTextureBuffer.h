#pragma once

#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

/// A CPU array of elements (1 to 4 channels of one type) mirrored into a 2D
/// texture that shaders read texel by texel: element t is texel
/// (t mod width, t div width). The texture is a power of two between 16 and
/// 4096 columns wide, at least sqrt(n) when that fits, and as tall as the
/// elements need.
///
/// Writers change the CPU array (`editData`), then `uploadBufferToGPU` copies
/// all of it into the texture, directly or streamed through a pixel-unpack
/// buffer. The object owns the array, the texture and the pixel buffer; it is
/// not copied. A CPU-only buffer makes no GL call; the others need the GL
/// context current on the calling thread (the GUI thread) from `resizeBuffer`
/// to `clearBuffer` or destruction.
///
/// Failure: a size that the texture cannot hold (taller than
/// GL_MAX_TEXTURE_SIZE) or an array that cannot be allocated leaves the
/// buffer empty (`empty()`, every size 0) and logs a WARNING "gl".
class QZRENDERING_EXPORT qzGPUTextureBuffer {
public:
  enum ChannelCount : std::uint32_t { ONE_CHANNEL = 1, TWO_CHANNELS = 2, THREE_CHANNELS = 3, FOUR_CHANNELS = 4 };
  /// The texel type; a half-float texture is filled from 32-bit floats.
  enum GPUType : std::uint32_t { GPU_UNSIGNED_BYTE = 0, GPU_UNSIGNED_INT = 1, GPU_HALF_FLOAT = 2, GPU_FLOAT = 3 };
  /// The byte alignment of the CPU array (a power of two); the array's size
  /// is raised to a multiple of it.
  enum BufferAlignment : std::uint32_t {
    ALIGN_1 = 1,
    ALIGN_4 = 4,
    ALIGN_8 = 8,
    ALIGN_16 = 16,
    ALIGN_32 = 32,
    ALIGN_64 = 64
  };
  enum GPUBehavio : std::uint32_t {
    /// No texture: the array is for the CPU alone.
    CPU_ONLY = 0,
    /// The texture is updated from the CPU array.
    DIRECT_UPLOAD = 1,
    /// The texture is updated through a pixel-unpack buffer, orphaned at
    /// each upload so that it never waits for the texture in use.
    PIXEL_BUFFER_UPLOAD = 2
  };

  /// The sizes of a buffer of `elements` elements; all 64-bit, so that they
  /// cannot wrap whatever the count.
  struct Layout {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    /// height x width x channels x bytes per channel.
    std::uint64_t dataSizeByte = 0;
    /// The data size raised to the next multiple of the alignment.
    std::uint64_t cpuBufferSizeByte = 0;
  };
  static Layout ComputeLayout(std::uint32_t elements, ChannelCount channels, GPUType type,
                              BufferAlignment alignment);
  /// Bytes of one channel in the CPU array: 1 for unsigned bytes, else 4.
  static std::uint32_t BytesPerChannel(GPUType type);

  /// Stores the settings and looks the GL formats up; allocates nothing.
  qzGPUTextureBuffer(ChannelCount channels, GPUType type, BufferAlignment alignment, GPUBehavio behaviour);
  ~qzGPUTextureBuffer();
  qzGPUTextureBuffer(const qzGPUTextureBuffer&) = delete;
  qzGPUTextureBuffer& operator=(const qzGPUTextureBuffer&) = delete;

  /// Frees what the buffer holds, then allocates room for `elements`
  /// elements (contents undefined) and, unless CPU only, a texture of the
  /// layout's size (and the pixel buffer). 0 leaves the buffer empty.
  void resizeBuffer(std::uint32_t elements);
  /// Deletes the texture and the pixel buffer, frees the array; every size
  /// and count becomes 0.
  void clearBuffer();
  /// Copies the whole CPU array into the texture; nothing for a CPU-only or
  /// empty buffer. A pixel buffer that cannot be mapped falls back to the
  /// direct copy.
  void uploadBufferToGPU();

  bool empty() const { return mData == nullptr; }
  std::uint32_t getElementCount() const { return mElementCount; }
  /// The padded size of the CPU array, in bytes.
  std::uint64_t getRealCPUBufferSizeByte() const { return mCPUBufferSize; }
  /// The bytes the texture holds (`getRealCPUBufferSizeByte` without the
  /// padding).
  std::uint64_t getDataSizeByte() const { return mDataSize; }
  /// The CPU array (null when empty), owned by the buffer: valid until the
  /// next `resizeBuffer` or `clearBuffer`.
  std::uint8_t* editData() { return mData; }
  const std::uint8_t* getData() const { return mData; }

  std::uint32_t getChannelCount() const { return mChannels; }
  GPUType getGPUType() const { return mGPUType; }
  GPUBehavio getGPUBehavio() const { return mBehaviour; }
  std::uint32_t getAlignment() const { return mAlignment; }
  /// GL_TEXTURE_2D.
  std::uint32_t getTextureTarget() const { return mTextureTarget; }
  std::uint32_t getPixelFormat() const { return mPixelFormat; }
  std::uint32_t getPixelType() const { return mPixelType; }
  std::uint32_t getInternalFormat() const { return mInternalFormat; }
  /// The texture's size and GL name; 0 when there is no texture. The width
  /// and height are those of the layout for a CPU-only buffer too.
  std::uint32_t getGPUTexWidth() const { return mTexWidth; }
  std::uint32_t getGPUTexHeight() const { return mTexHeight; }
  std::uint32_t getGPUTexId() const { return mTexId; }
  std::uint32_t getPixelBufferId() const { return mPixelBufferId; }

private:
  void createTexture();
  void uploadDirect();
  bool uploadThroughPixelBuffer();

  std::uint32_t mChannels;
  std::uint32_t mAlignment;
  GPUBehavio mBehaviour;
  std::uint32_t mElementCount = 0;
  std::uint64_t mCPUBufferSize = 0;
  std::uint64_t mDataSize = 0;
  std::uint8_t* mData = nullptr;
  std::uint32_t mTextureTarget;
  std::uint32_t mPixelFormat;
  std::uint32_t mPixelType;
  std::uint32_t mInternalFormat;
  std::uint32_t mTexWidth = 0;
  std::uint32_t mTexHeight = 0;
  std::uint32_t mTexId = 0;
  std::uint32_t mPixelBufferId = 0;
  GPUType mGPUType;
};

} // namespace qz
