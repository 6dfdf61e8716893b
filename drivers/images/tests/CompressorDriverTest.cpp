// The two image compressors through the I/O manager's compressor manager.

#include "ImgTestSupport.h"
#include "qzDxtDriver.h"

#include <gtest/gtest.h>

#include <squish.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using qz::qzImage;
using qztest::Pixel;

// One colour for the whole image: DXT blocks keep it nearly exactly.
qz::qzPointer<qzImage> plainImage(qzImage::FormatMode format, int width, int height, Pixel colour) {
  // Only the two raw formats make sense here, as any format but IT_RGBA8888 is filled with three
  // bytes per pixel and its alpha is dropped.
  const int bytes = format == qzImage::IT_RGBA8888 ? 4 : 3;
  qz::qzPointer<qzImage> image = new qzImage(format, width, height, nullptr, "plain");
  image->AllocateData();
  for (int i = 0; i < width * height; ++i)
    std::memcpy(image->GetData() + i * bytes, colour.data(), std::size_t(bytes));
  return image;
}

// Each case is compressed, measured, spot-checked on its first block and then decompressed in
// full, so a failure shows which direction broke.
TEST(DxtDriver, BlocksOfEachTargetAndBackToRgba) {
  // blockBytes is the number of blocks times 8 for DXT1 or 16 for DXT5. For 13 x 3 it is 4 blocks
  // across and 1 down, 64 bytes.
  struct Case {
    const char* name;
    qzImage::FormatMode source, target;
    int width, height;
    std::size_t blockBytes;
    Pixel colour;
    bool keepsAlpha;
  };
  const Case cases[] = {
      // Partial edge blocks count as whole: 5 x 5 is 2 x 2 blocks.
      {"RGB to DXT1",
       qzImage::IT_RGB888,
       qzImage::IT_DXT1,
       5,
       5,
       4 * 8,
       {200, 100, 48, 255},
       false},
      {"RGBA to DXT1",
       qzImage::IT_RGBA8888,
       qzImage::IT_DXT1,
       8,
       4,
       2 * 8,
       {16, 240, 96, 255},
       false},
      {"RGBA to DXT1 with alpha, as DXT5",
       qzImage::IT_RGBA8888,
       qzImage::IT_DXT1_ALPHA,
       8,
       8,
       4 * 16,
       {64, 128, 192, 100},
       true},
      {"RGB to DXT5", qzImage::IT_RGB888, qzImage::IT_DXT5, 4, 4, 16, {1, 2, 3, 255}, false},
      {"one column to DXT1", qzImage::IT_RGB888, qzImage::IT_DXT1, 1, 64, 16 * 8, {9, 99, 199, 255}, false},
      {"one column to DXT5", qzImage::IT_RGBA8888, qzImage::IT_DXT5, 1, 64, 16 * 16, {9, 99, 199, 50}, true},
      {"a large DXT1 with alpha", qzImage::IT_RGBA8888, qzImage::IT_DXT1_ALPHA, 256, 256, 64 * 64 * 16,
       {30, 60, 90, 120}, true},
      {"RGBA to DXT5",
       qzImage::IT_RGBA8888,
       qzImage::IT_DXT5,
       13,
       3,
       4 * 16,
       {255, 255, 255, 7},
       true},
  };
  for (const Case& c : cases) {
    qz::qzPointer<qzImage> image = plainImage(c.source, c.width, c.height, c.colour);
    ASSERT_TRUE(qztest::compressors().compressImage(*image, c.target)) << c.name;
    EXPECT_EQ(image->GetFormat(), c.target) << c.name;
    // The quantity goes on counting pixels after compression, unlike the PNG and JPEG compressor,
    // which sets it to the byte count.
    EXPECT_EQ(image->GetQuantity(), c.width * c.height) << c.name;
    // IT_DXT1_ALPHA is expected to hold DXT5 blocks, so everything except plain IT_DXT1 is
    // measured and decoded as DXT5.
    const int flag = c.target == qzImage::IT_DXT1 ? squish::kDxt1 : squish::kDxt5;
    EXPECT_EQ(std::size_t(squish::GetStorageRequirements(c.width, c.height, flag)), c.blockBytes)
        << c.name;
    // The image's own size is the codec's: saved and copied whole.
    EXPECT_EQ(image->GetByteSize(), c.blockBytes) << c.name;
    // The blocks decode, one by one, to the colour.
    unsigned char block[64];
    if (flag == squish::kDxt1)
      qz::qzDxtDriver::DecompressBlockDXT1(image->GetData(), block);
    else
      qz::qzDxtDriver::DecompressBlockDXT5(image->GetData(), block);
    // Only the first pixel of the first block is compared, which is enough for a one-colour image.
    // The tolerance of 8 allows for the coarse colours of the blocks.
    EXPECT_TRUE(qztest::near({block[0], block[1], block[2], block[3]}, c.colour, 8)) << c.name;

    ASSERT_TRUE(qztest::compressors().decompressImage(*image)) << c.name;
    EXPECT_EQ(image->GetFormat(), qzImage::IT_RGBA8888) << c.name;
    for (int i = 0; i < c.width * c.height; ++i) {
      const unsigned char* p = image->GetData() + 4 * i;
      Pixel expected = c.colour;
      // An RGB source has no alpha to keep and plain DXT1 is not asked to keep it, so those cases
      // must come back opaque.
      if (!c.keepsAlpha) expected[3] = 255;
      ASSERT_TRUE(qztest::near({p[0], p[1], p[2], p[3]}, expected, 8)) << c.name << " pixel " << i;
    }
  }
}

