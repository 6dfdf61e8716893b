/*
 * Holds a flat array on the CPU and mirrors it in a 2D texture. resizeBuffer picks the texture's
 * width and height, allocates the memory and creates the GL objects; the owner then writes into
 * the memory and calls uploadBufferToGPU, which sends the whole array, through a pixel buffer if
 * that behaviour was chosen. With CPU_ONLY no GL call is made. Otherwise resizing, uploading and
 * destroying a filled buffer need a current GL context.
 */
#include <qzRendering/qzGPUTextureBuffer.h>

#include <qzSystem/qzLogObject.h>

#include <GL/glew.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace qz {

namespace {

// Width limits in texels: 10 elements still get a row of 16.
constexpr std::uint64_t kMinWidth = 16;
constexpr std::uint64_t kMaxWidth = 4096;

// Indexed by channel count - 1, then by GPU type. The unsigned-integer
// textures take the *_INTEGER pixel formats: an integer internal format fed
// from GL_RED..GL_RGBA is refused with GL_INVALID_OPERATION.
constexpr GLenum kInternalFormats[4][4] = {{GL_R8, GL_R32UI, GL_R16F, GL_R32F},
                                           {GL_RG8, GL_RG32UI, GL_RG16F, GL_RG32F},
                                           {GL_RGB8, GL_RGB32UI, GL_RGB16F, GL_RGB32F},
                                           {GL_RGBA8, GL_RGBA32UI, GL_RGBA16F, GL_RGBA32F}};
constexpr GLenum kPixelFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
constexpr GLenum kIntegerPixelFormats[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};
// Half floats are handed over as full floats and converted by GL, hence GL_FLOAT twice.
constexpr GLenum kPixelTypes[4] = {GL_UNSIGNED_BYTE, GL_UNSIGNED_INT, GL_FLOAT, GL_FLOAT};

std::uint32_t validChannels(qzGPUTextureBuffer::ChannelCount channels) {
  assert(channels >= 1 && channels <= 4);
  return std::clamp<std::uint32_t>(channels, 1, 4);
}

// With asserts off, a value out of range falls back to bytes, so the format tables are not indexed
// past their end.
qzGPUTextureBuffer::GPUType validType(qzGPUTextureBuffer::GPUType type) {
  assert(type <= qzGPUTextureBuffer::GPU_FLOAT);
  return type <= qzGPUTextureBuffer::GPU_FLOAT ? type : qzGPUTextureBuffer::GPU_UNSIGNED_BYTE;
}

// Aligned allocation needs a power of two; another value is raised to one.
std::uint32_t validAlignment(std::uint32_t alignment) {
  assert(alignment != 0 && (alignment & (alignment - 1)) == 0);
  // 3 becomes 4, 0 becomes 1, and a value above 4096 ends at 4096.
  std::uint32_t power = 1;
  while (power < alignment && power < 4096) power <<= 1;
  return power;
}

} // namespace

// Size in the CPU array, not on the card: a half float takes 4 bytes here because it is uploaded
// from a float.
std::uint32_t qzGPUTextureBuffer::BytesPerChannel(GPUType type) { return type == GPU_UNSIGNED_BYTE ? 1 : 4; }

// Whole rows are counted, so the size may exceed the elements asked for. 100 elements of four
// half-float channels give width 16, height 7, 112 texels of 16 bytes, 1792 bytes; the CPU size is
// then rounded up to the alignment. Above 4096 * 4096 elements only the height grows.
qzGPUTextureBuffer::Layout qzGPUTextureBuffer::ComputeLayout(std::uint32_t elements, ChannelCount channels,
                                                             GPUType type, BufferAlignment alignment) {
  Layout layout;
  if (elements == 0) return layout;
  // The smallest power of two whose square holds the elements, in integers:
  // through logarithms 65536 could come out as 512 columns instead of 256.
  std::uint64_t width = 1;
  while (width * width < elements && width < kMaxWidth) width <<= 1;
  layout.width = std::clamp(width, kMinWidth, kMaxWidth);
  layout.height = (std::uint64_t(elements) + layout.width - 1) / layout.width;
  layout.dataSizeByte = layout.height * layout.width * validChannels(channels) * BytesPerChannel(validType(type));
  const std::uint64_t align = validAlignment(alignment);
  layout.cpuBufferSizeByte = (layout.dataSizeByte + align - 1) / align * align;
  return layout;
}

qzGPUTextureBuffer::qzGPUTextureBuffer(ChannelCount channels, GPUType type, BufferAlignment alignment,
                                       GPUBehavio behaviour)
    : mChannels(validChannels(channels)), mAlignment(validAlignment(alignment)),
      mBehaviour(behaviour <= PIXEL_BUFFER_UPLOAD ? behaviour : CPU_ONLY), mTextureTarget(GL_TEXTURE_2D),
      mGPUType(validType(type)) {
  // Both indexes are in range because the initialisers passed them through validChannels and
  // validType.
  mInternalFormat = kInternalFormats[mChannels - 1][mGPUType];
  mPixelFormat = mGPUType == GPU_UNSIGNED_INT ? kIntegerPixelFormats[mChannels - 1] : kPixelFormats[mChannels - 1];
  mPixelType = kPixelTypes[mGPUType];
}

