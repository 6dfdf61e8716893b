/*
 * Checks images from their size arithmetic up to loading on worker threads: byte sizes and bounds,
 * pixel access, streaming, mip chains, and the processor's conversions. Pixels mostly come from a
 * pattern that counts up from a given start, so an expected byte can be worked out from its index.
 * Stream tests go through memory when a record is to be damaged or compared, and through a scene
 * file when pixels must be read later. For lazy pixels the order is fixed: save the file, switch
 * the load policy of the type off, then load. After that, load and delete requests move the pixels
 * in and out, and the tests check residency, return codes and content.
 */
#include "ImageTestSupport.h"
#include "QzLogCapture.h"
#include "ResourceTestSupport.h"

#include <qzSceneGraph/qzImageProcessor.h>
#include <qzSceneGraph/qzMipMapImageCPULoadRequest.h>
#include <qzSceneGraph/qzMipMapImageHandler.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzResourceController.h>

#include <Wm4/ColorRGBA.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace qztest {
namespace {

using qz::qzImage;
using qz::qzMipMapImage;
using qz::qzPointer;
using qz::qzStreamVersion;
using Handler = qz::qzDynamicLoadingResourceHandler;

// The records made by saveAlone are written and read back with this one version; the fixed byte
// offsets used to damage them depend on the layout it gives.
const qzStreamVersion kCurrent(6, 32);

// Block formats round each side up to whole 4 x 4 blocks before multiplying: 5 x 5 in DXT1 is 2 x
// 2 blocks of 8 bytes, 32 in all, and 1 x 64 is 1 x 16 blocks, 128. The other formats multiply the
// pixel count by a factor, as 10 x 20 x 3 = 600 for RGB888.
TEST(Image, ByteSizesFollowTheFactorsAndDxtImagesTheirWholeBlocks) {
  const struct {
    qzImage::FormatMode format;
    int width, height;
    std::uint64_t bytes;
  } cases[] = {
      {qzImage::IT_DXT1, 4, 4, 8},         {qzImage::IT_DXT1, 2, 2, 8},           {qzImage::IT_DXT1, 5, 5, 32},
      {qzImage::IT_DXT1, 1, 64, 128},      {qzImage::IT_DXT1_ALPHA, 4, 4, 16},    {qzImage::IT_DXT1_ALPHA, 3, 1, 16},
      {qzImage::IT_DXT1_ALPHA, 256, 256, 65536}, {qzImage::IT_DXT5, 1, 64, 256}, {qzImage::IT_RGB888, 10, 20, 600},
      {qzImage::IT_DEPTH16, 2, 2, 16},     {qzImage::IT_RGBA32F, 1, 1, 16},       {qzImage::IT_PNG, 7, 1, 7},
      {qzImage::IT_QUANTITY, 5, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.format));
    // No pixels are given, so both sizes must come from the format and the bounds alone.
    qzPointer<qzImage> image = new qzImage(c.format, c.width, c.height, nullptr, "");
    EXPECT_EQ(image->GetByteSize(), c.bytes);
    EXPECT_EQ(image->getCPUSize(), c.bytes);
  }
  // 64 bits: a byte size beyond 4 GiB is not wrapped.
  EXPECT_EQ(qzImage::ByteSize(qzImage::IT_RGBA32F, 0x40000000), std::uint64_t(0x40000000) * 16);
}

