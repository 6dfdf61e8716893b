// Buffer and texture uploads of the GL renderer on the real context: ranges,
// row alignment, compressed sizes, filters, the size checks that keep GL from
// reading past short CPU data, and releases.

#include "RendererTestSupport.h"

#include <qzRendering/qzGLMemoryObserver.h>
#include <qzRendering/TextureID.h>

#include <qzSceneGraph/qzPhysicalTextureId.h>

#include <numeric>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using qz::qzImage;
using qz::qzTexture;
using qztest::RendererTest;

// Wrap modes for S, T and R, in that order. The three differ, so a mix-up of the axes shows when
// the parameters are read back.
const qzTexture::WrapType kWraps[3] = {qzTexture::REPEAT, qzTexture::CLAMP_EDGE, qzTexture::CLAMP};

// Counts up from 1 and wraps from 255 to 0, so neighbouring bytes differ and shifted rows or
// offsets are noticed. Starting at 1 sets the data apart from a zeroed read-back buffer.
std::vector<unsigned char> bytes(std::size_t count) {
  std::vector<unsigned char> data(count);
  std::iota(data.begin(), data.end(), static_cast<unsigned char>(1));
  return data;
}

// Asks for the texture bound to the target on the active unit. The tests call it right after a
// load and so rely on the loader leaving its texture bound.
GLint texParameter(GLenum target, GLenum name) {
  GLint value = 0;
  glGetTexParameteriv(target, name, &value);
  return value;
}

using GLRendererUpload = RendererTest;

TEST_F(GLRendererUpload, BufferRangesFillOnlyWhatIsGivenAndRefuseWhatLiesOutside) {
  const std::vector<unsigned char> data = bytes(64);
  std::uint32_t id = 0;
  EXPECT_FALSE(mRenderer->onLoadVBuffer(id, nullptr, 64, 0, 64));
  EXPECT_EQ(id, 0u) << "null data creates nothing";

  // The arguments after the data are the full size, the offset and the length. The pointer is the
  // start of the whole data, not of the range: bytes 16 to 31 of it must land at 16 to 31 of the
  // buffer.
  ASSERT_TRUE(mRenderer->onLoadVBuffer(id, data.data(), 64, 16, 16));
  ASSERT_NE(id, 0u);
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 64) << "the first partial upload sizes the whole buffer";
  // The range that was uploaded is the part compared. The rest of the new buffer has no defined
  // content yet.
  std::vector<unsigned char> back(64, 0xEE);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, 64, back.data());
  EXPECT_TRUE(std::equal(data.begin() + 16, data.begin() + 32, back.begin() + 16));

  // An id other than 0 tells the loader that the buffer exists, so the second range is written
  // into it.
  const std::uint32_t kept = id;
  ASSERT_TRUE(mRenderer->onLoadVBuffer(id, data.data(), 64, 48, 16));
  EXPECT_EQ(id, kept) << "later ranges fill the same buffer";
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, 64, back.data());
  EXPECT_TRUE(std::equal(data.begin() + 48, data.end(), back.begin() + 48));

  struct Case {
    std::size_t offset, length;
  };
  qztest::LogCapture log;
  // 60 + 8 ends at 68, past the 64 bytes. Offset 65 lies outside even with length 0.
  // std::size_t(-4) is a huge length, and 8 plus it wraps round to 4, so a check on the plain sum
  // would accept it.
  for (const Case c : {Case{60, 8}, Case{65, 0}, Case{8, std::size_t(-4)}}) {
    EXPECT_FALSE(mRenderer->onLoadVBuffer(id, data.data(), 64, c.offset, c.length)) << c.offset;
    // A new id of 0 per case shows that a refused load doesn't create an index buffer first.
    std::uint32_t fresh = 0;
    EXPECT_FALSE(mRenderer->onLoadIBuffer(fresh, data.data(), 64, c.offset, c.length)) << c.offset;
    EXPECT_EQ(fresh, 0u);
  }
  EXPECT_TRUE(log.has(qz::WARNING, "gl", "lies outside the 64 bytes"));
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererUpload, ReleasingABufferDeletesItAndDropsTheBond) {
  qz::qzIndexBuffer indices(6, qz::qzIndexBuffer::IBT_32);
  upload(indices);
  // The name is copied before the release, because the identifier is gone afterwards and
  // glIsBuffer still needs the number.
  const std::uint32_t name = qz::glNameOf(indices.getIdentifier());
  ASSERT_TRUE(glIsBuffer(name));
  indices.release();
  EXPECT_EQ(indices.getIdentifier(), nullptr);
  EXPECT_FALSE(glIsBuffer(name));
  // The two functions answer differently for a buffer without an identifier: releaseIBuffer
  // returns true, releaseVBuffer false.
  EXPECT_TRUE(mRenderer->releaseIBuffer(&indices)) << "nothing left to release is still a success";
  EXPECT_FALSE(mRenderer->releaseVBuffer(&indices)) << "no identifier";
  EXPECT_FALSE(mRenderer->releaseVBuffer(nullptr));
}

