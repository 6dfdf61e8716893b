// The CPU array mirrored into a texture: its sizes (64-bit, so that large
// four-channel buffers cannot wrap), the CPU-only form, and both upload
// paths read back from the real texture on the test context.

#include "GLTestContext.h"
#include "RenderingTestSupport.h"

#include <qzRendering/qzGPUTextureBuffer.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using qz::qzGPUTextureBuffer;
using TB = qzGPUTextureBuffer;

// Clears errors left by earlier tests, so that a later check blames the right call. glGetError()
// hands out one recorded error at a time, hence the loop. It needs a current context.
void drainGlErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// The expected rows follow one rule. The width is the smallest power of two whose square holds the
// elements, kept between 16 and 4096, and the height is the number of rows then needed. For 257
// elements, 16 x 16 is too small, so the width is 32 and the height 9, which makes 288 texels. The
// data size covers whole rows, and the CPU size rounds it up to the alignment: 48 bytes become 64
// under ALIGN_32. Half floats count four bytes a channel, as the array holds them as full floats.
TEST(GPUTextureBuffer, LayoutTable) {
  const struct {
    std::uint32_t elements;
    TB::ChannelCount channels;
    TB::GPUType type;
    TB::BufferAlignment alignment;
    std::uint64_t width, height, dataSize, cpuSize;
  } cases[] = {
      {0, TB::ONE_CHANNEL, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, 0, 0, 0, 0},
      {1, TB::ONE_CHANNEL, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, 16, 1, 16, 16},
      {256, TB::ONE_CHANNEL, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, 16, 16, 256, 256},
      {257, TB::ONE_CHANNEL, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, 32, 9, 288, 288},
      // The power of two is exact: 256 x 256, not the 512 a rounded logarithm gives.
      {65536, TB::FOUR_CHANNELS, TB::GPU_HALF_FLOAT, TB::ALIGN_4, 256, 256, 65536ull * 16, 65536ull * 16},
      {65537, TB::ONE_CHANNEL, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, 512, 129, 512 * 129, 512 * 129},
      {20000000, TB::ONE_CHANNEL, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, 4096, 4883, 4096ull * 4883, 4096ull * 4883},
      {10, TB::THREE_CHANNELS, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, 16, 1, 48, 48},
      {10, TB::THREE_CHANNELS, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_32, 16, 1, 48, 64},
      {10, TB::TWO_CHANNELS, TB::GPU_UNSIGNED_INT, TB::ALIGN_8, 16, 1, 128, 128},
      {100000, TB::TWO_CHANNELS, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, 512, 196, 200704, 200704},
      // Beyond 2^32 bytes: a 32-bit product would wrap to a small array that
      // the writers then overrun.
      {300000000, TB::FOUR_CHANNELS, TB::GPU_FLOAT, TB::ALIGN_4, 4096, 73243, 4800053248ull, 4800053248ull},
      {0xFFFFFFFFu, TB::FOUR_CHANNELS, TB::GPU_FLOAT, TB::ALIGN_64, 4096, 1048576, 68719476736ull,
       68719476736ull},
  };
  for (const auto& c : cases) {
    const TB::Layout layout = TB::ComputeLayout(c.elements, c.channels, c.type, c.alignment);
    EXPECT_EQ(layout.width, c.width) << c.elements;
    EXPECT_EQ(layout.height, c.height) << c.elements;
    EXPECT_EQ(layout.dataSizeByte, c.dataSize) << c.elements;
    EXPECT_EQ(layout.cpuBufferSizeByte, c.cpuSize) << c.elements;
  }
}