TEST(Image, FormatNamesAndBounds) {
  EXPECT_EQ(qzImage::GetFormatName(34), "IT_JPG");
  EXPECT_EQ(qzImage::GetFormatName(35), "IT_PNG");
  // The first index past the table yields an empty name instead of a read beyond its end.
  EXPECT_EQ(qzImage::GetFormatName(36), "");
  std::set<std::string> names;
  for (int format = 0; format < qzImage::IT_QUANTITY; ++format) names.insert(qzImage::GetFormatName(format));
  // A set drops duplicates, so two formats sharing a name would leave fewer than 36 entries.
  EXPECT_EQ(names.size(), 36u);
  qzPointer<qzImage> depth = new qzImage(qzImage::IT_DEPTH32, 1, nullptr, "");
  EXPECT_TRUE(depth->IsDepthImage());
  EXPECT_EQ(depth->GetFormatName(), "IT_DEPTH32");
  // Being a depth image follows from the current format, so changing the format alone is enough to
  // end it.
  depth->SetFormat(qzImage::IT_CUBE_RGB888);
  EXPECT_FALSE(depth->IsDepthImage());

  qzPointer<qzImage> image = new qzImage(qzImage::IT_RGB888, 10, 20, nullptr, "");
  // Setting a bound beyond the current dimension raises the dimension: 10 x 20 becomes 10 x 20 x
  // 5, which is 1000 pixels.
  image->SetBound(2, 5);
  EXPECT_EQ(image->GetDimension(), 3);
  EXPECT_EQ(image->GetQuantity(), 1000);
  image = new qzImage(qzImage::IT_RGB888, 10, 20, nullptr, "");
  // A zero bound is left out of the product rather than making it zero, so 10 x 0 still counts 10
  // pixels.
  image->SetBound(1, 0);
  EXPECT_EQ(image->GetQuantity(), 10);
  qzPointer<qzImage> line = new qzImage(qzImage::IT_RGB888, 128, nullptr, "");
  line->SetBound(1, 64);
  EXPECT_EQ(line->GetDimension(), 2);
  EXPECT_EQ(line->GetQuantity(), 8192);
  // Clearing the first bound of 128 x 64 leaves 64 pixels, but the dimension stays 2 because the
  // second bound is still set.
  line->SetBound(0, 0);
  EXPECT_EQ(line->GetQuantity(), 64);
  EXPECT_EQ(line->GetDimension(), 2);
  // An image built without arguments carries the end-of-list value as its format; the stream test
  // further down relies on such an image not being written.
  EXPECT_EQ(qzPointer<qzImage>(new qzImage())->GetFormat(), qzImage::IT_QUANTITY);
}