TEST_F(GLRendererUpload, OddWidthRgbRowsReadBackEqualWhateverTheUnpackAlignment) {
  // A row is 5 * 3 = 15 bytes. With alignment 4, GL would start the rows at 0, 16 and 32 and so
  // skew the tightly packed image, unless the loader sets the alignment it needs.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const std::int32_t size[3] = {5, 3, 1};
  const std::vector<unsigned char> data = bytes(5 * 3 * 3);
  std::uint32_t id = 0;
  ASSERT_TRUE(mRenderer->onLoad2DTextureWithoutMipMaping(id, qzImage::IT_RGB888, data.data(), data.size(), size, 2, 0,
                                                         1.0f, Wm4::ColorRGBA::BLACK, kWraps, qzTexture::NEAREST));
  std::vector<unsigned char> back(data.size(), 0);
  // Reading back has the same padding. With pack alignment 4 the third row would run from 32 to
  // 46, past the 45 bytes of the vector.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(back, data);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
  // The observer keeps its records by GL name, so the id from the loader finds the entry.
  const auto* record = mRenderer->getGLMemoryObserver()->getTextureRecord(id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mInternalFormat, GLenum(GL_RGB8));
  EXPECT_EQ(record->mWidth, 5);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererUpload, CompressedLevelsUseWholeBlocks) {
  struct Case {
    qzImage::FormatMode mode;
    std::int32_t width, height;
    GLint bytes;
  };
  // 10 x 6 texels take 3 x 2 blocks: 6 * 8 = 48 bytes for DXT1 and 6 * 16 = 96 for DXT5. A single
  // texel still takes a whole block. IT_DXT1_ALPHA counts 16 bytes per block, as DXT5 does.
  for (const Case c : {Case{qzImage::IT_DXT1, 10, 6, 48}, Case{qzImage::IT_DXT1_ALPHA, 4, 4, 16},
                       Case{qzImage::IT_DXT5, 10, 6, 96}, Case{qzImage::IT_DXT5, 1, 1, 16}}) {
    EXPECT_EQ(qz::qzGLRenderer::LevelByteSize(c.mode, c.width, c.height), std::uint64_t(c.bytes));
    const std::vector<unsigned char> data(std::size_t(c.bytes), 0);
    const std::int32_t size[3] = {c.width, c.height, 1};
    std::uint32_t id = 0;
    ASSERT_TRUE(mRenderer->onLoad2DTextureWithoutMipMaping(id, c.mode, data.data(), data.size(), size, 2, 0, 1.0f,
                                                           Wm4::ColorRGBA::BLACK, kWraps, qzTexture::LINEAR));
    GLint stored = 0;
    // The size GL itself reports is a second check, independent of LevelByteSize.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &stored);
    EXPECT_EQ(stored, c.bytes) << c.width << " x " << c.height;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(GLRendererUpload, DxtWithAlphaImagesAreDrawnFromTheirDxt5Blocks) {
  // One DXT5 block, as the DXT driver stores IT_DXT1_ALPHA: alpha 64 in
  // both end points, colour pure green (RGB565 0x07E0) in both.
  const unsigned char block[16] = {64, 64, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0};
  const std::int32_t size[3] = {4, 4, 1};
  std::uint32_t id = 0;
  ASSERT_TRUE(mRenderer->onLoad2DTextureWithoutMipMaping(id, qzImage::IT_DXT1_ALPHA, block, sizeof block, size, 2, 0,
                                                         1.0f, Wm4::ColorRGBA::BLACK, kWraps, qzTexture::NEAREST));
  // GL decodes the block to 16 RGBA texels. If the data had been taken for DXT1, whose blocks are
  // 8 bytes, colour and alpha would not come out as below.
  std::vector<unsigned char> texels(4 * 4 * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  for (std::size_t i = 0; i < 16; ++i)
    EXPECT_EQ(std::vector<unsigned char>(texels.begin() + 4 * i, texels.begin() + 4 * i + 4),
              (std::vector<unsigned char>{0, 255, 0, 64}))
        << "texel " << i;

  // Drawn over the whole target, colour times alpha.
  qz::qzShader* shader =
      sourceShader("dxtAlpha", "#version 330 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n",
                   "#version 330 compatibility\nuniform sampler2D image;\nout vec4 color;\n"
                   "void main() { vec4 t = texture(image, vec2(0.5)); color = vec4(t.rgb * t.a, 1.0); }\n");
  ASSERT_NE(shader->getProgram(), 0u);
  // The program is used directly, without the shader manager. The sampler is never set and so
  // keeps its initial value 0, which is why the texture is bound on unit 0.
  glUseProgram(shader->getProgram());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, id);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // One triangle with corners at -1 and 3 covers the whole clip square, so there is no inner edge
  // through the centre pixel.
  glBegin(GL_TRIANGLES);
  glVertex2f(-1, -1);
  glVertex2f(3, -1);
  glVertex2f(-1, 3);
  glEnd();
  const std::vector<unsigned char> pixels = qztest::readBackBuffer();
  // Row kSize / 2 and column kSize / 2 give (kSize / 2) * kSize + kSize / 2 pixels, which is
  // (kSize / 2) * (kSize + 1), at 4 bytes each.
  const std::size_t centre = std::size_t((qztest::GLTestContext::kSize / 2) * (qztest::GLTestContext::kSize + 1) * 4);
  EXPECT_NEAR(pixels[centre], 0, 1);
  // Full green times alpha 64 / 255 gives 64; the tolerance of 1 allows for rounding in the shader
  // and the target.
  EXPECT_NEAR(pixels[centre + 1], 64, 1);
  EXPECT_NEAR(pixels[centre + 2], 0, 1);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLRendererUpload, FiltersAnisotropyAndFloatTextures) {
  // The first four fields go to the loader, the last three are what GL must report. The
  // magnification filter comes before the minification filter.
  struct Case {
    qzImage::FormatMode mode;
    qzTexture::FilterType filter;
    std::int32_t maxMip;
    float anisotropy;
    GLint mag, min;
    float expectedAnisotropy;
  };
  // An anisotropy of 0.5 is raised to 1, the least GL accepts. The two float formats get
  // GL_NEAREST for minification whatever filter is asked for, and the third case's limit of 3 mip
  // levels is not passed on for them.
  const Case cases[] = {
      {qzImage::IT_RGBA8888, qzTexture::NEAREST_NEAREST, 0, 0.5f, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, 1.0f},
      {qzImage::IT_RGBA8888, qzTexture::NEAREST_LINEAR, 0, 4.0f, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, 4.0f},
      {qzImage::IT_RGBA32F, qzTexture::LINEAR_LINEAR, 3, 1.0f, GL_LINEAR, GL_NEAREST, 1.0f},
      {qzImage::IT_RGB32F, qzTexture::LINEAR, 0, 1.0f, GL_LINEAR, GL_NEAREST, 1.0f},
  };
  for (const Case& c : cases) {
    const std::int32_t size[3] = {4, 4, 1};
    const std::vector<unsigned char> data(std::size_t(qz::qzGLRenderer::LevelByteSize(c.mode, 4, 4)), 0);
    std::uint32_t id = 0;
    ASSERT_TRUE(mRenderer->onLoad2DTextureWithAutomaticMipMaping(id, c.mode, data.data(), data.size(), size, 2,
                                                                 c.maxMip, c.anisotropy, Wm4::ColorRGBA::WHITE,
                                                                 kWraps, c.filter));
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.mag) << c.mode;
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.min) << c.mode;
    // 1000 is GL's initial value for this parameter, so finding it means the loader left it alone.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), 1000)
        << "no level limit without mip levels, none for float textures";
    GLfloat anisotropy = 0.0f;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(anisotropy, c.expectedAnisotropy);
    GLfloat border[4] = {};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_EQ(border[0], 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.mode;
  }
}

TEST_F(GLRendererUpload, EveryUploadableFormatGoesUpWithoutGLError) {
  // Relies on the order of the enum: modes below IT_JPG are taken as formats GL can store. A
  // format added below it is tested without a change here, and one without a GL form would fail.
  for (int mode = 0; mode < qzImage::IT_JPG; ++mode) {
    // The two cube formats are passed over because this loop goes through the 2D loader.
    if (mode == qzImage::IT_CUBE_RGB888 || mode == qzImage::IT_CUBE_RGBA8888) continue;
    const auto format = qzImage::FormatMode(mode);
    // 8 x 4 is made of whole 4 x 4 blocks, so the same size fits compressed and plain formats.
    const std::int32_t size[3] = {8, 4, 1};
    // The data has exactly the length LevelByteSize gives, so the test also fails if the loader's
    // own check asks for more than that.
    const std::vector<unsigned char> data(std::size_t(qz::qzGLRenderer::LevelByteSize(format, 8, 4)), 0);
    std::uint32_t id = 0;
    ASSERT_TRUE(mRenderer->onLoad2DTextureWithoutMipMaping(id, format, data.data(), data.size(), size, 2, 0, 1.0f,
                                                           Wm4::ColorRGBA::BLACK, kWraps, qzTexture::NEAREST));
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 8) << qzImage::GetFormatName(mode);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << qzImage::GetFormatName(mode);
  }
}