TEST(DxtDriver, BlocksInABufferOfTheImagesByteSizeDecompress) {
  // Blocks as a file or the GPU cache hands them over: in a buffer that the
  // image allocates for its byte size, which libsquish reads whole.
  for (const qzImage::FormatMode format : {qzImage::IT_DXT1, qzImage::IT_DXT1_ALPHA, qzImage::IT_DXT5})
    for (const auto& [width, height] : {std::pair{256, 256}, std::pair{1, 64}, std::pair{5, 5}}) {
      // The data starts out null, so AllocateData has to work out the block storage from format
      // and size alone. Sizes of 1 x 64 and 5 x 5 have partial blocks, where counting by pixels
      // would give too few bytes.
      qz::qzPointer<qzImage> image = new qzImage(format, width, height, nullptr, "blocks");
      image->AllocateData();
      // The fill writes as many bytes as GetByteSize reports, and its value does not matter: the
      // test checks only that decompression succeeds and gives RGBA.
      std::memset(image->GetData(), 0x55, std::size_t(image->GetByteSize()));
      ASSERT_TRUE(qztest::compressors().decompressImage(*image)) << format << " " << width << "x" << height;
      EXPECT_EQ(image->GetFormat(), qzImage::IT_RGBA8888);
    }
}

// A DXT block covers four rows, so an image 4 wide and 8 high makes exactly two blocks, one for
// each colour. Swapped blocks would mean that the compressor had reversed the rows.
TEST(DxtDriver, BlocksFollowTheStoredRows) {
  // Stored rows 0-3 (the picture's bottom) red, 4-7 blue: the first block is red.
  qz::qzPointer<qzImage> image = new qzImage(qzImage::IT_RGBA8888, 4, 8, nullptr, "two");
  image->AllocateData();
  for (int i = 0; i < 32; ++i) {
    // Pixels 0 to 15 are the first four rows of four.
    const Pixel p = i < 16 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 255, 255};
    std::memcpy(image->GetData() + 4 * i, p.data(), 4);
  }
  ASSERT_TRUE(qztest::compressors().compressImage(*image, qzImage::IT_DXT1));
  unsigned char block[64];
  qz::qzDxtDriver::DecompressBlockDXT1(image->GetData(), block);
  EXPECT_TRUE(qztest::near({block[0], block[1], block[2], block[3]}, {255, 0, 0, 255}, 8));
  // A DXT1 block takes 8 bytes, so the second one starts at offset 8.
  qz::qzDxtDriver::DecompressBlockDXT1(image->GetData() + 8, block);
  EXPECT_TRUE(qztest::near({block[0], block[1], block[2], block[3]}, {0, 0, 255, 255}, 8));
}