TEST(Image, PixelAddressesAndColours) {
  // DXT1 takes half a byte a pixel, so the address is the pixel number halved and rounded down:
  // pixel 3 is at byte 1, pixel 4 at byte 2.
  qzPointer<qzImage> dxt = new qzImage(qzImage::IT_DXT1, 4, 4, pattern(8), "");
  EXPECT_EQ((*dxt)(3), dxt->GetData() + 1);
  EXPECT_EQ((*dxt)(4), dxt->GetData() + 2);

  auto* rgb = new unsigned char[2 * 3 + 4]{255, 0, 51, 0, 255, 0};
  qzPointer<qzImage> image = new qzImage(qzImage::IT_RGB888, 2, rgb, "");
  Wm4::ColorRGBA colours[2];
  image->CopyRGBA(colours);
  // Bytes are scaled by 1/255, so 51 becomes 0.2; RGB888 has no alpha, and 1 is filled in.
  EXPECT_EQ(colours[0], Wm4::ColorRGBA(1.0f, 0.0f, 0.2f, 1.0f));
  EXPECT_EQ(colours[1], Wm4::ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
  auto* depths = new unsigned char[8 + 4];
  const float values[2] = {0.25f, 1.0f};
  std::memcpy(depths, values, 8);
  // Despite its name the format is read here as one 4-byte float a pixel, hence 8 bytes for two
  // pixels; the depth is repeated in red, green and blue.
  qzPointer<qzImage> depth = new qzImage(qzImage::IT_DEPTH24, 2, depths, "");
  depth->CopyRGBA(colours);
  EXPECT_EQ(colours[0], Wm4::ColorRGBA(0.25f, 0.25f, 0.25f, 1.0f));
  // A format it does not read leaves the colours as they were.
  qzPointer<qzImage> dxtColours = new qzImage(qzImage::IT_DXT5, 2, pattern(16), "");
  dxtColours->CopyRGBA(colours);
  // These ones are the depth 1.0 left by the previous copy, which is why the unsupported format
  // has to be tried after it on the same array.
  EXPECT_EQ(colours[1], Wm4::ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(image->CreateRGBA(), nullptr);
}

TEST(Image, EqualsToleratesTwoAndCloneCopiesThePixels) {
  qzPointer<qzImage> a = new qzImage(qzImage::IT_RGB888, 2, 2, pattern(12, 10), "a");
  qzPointer<qzImage> b = new qzImage(qzImage::IT_RGB888, 2, 2, pattern(12, 10), "a");
  b->GetData()[5] += 2;
  // The pattern starts at 10, so this byte goes to 8 without wrapping; a start below 2 would wrap
  // round to a large difference.
  b->GetData()[0] -= 2;
  EXPECT_TRUE(a->Equals(b));
  b->GetData()[7] += 3;
  EXPECT_FALSE(a->Equals(b));
  b = new qzImage(qzImage::IT_RGB888, 2, 2, pattern(12, 10), "b");
  EXPECT_FALSE(a->Equals(b));  // the names differ

  qz::qzRttiInterface* target = nullptr;
  ASSERT_TRUE(a->Clone(target));
  qzPointer<qzImage> clone = static_cast<qzImage*>(target);
  EXPECT_TRUE(clone->Equals(a));
  EXPECT_NE(clone->GetData(), a->GetData());
  EXPECT_EQ(clone->GetName(), "a");
  // A target that already holds an object of another type is refused, and the texture remains the
  // test's own to delete.
  qz::qzRttiInterface* wrong = new qz::qzTexture();
  EXPECT_FALSE(a->Clone(wrong));
  delete wrong;
}

TEST(ImageStream, RoundTripAndTheCatalogueKeepsTheFirstOfAName) {
  ImageRegistry registry;
  qzPointer<TestHolder> root = new TestHolder();
  qzPointer<qzImage> first = new qzImage(qzImage::IT_RGBA8888, 2, 1, pattern(8, 1), "wood");
  // Same name but other format, size and pixels: the name must not make the loader merge the two
  // objects, while the catalogue has room for only one of them.
  qzPointer<qzImage> second = new qzImage(qzImage::IT_RGB888, 1, 1, pattern(3, 9), "wood");
  root->refs = {first.get(), second.get()};
  qz::qzBaseStream reader;
  ASSERT_TRUE(reload(root, reader));
  auto* loaded = dynamic_cast<TestHolder*>(reader.GetObjectAt(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->refs.size(), 2u);
  auto* loadedFirst = dynamic_cast<qzImage*>(loaded->refs[0].get());
  ASSERT_NE(loadedFirst, nullptr);
  EXPECT_TRUE(loadedFirst->Equals(first));
  EXPECT_EQ(loadedFirst->GetBound(0), 2);
  EXPECT_TRUE(dynamic_cast<qzImage*>(loaded->refs[1].get())->Equals(second));
  EXPECT_EQ(reader.GetImgCatalog().size(), 1u);
  EXPECT_EQ(reader.GetImgCatalog().find("wood"), loadedFirst);
  releaseHolders();
}

TEST(ImageStream, DxtImagesSaveAndLoadEveryBlock) {
  // A 5 x 5 DXT1 image holds 2 x 2 blocks of 8 bytes, a 3 x 1 DXT5 one one
  // block of 16: all of it goes into the stream and comes back.
  ImageRegistry registry;
  qzPointer<TestHolder> root = new TestHolder();
  qzPointer<qzImage> dxt1 = new qzImage(qzImage::IT_DXT1, 5, 5, pattern(32, 1), "dxt1");
  qzPointer<qzImage> dxt5 = new qzImage(qzImage::IT_DXT5, 3, 1, pattern(16, 7), "dxt5");
  root->refs = {dxt1.get(), dxt5.get()};
  qz::qzBaseStream reader;
  ASSERT_TRUE(reload(root, reader));
  auto* loaded = dynamic_cast<TestHolder*>(reader.GetObjectAt(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->refs.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* image = dynamic_cast<const qzImage*>(loaded->refs[i].get());
    const qzImage& saved = i == 0 ? *dxt1 : *dxt5;
    ASSERT_NE(image, nullptr);
    // The sizes have to agree before the comparison below, which reads the saved size from both
    // blocks. It compares bytes directly because Equals would let differences of up to two pass.
    ASSERT_EQ(image->GetByteSize(), saved.GetByteSize());
    EXPECT_EQ(std::memcmp(image->GetData(), saved.GetData(), std::size_t(saved.GetByteSize())), 0) << i;
  }
  releaseHolders();
}

TEST(ImageStream, DamagedRecordsAreRefused) {
  ImageRegistry registry;
  // The name must stay empty: its characters would push the format and quantity fields away from
  // the offsets computed below, which come to bytes 51 and 71.
  qzPointer<qzImage> image = new qzImage(qzImage::IT_RGB888, 2, 2, pattern(12), "");
  const std::string bytes = saveAlone(image, kCurrent);
  // After the marker (13), the type name (4 + 14), the size (4), the key (8),
  // the empty name (4) and the controller count (4).
  constexpr std::size_t kFormatAt = 13 + 18 + 4 + 8 + 4 + 4, kQuantityAt = kFormatAt + 20;
  const struct {
    const char* label;
    std::size_t at;
    std::int32_t value;
  } cases[] = {{"format 36", kFormatAt, 36},
               {"negative format", kFormatAt, -1},
               {"format beyond the table", kFormatAt, 1000},
               {"negative quantity", kQuantityAt, -4},
               {"quantity beyond the bytes left", kQuantityAt, 0x7FFFFFFF}};
  LogCapture quiet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case damages a fresh copy, so exactly one field is wrong at a time.
    std::string damaged = bytes;
    std::memcpy(&damaged[c.at], &c.value, 4);
    // The flag starts as the opposite of what is expected, here and in the intact load after the
    // loop, so a load that never wrote it would be noticed.
    bool error = false;
    EXPECT_EQ(loadAlone(damaged, kCurrent, &error), nullptr);
    EXPECT_TRUE(error);
  }
  bool error = true;
  EXPECT_NE(loadAlone(bytes, kCurrent, &error), nullptr);
  EXPECT_FALSE(error);
  // Records that would not read back are not written.
  EXPECT_TRUE(saveAlone(qzPointer<qzImage>(new qzImage()), kCurrent).empty());
}

TEST(ImageStream, LazyPixelsLoadOnDemandAndASaveWithoutThemFails) {
  ImageRegistry registry;
  ImageSceneFile file;
  ASSERT_TRUE(file.save(qzPointer<qzImage>(new qzImage(qzImage::IT_RGB888, 4, 4, pattern(48, 3), "lazy"))));
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzImage::TYPE, false);
  qzPointer<qzImage> image = dynamic_cast<qzImage*>(file.load().get());
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->isCPUResident());
  // The size is known while the pixels are absent: 4 x 4 x 3 = 48 bytes.
  EXPECT_EQ(image->getCPUSize(), 48u);
  qz::qzRendererInterface::LoadCPUData(image);
  ASSERT_TRUE(image->isCPUResident());
  EXPECT_EQ(image->GetData()[47], 50);
  // The unforced delete frees the pixels because they can be read again from the file.
  qz::qzRendererInterface::DeleteCPUData(image, false);
  EXPECT_FALSE(image->isCPUResident());

  // Saving reads the pixels from the file and leaves them in the new one.
  ImageSceneFile copy;
  ASSERT_TRUE(copy.save(image));
  EXPECT_FALSE(image->isCPUResident());
  EXPECT_EQ(image->getResourceFilePath(), copy.path());
  // The image now refers to the copy, so removing that file takes away the only place its absent
  // pixels could come from; both the save and the load after this must fail.
  copy.remove();
  LogCapture quiet;
  EXPECT_TRUE(saveAlone(image, kCurrent).empty());
  qz::qzRendererInterface::LoadCPUData(image);
  EXPECT_EQ(image->getLastLoadReturnCode(), Handler::RET_FILE_ERROR);
}

// A load request read on a worker is finalized later; an image or level
// converted in between must keep its new pixels, not take a block of its old
// size.
TEST(ImageStream, ALoadFinalizedAfterTheImageChangedSizeKeepsItsPixels) {
  ImageRegistry registry;
  ImageSceneFile file;
  qzPointer<qzMipMapImage> chain = new qzMipMapImage(qzImage::IT_RGB888, 4, 4, "chain");
  chain->SetData(pattern(48, 1));
  chain->addMipMapLevel(new qzImage(qzImage::IT_RGB888, 2, 2, pattern(12, 2), "chain2"));
  ASSERT_TRUE(file.save(chain));
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzImage::TYPE, false);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzMipMapImage::TYPE, false);
  qzPointer<qzMipMapImage> loaded = dynamic_cast<qzMipMapImage*>(file.load().get());
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->getMaxLevel(), 1);
  // Level 0 is the 2 x 2 image added to the chain, not the 4 x 4 base; the base is the chain
  // object itself.
  const qzPointer<qzImage> cases[] = {loaded->getMipMapImage(0), loaded.get()};
  for (const qzPointer<qzImage>& image : cases) {
    SCOPED_TRACE(image->GetName());
    std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> load(
        qz::qzDynamicLoadingResource::CreateCPULoadRequest(image, nullptr));
    ASSERT_NE(load, nullptr);
    // Run directly on this thread, the request does its read but is not finalized yet, which opens
    // the gap in which the conversion takes place.
    load->execute(nullptr);
    // The conversion grows the level from 12 to 16 bytes and the base from 48 to 64, so the block
    // already read no longer fits.
    ASSERT_TRUE(qz::qzImageProcessor::convertTo(image, qzImage::IT_RGBA8888));
    const unsigned char* converted = image->GetData();
    // Finalizing reports success although the block is not used; the unchanged pointer and the
    // last byte, the alpha of 1 written by the conversion, show that the new pixels stayed.
    EXPECT_TRUE(load->finalizeDynamicResourceRequest(image, true, false));
    EXPECT_EQ(image->GetData(), converted);
    EXPECT_EQ(image->GetData()[image->GetByteSize() - 1], 1);
  }
}