// A half float texture still takes GL_FLOAT pixels: the array holds 32-bit floats and GL narrows
// them during the upload.
TEST(GPUTextureBuffer, FormatsByChannelsAndType) {
  // The integer textures take the *_INTEGER pixel formats.
  const struct {
    TB::ChannelCount channels;
    TB::GPUType type;
    GLenum internal, format, pixelType;
  } cases[] = {
      {TB::ONE_CHANNEL, TB::GPU_UNSIGNED_BYTE, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
      {TB::TWO_CHANNELS, TB::GPU_UNSIGNED_BYTE, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
      {TB::ONE_CHANNEL, TB::GPU_UNSIGNED_INT, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
      {TB::FOUR_CHANNELS, TB::GPU_UNSIGNED_INT, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT},
      {TB::FOUR_CHANNELS, TB::GPU_HALF_FLOAT, GL_RGBA16F, GL_RGBA, GL_FLOAT},
      {TB::THREE_CHANNELS, TB::GPU_FLOAT, GL_RGB32F, GL_RGB, GL_FLOAT},
  };
  // CPU_ONLY lets the formats be checked without a GL context.
  for (const auto& c : cases) {
    const TB buffer(c.channels, c.type, TB::ALIGN_4, TB::CPU_ONLY);
    EXPECT_EQ(buffer.getInternalFormat(), c.internal);
    EXPECT_EQ(buffer.getPixelFormat(), c.format);
    EXPECT_EQ(buffer.getPixelType(), c.pixelType);
    EXPECT_EQ(buffer.getTextureTarget(), GLenum(GL_TEXTURE_2D));
  }
}

TEST(GPUTextureBuffer, CpuOnlyBufferHoldsAnAlignedArrayAndNoTexture) {
  // No GL call at all: this runs without a context.
  TB buffer(TB::THREE_CHANNELS, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_32, TB::CPU_ONLY);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.getData(), nullptr);
  buffer.resizeBuffer(10);
  ASSERT_FALSE(buffer.empty());
  EXPECT_EQ(buffer.getElementCount(), 10u);
  // Ten elements take one row of 16 texels, or 48 bytes at three channels, and the 32-byte
  // alignment raises the allocation to 64.
  EXPECT_EQ(buffer.getRealCPUBufferSizeByte(), 64u);
  EXPECT_EQ(buffer.getDataSizeByte(), 48u);
  EXPECT_EQ(buffer.getGPUTexWidth(), 16u);
  EXPECT_EQ(buffer.getGPUTexHeight(), 1u);
  EXPECT_EQ(buffer.getGPUTexId(), 0u);
  EXPECT_EQ(buffer.getPixelBufferId(), 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.getData()) % 32, 0u);
  // Writes the whole allocation, including the 16 bytes past the texel data. The check of byte 63
  // below shows that this padding belongs to the array.
  std::memset(buffer.editData(), 0xAB, buffer.getRealCPUBufferSizeByte());
  buffer.uploadBufferToGPU();
  EXPECT_EQ(buffer.getData()[63], 0xAB);

  // A size of zero empties the buffer but leaves it usable, so the next resize must allocate
  // again.
  buffer.resizeBuffer(0);
  EXPECT_TRUE(buffer.empty());
  buffer.resizeBuffer(5000);
  EXPECT_EQ(buffer.getElementCount(), 5000u);
  buffer.clearBuffer();
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.getElementCount(), 0u);
  EXPECT_EQ(buffer.getRealCPUBufferSizeByte(), 0u);
  EXPECT_EQ(buffer.getGPUTexWidth(), 0u);
}

/// Texel bytes of every element, numbered so that a shifted row shows; the
/// float forms hold values that a half float keeps exactly.
void fillNumbered(TB& buffer, std::uint32_t seed) {
  // The number of channel values that belong to elements. The total below also counts the unused
  // texels at the end of the last row: 1000 elements in a 32 x 32 texture leave 24 of them.
  const std::uint64_t channels = std::uint64_t(buffer.getElementCount()) * buffer.getChannelCount();
  const std::uint64_t total = std::uint64_t(buffer.getGPUTexWidth()) * buffer.getGPUTexHeight() *
                              buffer.getChannelCount();
  std::uint8_t* data = buffer.editData();
  for (std::uint64_t i = 0; i < total; ++i) {
    // The unused tail is set to zero, so that a comparison of the whole texture has defined bytes
    // on both sides.
    const std::uint32_t value = i < channels ? std::uint32_t(i * 7 + seed) : 0;
    switch (buffer.getGPUType()) {
    case TB::GPU_UNSIGNED_BYTE: data[i] = std::uint8_t(value); break;
    case TB::GPU_UNSIGNED_INT: {
      // The unsigned product wraps at 32 bits, which spreads small numbers over all four bytes of
      // the word. A lost or swapped high byte then shows.
      const std::uint32_t word = value * 2654435761u;
      std::memcpy(data + 4 * i, &word, 4);
      break;
    }
    default: {
      // The largest value is 2047 * 0.25 = 511.75. Every value fits the 11 significant bits of a
      // half float, so the read back can be compared bit for bit.
      const float f = float(value % 2048) * 0.25f;
      std::memcpy(data + 4 * i, &f, 4);
    }
    }
  }
}