qzGPUTextureBuffer::~qzGPUTextureBuffer() { clearBuffer(); }

// Returns to the empty state; the ids of 0 and the null pointer make a second call do nothing.
void qzGPUTextureBuffer::clearBuffer() {
  if (mTexId != 0) {
    const GLuint name = mTexId;
    glDeleteTextures(1, &name);
    mTexId = 0;
  }
  if (mPixelBufferId != 0) {
    const GLuint name = mPixelBufferId;
    glDeleteBuffers(1, &name);
    mPixelBufferId = 0;
  }
  // The alignment must be the one given to operator new in resizeBuffer.
  if (mData) ::operator delete(mData, std::align_val_t(mAlignment));
  mData = nullptr;
  mElementCount = 0;
  mCPUBufferSize = 0;
  mDataSize = 0;
  mTexWidth = 0;
  mTexHeight = 0;
}

// Old contents are not kept, and the new memory is uninitialised until the owner writes it. After
// a refusal or a failed allocation the buffer stays empty with its sizes at 0, so callers have to
// check before writing.
void qzGPUTextureBuffer::resizeBuffer(std::uint32_t elements) {
  clearBuffer();
  if (elements == 0) return;
  const Layout layout = ComputeLayout(elements, ChannelCount(mChannels), mGPUType, BufferAlignment(mAlignment));

  if (mBehaviour != CPU_ONLY) {
    // Stays 0 if GL gives no answer, and then every size is refused.
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (layout.height > std::uint64_t(std::max(maxSize, 0)) || layout.width > std::uint64_t(std::max(maxSize, 0))) {
      qzLogObject(WARNING, "gl", qzLog::editPtr())
          << "Texture buffer of " << elements << " elements refused: " << layout.width << " x " << layout.height
          << " texels exceed the largest texture size " << maxSize;
      return;
    }
  }
  mData = static_cast<std::uint8_t*>(
      ::operator new(layout.cpuBufferSizeByte, std::align_val_t(mAlignment), std::nothrow));
  if (!mData) {
    qzLogObject(WARNING, "gl", qzLog::editPtr())
        << "Texture buffer of " << elements << " elements: cannot allocate " << layout.cpuBufferSizeByte << " bytes";
    return;
  }
  mElementCount = elements;
  mTexWidth = std::uint32_t(layout.width);
  mTexHeight = std::uint32_t(layout.height);
  mDataSize = layout.dataSizeByte;
  mCPUBufferSize = layout.cpuBufferSizeByte;
  if (mBehaviour != CPU_ONLY) createTexture();
}

void qzGPUTextureBuffer::createTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  mTexId = texture;
  glBindTexture(GL_TEXTURE_2D, texture);
  // Only level 0 exists, so the default minifying filter, which wants mipmaps, would leave the
  // texture incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The array's contents are undefined until the first upload, so the
  // storage is made without reading them (and without reading a pixel
  // buffer a caller may have left bound).
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GLint(mInternalFormat), GLsizei(mTexWidth), GLsizei(mTexHeight), 0, mPixelFormat,
               mPixelType, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);

  if (mBehaviour == PIXEL_BUFFER_UPLOAD) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    mPixelBufferId = buffer;
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(mDataSize), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  }
}

void qzGPUTextureBuffer::uploadBufferToGPU() {
  if (mBehaviour == CPU_ONLY || mTexId == 0 || !mData) return;
  // Rows are a power of two of at least 16 texels, so 4 always fits them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // The direct copy is also the fallback when the pixel buffer cannot be mapped.
  if (mBehaviour != PIXEL_BUFFER_UPLOAD || !uploadThroughPixelBuffer()) uploadDirect();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

bool qzGPUTextureBuffer::uploadThroughPixelBuffer() {
  if (mPixelBufferId == 0) return false;
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, mPixelBufferId);
  // Orphaning the storage lets the driver hand out fresh memory while the
  // texture still reads the previous frame's.
  glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(mDataSize), nullptr, GL_STREAM_DRAW);
  void* mapped = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
  bool uploaded = false;
  if (mapped) {
    // Only the texel data go over; the alignment padding of the CPU buffer is not part of the
    // texture.
    std::memcpy(mapped, mData, std::size_t(mDataSize));
    // An unmap that reports lost contents leaves the buffer undefined: the
    // direct copy takes over.
    if (glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE) {
      glBindTexture(GL_TEXTURE_2D, mTexId);
      // With a pixel buffer bound, the null pointer means offset 0 in it.
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(mTexWidth), GLsizei(mTexHeight), mPixelFormat, mPixelType,
                      nullptr);
      glBindTexture(GL_TEXTURE_2D, 0);
      uploaded = true;
    }
  }
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  return uploaded;
}

void qzGPUTextureBuffer::uploadDirect() {
  // A pixel buffer left bound would turn mData into an offset.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, mTexId);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(mTexWidth), GLsizei(mTexHeight), mPixelFormat, mPixelType, mData);
  glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace qz