/// A renderable whose only resource is one image, for the loader's clients.
class ImageLeaf : public TestLeaf {
public:
  void getResources(std::vector<qz::qzDynamicLoadingResource*>& resources) const override {
    // Assigning replaces whatever the vector held, so the list is exactly this one pointer. The
    // image must be set before the leaf is handed to a client, or the entry is null.
    resources.assign(1, mImage.get());
  }
  qzPointer<qzImage> mImage;
};

// A 64 x 64 base with two added levels of 32 x 32 and 16 x 16: 16384, 4096 and 1024 bytes at four
// bytes a pixel. Each pattern starts at another value, so pixels read from the wrong level's
// offset would show.
qzPointer<qzMipMapImage> mipChain() {
  qzPointer<qzMipMapImage> image = new qzMipMapImage(qzImage::IT_RGBA8888, 64, 64, "chain");
  image->SetData(pattern(16384, 1));
  image->addMipMapLevel(new qzImage(qzImage::IT_RGBA8888, 32, 32, pattern(4096, 2), "chain32"));
  image->addMipMapLevel(new qzImage(qzImage::IT_RGBA8888, 16, 16, pattern(1024, 3), "chain16"));
  return image;
}

TEST(MipMapImage, ALazyChainLoadsEveryLevelFromItsOffsetThroughAWorker) {
  ImageRegistry registry;
  const qzPointer<qzMipMapImage> original = mipChain();
  EXPECT_EQ(original->getCPUSize(), 16384u + 4096u + 1024u);
  ImageSceneFile file;
  ASSERT_TRUE(file.save(original));
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzImage::TYPE, false);
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzMipMapImage::TYPE, false);
  qzPointer<qzMipMapImage> image = dynamic_cast<qzMipMapImage*>(file.load().get());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->getMaxLevel(), 2);
  EXPECT_FALSE(image->isCPUResident());
  EXPECT_FALSE(image->getMipMapImage(0)->isCPUResident());

  // The request's snapshot: one handler a level at three offsets.
  std::unique_ptr<qz::qzMipMapImageHandler> handler(
      static_cast<qz::qzMipMapImageHandler*>(image->createHandler()));
  // The handler counts the base as its level 0, so it has three levels where getMaxLevel, counting
  // only the added ones, says 2.
  ASSERT_EQ(handler->getLevelCount(), 3);
  EXPECT_EQ(handler->mCPUSize, 21504u);
  EXPECT_EQ(handler->getImageHandler(0).mCPUSize, 16384u);
  EXPECT_EQ(handler->getImageHandler(1).mCPUSize, 4096u);
  EXPECT_EQ(handler->getImageHandler(2).mCPUSize, 1024u);
  std::set<std::uint64_t> offsets;
  for (int level = 0; level < 3; ++level) offsets.insert(handler->getImageHandler(level).mStreamOffset);
  EXPECT_EQ(offsets.size(), 3u);

  auto leaf = qzPointer<ImageLeaf>(new ImageLeaf());
  leaf->mImage = image.get();
  TestEngine engine;
  auto* client = new TestCoreClient();
  client->add(3, leaf);
  {
    qz::qzResourceController controller(&engine, 2);
    controller.startProcessing({client});
    // The wait itself has to keep calling updateController, since this test has no render loop to
    // drive the controller. The chain becomes resident only once the base and both levels are in.
    ASSERT_TRUE(waitUntil([&] {
      controller.updateController(nullptr);
      return image->isCPUResident();
    }));
    // Waits for the controller to go idle as well, so no request is still under way when it is
    // destroyed at the end of this block.
    EXPECT_TRUE(waitUntil([&] {
      controller.updateController(nullptr);
      return !controller.isWorking();
    }));
  }
  EXPECT_TRUE(image->Equals(original));
  for (int level = 0; level < 2; ++level)
    EXPECT_TRUE(image->getMipMapImage(level)->Equals(original->getMipMapImage(level))) << level;

  // One level freed is enough for the chain not to be resident.
  qz::qzRendererInterface::DeleteCPUData(image->getMipMapImage(1), false);
  EXPECT_FALSE(image->isCPUResident());
  qz::qzRendererInterface::LoadCPUData(image);
  EXPECT_TRUE(image->isCPUResident());
  // The pattern wraps at 256: 3 + 1023 = 1026, which is stored as 2.
  EXPECT_EQ(image->getMipMapImage(1)->GetData()[1023], static_cast<unsigned char>(3 + 1023));
}