// Reads level 0 back in the format and type of the upload, so the bytes can be compared with the
// array directly. Rows are at least 16 texels wide and a power of two, so each is a multiple of
// four bytes and the pack alignment adds no padding.
std::vector<std::uint8_t> readBack(const TB& buffer) {
  std::vector<std::uint8_t> bytes(buffer.getDataSizeByte());
  glBindTexture(GL_TEXTURE_2D, buffer.getGPUTexId());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, buffer.getPixelFormat(), buffer.getPixelType(), bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return bytes;
}

TEST(GPUTextureBuffer, DirectAndPixelBufferUploadsReadBackAsTheArray) {
  QZ_REQUIRE_GL();
  drainGlErrors();
  const TB::GPUType types[] = {TB::GPU_UNSIGNED_BYTE, TB::GPU_UNSIGNED_INT, TB::GPU_HALF_FLOAT, TB::GPU_FLOAT};
  for (const TB::GPUBehavio behaviour : {TB::DIRECT_UPLOAD, TB::PIXEL_BUFFER_UPLOAD}) {
    for (const TB::GPUType type : types) {
      for (std::uint32_t channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(testing::Message() << "behaviour " << behaviour << " type " << type << " channels " << channels);
        TB buffer(TB::ChannelCount(channels), type, TB::ALIGN_4, behaviour);
        // The root of 1000 is about 31.6, so the width is 32, and 1000 / 32 rounds up to 32 rows.
        buffer.resizeBuffer(1000);
        ASSERT_NE(buffer.getGPUTexId(), 0u);
        EXPECT_EQ(buffer.getPixelBufferId() != 0, behaviour == TB::PIXEL_BUFFER_UPLOAD);
        EXPECT_EQ(buffer.getGPUTexWidth(), 32u);
        EXPECT_EQ(buffer.getGPUTexHeight(), 32u);
        // Twice: the second upload goes through the orphaned pixel buffer.
        for (const std::uint32_t seed : {1u, 100u}) {
          fillNumbered(buffer, seed);
          buffer.uploadBufferToGPU();
          ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
          const std::vector<std::uint8_t> bytes = readBack(buffer);
          ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
          EXPECT_EQ(std::memcmp(bytes.data(), buffer.getData(), bytes.size()), 0) << "seed " << seed;
        }
      }
    }
  }
  // An unpack buffer left bound would make later texture uploads take their pointers as offsets
  // into it. Starting at -1 tells a query that wrote nothing from a real zero.
  GLint unpackBuffer = -1;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  EXPECT_EQ(unpackBuffer, 0);
}

TEST(GPUTextureBuffer, ClearDeletesTheTextureAndPixelBuffer) {
  QZ_REQUIRE_GL();
  TB buffer(TB::TWO_CHANNELS, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, TB::PIXEL_BUFFER_UPLOAD);
  buffer.resizeBuffer(100);
  // The names are kept because the getters return 0 after the clear, while GL must still be asked
  // about the old objects.
  const GLuint texture = buffer.getGPUTexId();
  const GLuint pixels = buffer.getPixelBufferId();
  ASSERT_TRUE(glIsTexture(texture));
  ASSERT_TRUE(glIsBuffer(pixels));
  buffer.clearBuffer();
  EXPECT_EQ(buffer.getGPUTexId(), 0u);
  EXPECT_EQ(buffer.getPixelBufferId(), 0u);
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_FALSE(glIsBuffer(pixels));
  // An upload after the clear must do nothing, and in particular raise no GL error.
  buffer.uploadBufferToGPU();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GPUTextureBuffer, TextureTallerThanTheLimitLeavesTheBufferEmpty) {
  QZ_REQUIRE_GL();
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  ASSERT_GT(maxSize, 0);
  qztest::LogCapture log;
  // One row more than the limit, at the widest 4096 columns.
  TB buffer(TB::ONE_CHANNEL, TB::GPU_UNSIGNED_BYTE, TB::ALIGN_4, TB::DIRECT_UPLOAD);
  // With a limit of 16384, for example, this asks for 67108865 elements, which need 16385 rows of
  // 4096. The refusal has to come before any array or texture is kept, as the checks below show.
  buffer.resizeBuffer(std::uint32_t(4096u * std::uint32_t(maxSize) + 1));
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(buffer.getElementCount(), 0u);
  EXPECT_EQ(buffer.getRealCPUBufferSizeByte(), 0u);
  EXPECT_EQ(buffer.getGPUTexId(), 0u);
  EXPECT_TRUE(log.has(qz::WARNING, "gl", "exceed the largest texture size"));
  buffer.uploadBufferToGPU();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