TEST_F(GLRendererUpload, ShortImagesAreRefusedBeforeAnyUpload) {
  // One byte short of what each loader would read.
  const std::int32_t size[3] = {4, 4, 2};
  const std::vector<unsigned char> data(4 * 4 * 2 * 4, 0);
  const std::size_t level2d = 4 * 4 * 4;
  // Probes the next free name. If this gives 7, the probe at the end must give 8; a loader that
  // had made a texture in between would have taken 8 and pushed it to 9.
  GLuint before = 0;
  glGenTextures(1, &before);
  glDeleteTextures(1, &before);
  qztest::LogCapture log;
  std::uint32_t id = 0;
  // 63 of the 64 bytes a 4 x 4 RGBA image needs. The calls below follow the same idea: 15 of 16
  // bytes for a DXT5 block and 127 of 128 for the 4 x 4 x 2 volume.
  EXPECT_FALSE(mRenderer->onLoad2DTextureWithoutMipMaping(id, qzImage::IT_RGBA8888, data.data(), level2d - 1, size, 2,
                                                          0, 1.0f, Wm4::ColorRGBA::BLACK, kWraps, qzTexture::LINEAR));
  EXPECT_FALSE(mRenderer->onLoad2DTextureWithAutomaticMipMaping(id, qzImage::IT_DXT5, data.data(), 15, size, 2, 0,
                                                                1.0f, Wm4::ColorRGBA::BLACK, kWraps,
                                                                qzTexture::LINEAR));
  EXPECT_FALSE(mRenderer->onLoad1D3DTexture(id, qzImage::IT_RGBA8888, data.data(), data.size() - 1, size, 3, 0, 1.0f,
                                            Wm4::ColorRGBA::BLACK, kWraps, qzTexture::LINEAR));
  EXPECT_FALSE(mRenderer->onLoad2DTextureWithoutMipMaping(id, qzImage::IT_PNG, data.data(), data.size(), size, 2, 0,
                                                          1.0f, Wm4::ColorRGBA::BLACK, kWraps, qzTexture::LINEAR))
      << "a compressed file format has no GL form";
  // The first level is complete and the second has 3 of its 16 bytes. The sizes of the whole chain
  // therefore have to be checked before a texture is made.
  const qz::qzGLRenderer::LevelData levels[2] = {{data.data(), level2d, 4, 4}, {data.data(), 3, 2, 2}};
  EXPECT_FALSE(mRenderer->onLoad2DTextureWithManualMipMaping(id, qzImage::IT_RGBA8888, levels, 2, 2, 1, 1.0f,
                                                             Wm4::ColorRGBA::BLACK, kWraps, qzTexture::LINEAR));
  // Five faces are complete and the sixth points at the short level, so a check that stops before
  // the last face would let it through.
  const qz::qzGLRenderer::LevelData* faces[6] = {levels, levels, levels, levels, levels, levels + 1};
  EXPECT_FALSE(mRenderer->onLoadCubeTexture(id, qzImage::IT_RGBA8888, faces, 1, 0, 1.0f, Wm4::ColorRGBA::BLACK,
                                            kWraps, qzTexture::LINEAR));
  EXPECT_EQ(id, 0u);
  GLuint after = 0;
  glGenTextures(1, &after);
  EXPECT_EQ(after, before + 1) << "no texture object was made (names are handed out in order)";
  glDeleteTextures(1, &after);
  EXPECT_TRUE(log.has(qz::WARNING, "gl", "needs 64 bytes, 63 given"));
  EXPECT_EQ(mRenderer->getGLMemoryObserver()->getTextureCount(), 0u);
}