TEST(MipMapImage, RequestsOfAChain) {
  ImageRegistry registry;
  // This chain was never saved, so it has no file to reload from; the delete and load outcomes
  // below depend on that.
  qzPointer<qzMipMapImage> image = mipChain();
  // Levels that cannot be read back stay unless forced; so does level 0.
  qz::qzRendererInterface::DeleteCPUData(image, false);
  EXPECT_TRUE(image->isCPUResident());
  qz::qzRendererInterface::DeleteCPUData(image, true);
  // The qualified call asks about the base's own pixels; the chain's override would already be
  // false if just one level were missing.
  EXPECT_FALSE(image->qzImage::isCPUResident());
  EXPECT_FALSE(image->getMipMapImage(0)->isCPUResident());

  // Without a file there is nothing to read.
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> load(
      qz::qzDynamicLoadingResource::CreateCPULoadRequest(image, nullptr));
  ASSERT_NE(load, nullptr);
  // Executing does not throw or need finalizing to report the failure: the return code is kept in
  // the request.
  load->execute(nullptr);
  EXPECT_EQ(static_cast<qz::qzMipMapImageCPULoadRequest&>(*load).getReturnCode(), Handler::RET_NO_FILE);
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> remove(
      qz::qzDynamicLoadingResource::CreateCPUDeleteRequest(image, nullptr));
  std::unique_ptr<qz::qzRequestInterfaceForDynamicResource> again(
      qz::qzDynamicLoadingResource::CreateCPULoadRequest(image, nullptr));
  // Two loads of one image are duplicates, while a load and a delete cancel each other whichever
  // comes first. That the first load has already been executed makes no difference to the
  // comparison.
  EXPECT_EQ(load->compare(*again), qz::qzRequestInterface::RCT_DUPLICATE);
  EXPECT_EQ(load->compare(*remove), qz::qzRequestInterface::RCT_CANCEL_BOTH);
  EXPECT_EQ(remove->compare(*load), qz::qzRequestInterface::RCT_CANCEL_BOTH);
}