// Each refusal must leave format, data pointer and quantity untouched, since the caller goes on
// using the same image.
TEST(DxtDriver, RefusalsLeaveTheImageAsItWas) {
  struct Case {
    const char* name;
    qzImage::FormatMode format;
    int quantity; // of a 4 x 4 image
    bool compress;
    qzImage::FormatMode target;
  };
  const Case cases[] = {
      {"grey source", qzImage::IT_RED8UI, 16, true, qzImage::IT_DXT1},
      {"DXT source", qzImage::IT_DXT5, 16, true, qzImage::IT_DXT1},
      {"RGBA short of pixels", qzImage::IT_RGBA8888, 3, true, qzImage::IT_DXT5},
      // libsquish writes width x height pixels: a quantity that says less
      // would let it write past the buffer.
      {"quantity below the size", qzImage::IT_DXT1, 4, false, qzImage::IT_RGBA8888},
      {"quantity above the size", qzImage::IT_DXT5, 64, false, qzImage::IT_RGBA8888},
  };
  for (const Case& c : cases) {
    // The 256 bytes exceed what a 4 x 4 image needs in any of these formats (64 for RGBA), so a
    // refusal comes from the format or the quantity and not from a small buffer.
    qz::qzPointer<qzImage> image = new qzImage(c.format, 4, 4, new unsigned char[256](), "r");
    image->SetQuantity(c.quantity);
    // The address is compared afterwards, which would reveal data that had been replaced even with
    // equal contents.
    const unsigned char* data = image->GetData();
    const bool done = c.compress ? qztest::compressors().compressImage(*image, c.target)
                                 : qztest::compressors().decompressImage(*image);
    EXPECT_FALSE(done) << c.name;
    EXPECT_EQ(image->GetFormat(), c.format) << c.name;
    EXPECT_EQ(image->GetData(), data) << c.name;
    EXPECT_EQ(image->GetQuantity(), c.quantity) << c.name;
  }
  // The DXT driver itself refuses targets it has no blocks for.
  qz::qzPointer<qzImage> image = plainImage(qzImage::IT_RGBA8888, 4, 4, {1, 2, 3, 4});
  // The driver is called directly because the manager would pick the PNG compressor for this
  // target.
  EXPECT_FALSE(qz::qzDxtDriver().compressImage(*image, qzImage::IT_PNG));
  EXPECT_EQ(image->GetFormat(), qzImage::IT_RGBA8888);
}

// PNG must return the exact pixels, hence a tolerance of 0, while JPEG is lossy and gets 40. The
// decoded format depends on the encoding alone: RGB through PNG comes back as RGBA.
TEST(ImgCompressorDriver, PngKeepsEveryPixelAndJpegGivesRgb) {
  struct Case {
    const char* name;
    qzImage::FormatMode source, target, decoded;
    int tolerance;
  };
  const Case cases[] = {
      {"RGBA through PNG", qzImage::IT_RGBA8888, qzImage::IT_PNG, qzImage::IT_RGBA8888, 0},
      {"RGB through PNG", qzImage::IT_RGB888, qzImage::IT_PNG, qzImage::IT_RGBA8888, 0},
      {"RGBA through JPEG", qzImage::IT_RGBA8888, qzImage::IT_JPG, qzImage::IT_RGB888, 40},
      {"RGB through JPEG", qzImage::IT_RGB888, qzImage::IT_JPG, qzImage::IT_RGB888, 40},
  };
  for (const Case& c : cases) {
    qz::qzPointer<qzImage> image = qztest::patternImage(c.source, 6, 5);
    ASSERT_TRUE(qztest::compressors().compressImage(*image, c.target)) << c.name;
    EXPECT_EQ(image->GetFormat(), c.target) << c.name;
    // The data is a whole file: its signature first, its byte count as quantity.
    const std::string head(reinterpret_cast<const char*>(image->GetData()), 4);
    // The fourth JPEG byte is copied from the data itself, because only the first three are fixed;
    // the marker after them varies between writers.
    EXPECT_EQ(head, c.target == qzImage::IT_PNG ? std::string("\x89PNG")
                                                : std::string("\xFF\xD8\xFF", 3) + head[3])
        << c.name;
    EXPECT_GT(image->GetQuantity(), 8) << c.name;

    ASSERT_TRUE(qztest::compressors().decompressImage(*image)) << c.name;
    EXPECT_EQ(image->GetFormat(), c.decoded) << c.name;
    // The quantity is back to pixels: 6 x 5 is 30.
    EXPECT_EQ(image->GetQuantity(), 30) << c.name;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        Pixel expected = qztest::patternPixel(x, y);
        // Alpha is lost either at the source, which has none, or in the JPEG. In both cases 255 is
        // expected, also where the decoded image is RGBA.
        if (c.source == qzImage::IT_RGB888 || c.decoded == qzImage::IT_RGB888) expected[3] = 255;
        EXPECT_TRUE(qztest::near(qztest::pictureAt(*image, x, y), expected, c.tolerance))
            << c.name << " at " << x << "," << y;
      }
  }
}