/// Bytes that end where an unreadable page begins, so that GL reading one
/// byte past them faults instead of going unnoticed.
class GuardedBytes {
public:
  // Maps two pages and closes the second. The data is placed against the border: with pages of
  // 4096 bytes and a count of 32 it starts at offset 4064, and byte 32 would already be in the
  // closed page.
  explicit GuardedBytes(std::size_t count) : mPage(std::size_t(sysconf(_SC_PAGESIZE))) {
    mMapping = mmap(nullptr, 2 * mPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not null. Turning it into null lets the
    // destructor and the next line use a plain test.
    if (mMapping == MAP_FAILED) mMapping = nullptr;
    // After a failed mapping or for more than one page of data, mData stays null. The caller has
    // to check data() before using it.
    if (!mMapping || count > mPage) return;
    mprotect(static_cast<char*>(mMapping) + mPage, mPage, PROT_NONE);
    mData = static_cast<unsigned char*>(mMapping) + mPage - count;
    std::iota(mData, mData + count, static_cast<unsigned char>(1));
  }
  // Unmaps both pages, also when the count was too large and no data was placed.
  ~GuardedBytes() {
    if (mMapping) munmap(mMapping, 2 * mPage);
  }
  // A copy would unmap the same pages a second time, so copying is ruled out.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  const unsigned char* data() const { return mData; }

private:
  std::size_t mPage;
  void* mMapping = nullptr;
  unsigned char* mData = nullptr;
};

TEST_F(GLRendererUpload, ImagesAreCheckedAgainstWhatGLReadsNotTheTableByteCount) {
  // GL reads 16- and 24-bit depth as floats and RGB5_A1 as four bytes per
  // texel; volumes with odd rows would be read padded to the unpack alignment;
  // 1D mip-maps are built from uncompressed texels, so S3TC data is refused;
  // sizes whose byte count passes 64 bits must not wrap to a small need.
  struct Case {
    qzImage::FormatMode mode;
    std::int32_t dimension;
    std::int32_t size[3];
    // Number of bytes handed to the loader, which is also where the readable memory ends.
    std::size_t bytes;
    bool uploaded;
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // 16-bit depth for 4 x 4 texels is refused with 32 bytes and taken with 64. The RGB volume has
  // rows of 9 bytes that alignment 4 would pad to 12. The last two sizes need 2^64 and 2^68 bytes,
  // which both wrap to 0 in 64 bits, so 16 bytes would seem enough.
  for (const Case& c : {Case{qzImage::IT_DEPTH16, 2, {4, 4, 1}, 4 * 4 * 2, false},
                        Case{qzImage::IT_DEPTH24, 2, {4, 4, 1}, 4 * 4 * 3, false},
                        Case{qzImage::IT_RGB5_A1, 2, {4, 4, 1}, 4 * 4 * 2, false},
                        Case{qzImage::IT_DEPTH16, 2, {4, 4, 1}, 4 * 4 * 4, true},
                        Case{qzImage::IT_RGB5_A1, 2, {3, 3, 1}, 3 * 3 * 4, true},
                        Case{qzImage::IT_RGB888, 3, {3, 3, 3}, 3 * 3 * 3 * 3, true},
                        Case{qzImage::IT_DXT1, 1, {16, 1, 1}, 4 * 8, false},
                        Case{qzImage::IT_RGBA32F, 2, {1 << 30, 1 << 30, 1}, 16, false},
                        Case{qzImage::IT_RGBA8888, 3, {1 << 22, 1 << 22, 1 << 22}, 16, false}}) {
    const GuardedBytes data(c.bytes);
    // Data is null if the mapping failed, and the loader would then refuse it for another reason
    // than the one tested.
    ASSERT_NE(data.data(), nullptr);
    std::uint32_t id = 0;
    // Cases with one or three dimensions go to the 1D and 3D loader, the others to the 2D loader.
    const bool uploaded =
        c.dimension != 2
            ? mRenderer->onLoad1D3DTexture(id, c.mode, data.data(), c.bytes, c.size, c.dimension, 0, 1.0f,
                                           Wm4::ColorRGBA::BLACK, kWraps, qzTexture::NEAREST)
            : mRenderer->onLoad2DTextureWithoutMipMaping(id, c.mode, data.data(), c.bytes, c.size, 2, 0, 1.0f,
                                                         Wm4::ColorRGBA::BLACK, kWraps, qzTexture::NEAREST);
    EXPECT_EQ(uploaded, c.uploaded) << qzImage::GetFormatName(c.mode) << ", " << c.bytes << " bytes";
    if (c.dimension == 3 && c.uploaded) {
      std::vector<unsigned char> back(c.bytes, 0);
      // Lets GL write the 9-byte rows without padding, so the read-back fits its 81 bytes.
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_3D, 0, GL_RGB, GL_UNSIGNED_BYTE, back.data());
      EXPECT_EQ(back, std::vector<unsigned char>(data.data(), data.data() + c.bytes));
      GLint alignment = 0;
      glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
      EXPECT_EQ(alignment, 4) << "the caller's unpack alignment is put back";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << qzImage::GetFormatName(c.mode);
  }
}

TEST_F(GLRendererUpload, ManualLevelsCubeFacesVolumesAndDepth) {
  // 256 bytes, exactly the 4 x 4 x 4 RGBA volume below. The mip levels all begin at the start of
  // the same data and use 64, 16 and 4 bytes of it.
  const std::vector<unsigned char> data = bytes(4 * 4 * 4 * 4);
  const qz::qzGLRenderer::LevelData levels[3] = {
      {data.data(), 64, 4, 4}, {data.data(), 16, 2, 2}, {data.data(), 4, 1, 1}};
  std::uint32_t id = 0;
  ASSERT_TRUE(mRenderer->onLoad2DTextureWithManualMipMaping(id, qzImage::IT_RGBA8888, levels, 3, 2, 2, 1.0f,
                                                            Wm4::ColorRGBA::BLACK, kWraps,
                                                            qzTexture::LINEAR_LINEAR));
  GLint width = 0;
  // Level 2 of a 4 x 4 chain is 1 x 1, so its width shows that the last level went up.
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 1);

  const qz::qzGLRenderer::LevelData* faces[6] = {levels, levels, levels, levels, levels, levels};
  std::uint32_t cube = 0;
  ASSERT_TRUE(mRenderer->onLoadCubeTexture(cube, qzImage::IT_RGBA8888, faces, 3, 2, 1.0f, Wm4::ColorRGBA::BLACK, kWraps,
                                           qzTexture::LINEAR));
  // The negative z face is the last of the six, so its second level being 2 wide shows that the
  // upload ran through to the end.
  glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 1, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 2);
  // The third wrap mode, CLAMP, belongs to the R axis, which cube maps and volumes have beyond S
  // and T.
  EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R), GL_CLAMP);

  const std::int32_t volume[3] = {4, 4, 4};
  std::uint32_t id3 = 0;
  ASSERT_TRUE(mRenderer->onLoad1D3DTexture(id3, qzImage::IT_RGBA8888, data.data(), data.size(), volume, 3, 0, 1.0f,
                                           Wm4::ColorRGBA::BLACK, kWraps, qzTexture::LINEAR));
  GLint depth = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
  EXPECT_EQ(depth, 4);

  // A 32-bit depth image goes up as unsigned ints.
  std::vector<std::uint32_t> depths(16, 0x80000000u);
  const std::int32_t square[3] = {4, 4, 1};
  std::uint32_t depthId = 0;
  ASSERT_TRUE(mRenderer->onLoad2DTextureWithoutMipMaping(depthId, qzImage::IT_DEPTH32, depths.data(), 64, square, 2,
                                                         0, 1.0f, Wm4::ColorRGBA::BLACK, kWraps, qzTexture::NEAREST));
  std::vector<float> back(16, 0.0f);
  // Read as floats, 0x80000000 out of 0xFFFFFFFF is about 0.5. Taken for floats on the way in, the
  // same bits would be a negative zero and give 0. The tolerance leaves room for a depth format
  // with fewer bits.
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, back.data());
  EXPECT_NEAR(back[5], 0.5f, 1e-6f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  // The texture's physical id is released through the renderer.
  qz::qzPhysicalTextureId physical;
  // Ties the GL name of the first texture to a physical id, so that release() runs the callback
  // and reaches the renderer.
  physical.onLoad([](qz::qzBindable* b) { qz::qzGLRenderer::ReleaseTexture(b); }, new qz::TextureID(id));
  physical.release();
  EXPECT_FALSE(glIsTexture(id));
  EXPECT_EQ(physical.getIdentifier(), nullptr);
  EXPECT_FALSE(mRenderer->releaseTexture(&physical)) << "nothing left";
  // The local id still holds the old number after the release, so it can be used to show that the
  // observer has dropped its record.
  EXPECT_EQ(mRenderer->getGLMemoryObserver()->getTextureRecord(id), nullptr);
}

} // namespace