TEST(MipMapImage, LevelCountsAreCheckedAndLevelsFollowTheRecord) {
  ImageRegistry registry;
  qzPointer<qzMipMapImage> alone = new qzMipMapImage(qzImage::IT_RGB888, 1, 1, "plain");
  alone->SetData(pattern(3));
  const std::string bytes = saveAlone(alone, kCurrent);
  ASSERT_FALSE(bytes.empty());
  qzPointer<qz::qzRttiInterface> loaded = loadAlone(bytes, kCurrent);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(static_cast<qzMipMapImage*>(loaded.get())->getMaxLevel(), 0);
  // The count follows the 3 pixel bytes at the end of the record.
  LogCapture quiet;
  // The count is the last field of the record, so even 2 promises level keys where no bytes are
  // left.
  for (std::int32_t count : {-1, 2, 0x10000000}) {
    std::string damaged = bytes;
    std::memcpy(&damaged[damaged.size() - 4], &count, 4);
    bool error = false;
    EXPECT_EQ(loadAlone(damaged, kCurrent, &error), nullptr) << count;
    EXPECT_TRUE(error);
  }
  qzPointer<qzMipMapImage> chain = mipChain();
  chain->editMipMapImages().emplace_back();  // a missing level: a null key
  qzPointer<qz::qzRttiInterface> back = loadAlone(saveAlone(chain, kCurrent), kCurrent);
  ASSERT_NE(back, nullptr);
  auto* image = static_cast<qzMipMapImage*>(back.get());
  // The missing level is counted and keeps its place at index 2, so the levels before it do not
  // shift.
  ASSERT_EQ(image->getMaxLevel(), 3);
  EXPECT_TRUE(image->getMipMapImage(1)->Equals(chain->getMipMapImage(1)));
  EXPECT_EQ(image->getMipMapImage(2), nullptr);
}