TEST(ImgCompressorDriver, UnusableSourcesAndTargets) {
  qz::qzPointer<qzImage> dxt = qztest::patternImage(qzImage::IT_RGBA8888, 4, 4);
  // Only the label changes; the data is still RGBA pixels. The target is PNG, so the manager
  // reaches the compressor that prints the message.
  dxt->SetFormat(qzImage::IT_DXT5);
  // Starting from true shows that the false below was returned by the call.
  bool done = true;
  EXPECT_EQ(
      qztest::stdoutOf([&] { done = qztest::compressors().compressImage(*dxt, qzImage::IT_PNG); }),
      "qzImgCompressorDriver::compressImage image format is not valid");
  EXPECT_FALSE(done);
  EXPECT_EQ(dxt->GetFormat(), qzImage::IT_DXT5);

  // Formats that no compressor answers: the manager chooses none.
  qz::qzPointer<qzImage> rgb = qztest::patternImage(qzImage::IT_RGB888, 4, 4);
  EXPECT_FALSE(qztest::compressors().compressImage(*rgb, qzImage::IT_RGB32F));
  // The image is still raw RGB, so there is nothing to decompress and the call must fail too.
  EXPECT_FALSE(qztest::compressors().decompressImage(*rgb));
  EXPECT_EQ(rgb->GetFormat(), qzImage::IT_RGB888);
}

// Encoded data comes from scene files too: what it declares is checked
// before it is decoded, and no cut of it gets further than a refusal.
TEST(ImgCompressorDriver, EncodedDataThatDoesNotFitTheImage) {
  // The valid 6 x 5 PNG made here is the base for the mismatched sizes and for the truncated data.
  qz::qzPointer<qzImage> source = qztest::patternImage(qzImage::IT_RGBA8888, 6, 5);
  ASSERT_TRUE(qztest::compressors().compressImage(*source, qzImage::IT_PNG));
  // The length is passed explicitly, because a PNG contains zero bytes that would end a C string
  // early.
  const std::string png(reinterpret_cast<const char*>(source->GetData()),
                        std::size_t(source->GetQuantity()));

  // Builds an image that claims a size and a format of its own, independent of what the bytes
  // declare. The image takes over the array.
  const auto encoded = [](const std::string& bytes, int width, int height,
                          qzImage::FormatMode format) {
    // The extra byte keeps the array from having length zero in the case without bytes.
    auto* data = new unsigned char[bytes.size() + 1];
    std::memcpy(data, bytes.data(), bytes.size());
    qz::qzPointer<qzImage> image = new qzImage(format, width, height, data, "e");
    image->SetQuantity(int(bytes.size()));
    return image;
  };
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  };
  // For 40000 x 40000 the image and the header agree, so the size comparison would let it pass:
  // the limit of 2^28 pixels has to stop it, at 1.6 thousand million.
  const Case cases[] = {
      {"another width", png, 7, 5},
      {"another height", png, 6, 4},
      {"a header of 40000 x 40000", qztest::pngDeclaring(40000, 40000), 40000, 40000},
      {"no bytes", "", 6, 5},
      {"not an image", "plain text, not a picture", 6, 5},
  };
  for (const Case& c : cases) {
    qz::qzPointer<qzImage> image = encoded(c.bytes, c.width, c.height, qzImage::IT_PNG);
    // Captured and dropped, since the decoding library may complain about broken input and its
    // wording is not under test.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(qztest::compressors().decompressImage(*image)) << c.name;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(image->GetFormat(), qzImage::IT_PNG) << c.name;
  }
  testing::internal::CaptureStderr();
  // Runs from a single byte to one byte short of the whole file.
  for (std::size_t length = 1; length < png.size(); ++length) {
    qz::qzPointer<qzImage> image = encoded(png.substr(0, length), 6, 5, qzImage::IT_PNG);
    // A cut near the end may still decode, which is allowed. After a refusal, format and quantity
    // must be the ones the image came with.
    if (!qztest::compressors().decompressImage(*image)) {
      EXPECT_EQ(image->GetFormat(), qzImage::IT_PNG) << "cut at " << length;
      EXPECT_EQ(image->GetQuantity(), int(length)) << "cut at " << length;
    }
  }
  testing::internal::GetCapturedStderr();
}

} // namespace