// ------------------------------------------------------------------ processor

qzPointer<qzImage> rgb(std::initializer_list<unsigned char> bytes, int width, int height) {
  // The caller must pass width * height * 3 bytes, as nothing here checks it. The four bytes after
  // them stay uninitialised and must not be compared.
  auto* data = new unsigned char[bytes.size() + 4];
  std::copy(bytes.begin(), bytes.end(), data);
  return new qzImage(qzImage::IT_RGB888, width, height, data, "");
}

TEST(ImageProcessor, ConversionsAndGreyLevels) {
  using P = qz::qzImageProcessor;
  qzPointer<qzImage> image = rgb({10, 20, 30, 40, 50, 60}, 2, 1);
  // The alpha added is the byte 1, not 255; converting back drops it and restores the six original
  // bytes.
  ASSERT_TRUE(P::convertTo(image, qzImage::IT_RGBA8888));
  EXPECT_EQ(image->GetFormat(), qzImage::IT_RGBA8888);
  EXPECT_EQ(std::vector<unsigned char>(image->GetData(), image->GetData() + 8),
            (std::vector<unsigned char>{10, 20, 30, 1, 40, 50, 60, 1}));
  ASSERT_TRUE(P::convertTo(image, qzImage::IT_RGB888));
  EXPECT_EQ(std::vector<unsigned char>(image->GetData(), image->GetData() + 6),
            (std::vector<unsigned char>{10, 20, 30, 40, 50, 60}));
  EXPECT_FALSE(P::convertTo(image, qzImage::IT_DXT1));
  // Asking for the format the image already has also returns false, so false does not by itself
  // mean that the pixels are unusable.
  EXPECT_FALSE(P::convertTo(image, qzImage::IT_RGB888));
  EXPECT_EQ(image->GetFormat(), qzImage::IT_RGB888);

  qzPointer<qzImage> colours = rgb({255, 0, 0, 0, 255, 0, 0, 0, 255}, 3, 1);
  EXPECT_FALSE(P::IsGrayMap(colours));
  ASSERT_TRUE(P::ConvertColorToGrayMap(colours));
  const unsigned char* grey = colours->GetData();
  // Pure red, green and blue give 76, 150 and 28, so the channels are weighted unequally. Bytes 0
  // to 2 show the grey in all three channels of the first pixel; bytes 3 and 6 begin the other
  // two.
  EXPECT_EQ((std::vector<int>{grey[0], grey[1], grey[2], grey[3], grey[6]}), (std::vector<int>{76, 76, 76, 150, 28}));
  EXPECT_TRUE(P::IsGrayMap(colours));
  EXPECT_TRUE(P::IsGrayMap(qzPointer<qzImage>(new qzImage(qzImage::IT_INTENSITY8I, 4, pattern(4), ""))));
}

// Pixels changed by the processor are no longer those of the file the image
// was read from: freeing them for a reload would lose the change, and a
// converted image would read a block of its new size at the old offset.
TEST(ImageProcessor, ChangedPixelsOfALazyImageAreNotFreedForAReload) {
  using P = qz::qzImageProcessor;
  ImageRegistry registry;
  ImageSceneFile file;
  ASSERT_TRUE(file.save(qzPointer<qzImage>(new qzImage(qzImage::IT_RGB888, 2, 1, pattern(6, 10), "lazy"))));
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzImage::TYPE, false);
  const struct {
    const char* label;
    // A plain function pointer, so the lambdas in the table must not capture anything; P is only a
    // type alias and needs no capture.
    bool (*change)(const qzPointer<qzImage>&);
    std::vector<unsigned char> pixels;
  } cases[] = {
      {"to RGBA", [](const qzPointer<qzImage>& image) { return P::convertTo(image, qzImage::IT_RGBA8888); },
       {10, 11, 12, 1, 13, 14, 15, 1}},
      {"grey", [](const qzPointer<qzImage>& image) { return P::ConvertColorToGrayMap(image); },
       {10, 10, 10, 13, 13, 13}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Loaded anew for each case, so the second change starts from the file's bytes 10 to 15 and
    // not from converted pixels.
    qzPointer<qzImage> image = dynamic_cast<qzImage*>(file.load().get());
    ASSERT_NE(image, nullptr);
    qz::qzRendererInterface::LoadCPUData(image);
    ASSERT_TRUE(c.change(image));
    // If this unforced delete freed the changed pixels, the load after it would bring back the
    // file's bytes and the comparison would fail.
    qz::qzRendererInterface::DeleteCPUData(image, false);
    qz::qzRendererInterface::LoadCPUData(image);
    ASSERT_TRUE(image->isCPUResident());
    EXPECT_EQ(std::vector<unsigned char>(image->GetData(), image->GetData() + c.pixels.size()), c.pixels);
  }
}

TEST(ImageProcessor, RefusesWhatItCannotWalk) {
  using P = qz::qzImageProcessor;
  const struct {
    const char* label;
    qzPointer<qzImage> image;
  } cases[] = {
      {"no image", nullptr},
      {"absent pixels", new qzImage(qzImage::IT_RGB888, 2, 2, nullptr, "")},
      {"two bytes a pixel", new qzImage(qzImage::IT_RGB5_A1, 2, 2, pattern(8), "")},
      {"a grid larger than the pixels", [] {
         qzPointer<qzImage> image = new qzImage(qzImage::IT_RGB888, 2, 2, pattern(12), "");
         // The bounds still say 2 x 2 while the quantity says one pixel; a walk over the bounds
         // would go past what the quantity covers.
         image->SetQuantity(1);
         return image;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(P::ConvertColorToGrayMap(c.image));
    EXPECT_FALSE(P::convertTo(c.image, qzImage::IT_RGBA8888));
  }
  // All six bytes of the 1 x 1 x 2 volume are there; it is refused for its third dimension, and
  // its format must stay as it was.
  qzPointer<qzImage> volume = new qzImage(qzImage::IT_RGB888, 1, 1, 2, pattern(6), "");
  EXPECT_FALSE(P::convertTo(volume, qzImage::IT_RGBA8888));
  EXPECT_EQ(volume->GetFormat(), qzImage::IT_RGB888);
  // Index 1 is the image with absent pixels, so the order of the table matters here.
  EXPECT_FALSE(P::IsGrayMap(cases[1].image));
}

TEST(ImageProcessor, BinaryImagesCountInBetweenValues) {
  using P = qz::qzImageProcessor;
  auto* alpha = pattern(400);
  // Only the alpha bytes are set, alternating 0 and 255 over the 100 pixels, so at first no value
  // lies in between.
  for (int i = 0; i < 100; ++i) alpha[i * 4 + 3] = i % 2 ? 255 : 0;
  qzPointer<qzImage> image = new qzImage(qzImage::IT_RGBA8888, 10, 10, alpha, "mask");
  qzPointer<qz::qzTexture> texture = new qz::qzTexture(nullptr, image, qz::qzTexture::CT_STANDARD, false);
  EXPECT_TRUE(P::IsBinaryImage(texture, 10.0f, 0.0f));
  // Byte 7 is the alpha of pixel 1. One in-between value among 100 pixels is a share of 0.01,
  // which a limit of 0.01 still accepts and 0.005 does not.
  image->GetData()[7] = 128;
  EXPECT_TRUE(P::IsBinaryImage(texture, 10.0f, 0.01f));
  EXPECT_FALSE(P::IsBinaryImage(texture, 10.0f, 0.005f));
  image->GetData()[7] = 245;  // 10 < v < 245 is strict
  EXPECT_TRUE(P::IsBinaryImage(texture, 10.0f, 0.0f));
  // Without an image the answer is false even though a limit of 1 would accept any share.
  EXPECT_FALSE(P::IsBinaryImage(qzPointer<qz::qzTexture>(new qz::qzTexture()), 10.0f, 1.0f));
}

} // namespace
} // namespace qztest
