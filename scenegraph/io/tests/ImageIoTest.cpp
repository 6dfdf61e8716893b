/*
 * Checks how image files and pixel compression reach their drivers, and how images inside a saved
 * mesh file come back on load. The driver test registers two fakes with the I/O manager and reads
 * back what they recorded, so a request that went to the wrong driver, or to none, shows up. The
 * other tests build a holder over a texture state and a loose image, save it through the mesh
 * manager, reload it and look the images up in a catalogue by name. ScopedIo has to exist before
 * the manager is used, and drivers on the stack are unregistered before they go.
 */
#include "ImageTestSupport.h"
#include "IoTestSupport.h"

#include <qzSceneGraph/qzComparer.h>
#include <qzSceneGraph/qzImageCompressorManager.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qztest;
using qz::qzImage;
using qz::qzPointer;

/// Image files of one extension: a load makes a 1x1 image of the given
/// name (the path when empty) in the asked format.
class FakeImageDriver : public qz::qzCoreImageIODriver {
public:
  explicit FakeImageDriver(const char* extension) : mExtension(extension) {}
  HandleRequestResult canLoad(const qz::qzDeviceExtensionRequest& request,
                              const qz::qzVariant::qzVariantMapImpl&) const override {
    // Only requests without a device are accepted, and the extension has to match exactly, case
    // included. Lower-casing a path such as Wood.PNG is therefore left to the manager.
    return request.first == nullptr && request.second == mExtension ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const std::string& extension, const qz::qzVariant::qzVariantMapImpl&) const override {
    return extension == mExtension ? CAN_HANDLE : CANNOT_HANDLE;
  }
  bool loadImage(qzPointer<qzImage>& image, const std::string& path, const std::string& name,
                 qzImage::FormatMode mode) const override {
    image = new qzImage(mode, 1, 1, new unsigned char[8](), (name.empty() ? path : name).c_str());
    return true;
  }
  bool saveImage(const qzImage& image, const std::string&) const override {
    // Keeping the name lets the test see which image arrived. The field is mutable because the
    // driver interface makes saving const.
    saved = image.GetName();
    return true;
  }
  mutable std::string saved;

private:
  std::string mExtension;
};

/// Compresses to DXT1 and decompresses DXT1 images (the format only).
class FakeCompressor : public qz::qzCoreImageCompressorDriver {
public:
  HandleRequestResult canLoad(const qzImage::FormatMode& format, const qz::qzVariant::qzVariantMapImpl&) const override {
    return format == qzImage::IT_DXT1 ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  HandleRequestResult canSave(const qzImage::FormatMode& format, const qz::qzVariant::qzVariantMapImpl&) const override {
    return format == qzImage::IT_DXT1 ? PREFERRED_HANDLER : CANNOT_HANDLE;
  }
  // Counts the call and reports success in one expression. The image is left as it was, so its
  // format does not change after a successful compression.
  bool compressImage(qzImage&, qzImage::FormatMode) const override { return ++calls > 0; }
  bool decompressImage(qzImage&) const override { return ++calls > 0; }
  mutable int calls = 0;
};

TEST(ImageIo, FilesGoByExtensionAndCompressionByPixelFormat) {
  ScopedIo io;
  qz::qzIoManager& manager = qz::qzIoManager::edit();
  qzPointer<qzImage> image;
  // With no image driver registered yet, the load fails.
  EXPECT_FALSE(manager.getImageIOManager().loadImage(image, "/img/wood.png", "", qzImage::IT_RGB888));
  FakeImageDriver png("png");
  FakeCompressor dxt;
  manager.editImageIOManager().registerDriver(&png, true);
  manager.editImageCompressorManager().registerDriver(&dxt, true);

  // The driver knows only the lower-case "png", so this load succeeds only if the manager lowers
  // the extension before asking. The path itself must keep its capitals, since it becomes the
  // image's name.
  ASSERT_TRUE(manager.getImageIOManager().loadImage(image, "/img/Wood.PNG", "", qzImage::IT_QUANTITY));
  EXPECT_EQ(image->GetName(), "/img/Wood.PNG");
  ASSERT_TRUE(manager.getImageIOManager().loadImage(image, "/img/wood.png", "wood", qzImage::IT_RGB888));
  EXPECT_EQ(image->GetName(), "wood");
  EXPECT_FALSE(manager.getImageIOManager().loadImage(image, "/img/wood.jpg", "", qzImage::IT_RGB888));
  EXPECT_TRUE(manager.getImageIOManager().saveImage(*image, "out.png"));
  EXPECT_EQ(png.saved, "wood");
  EXPECT_FALSE(manager.getImageIOManager().saveImage(*image, "out.bmp"));

  EXPECT_TRUE(manager.getImageCompressorManager().compressImage(*image, qzImage::IT_DXT1));
  EXPECT_FALSE(manager.getImageCompressorManager().compressImage(*image, qzImage::IT_DXT5));
  EXPECT_FALSE(manager.getImageCompressorManager().decompressImage(*image)); // still RGB
  // The decompressor is picked by the image's own format, so a DXT1 image is needed to reach the
  // driver.
  qzImage compressed(qzImage::IT_DXT1, 4, 4, new unsigned char[12](), "dxt");
  EXPECT_TRUE(manager.getImageCompressorManager().decompressImage(compressed));
  // The two calls are the DXT1 compression and the decompression of the DXT1 image. The refused
  // DXT5 and RGB requests did not get as far as the driver.
  EXPECT_EQ(dxt.calls, 2);

  manager.editImageIOManager().unregisterDriver(&png);
  manager.editImageCompressorManager().unregisterDriver(&dxt);
}

// Four bytes per pixel: a side of 4 gives 64 bytes. The cast comes first so that the product is
// computed as std::size_t.
qzPointer<qzImage> imageOf(int side, unsigned char first, const char* name) {
  return new qzImage(qzImage::IT_RGBA8888, side, side, pattern(std::size_t(side) * side * 4, first), name);
}

/// A holder of a texture state over one image, and of a second image.
qzPointer<TestHolder> texturedHolder(const char* textured, const char* other, unsigned char first) {
  qzPointer<qz::qzTextureState> state = new qz::qzTextureState();
  state->addTexture(new qz::qzTexture(nullptr, imageOf(4, first, textured), qz::qzTexture::CT_STANDARD, false));
  qzPointer<TestHolder> holder = new TestHolder();
  // The order matters: texturedImage reads the texture state from refs[0]. The loose image's
  // pixels start 100 above the textured one's, so the two can be told apart by their first byte.
  holder->refs = {state.get(), imageOf(2, first + 100, other).get()};
  return holder;
}

// The object must be a TestHolder, as the static_cast does not check it. A first reference that is
// no texture state, or a state without a texture, gives null.
const qzImage* texturedImage(const qz::qzObject* holder) {
  const auto* state = dynamic_cast<const qz::qzTextureState*>(static_cast<const TestHolder*>(holder)->refs[0].get());
  return state && state->getTexture(0) ? state->getTexture(0)->GetImage() : nullptr;
}

TEST(ImageIo, TexturedScenesReloadWithLazyPixelsAtTheirOffsetsAppendedOrNot) {
  ImageRegistry registry;
  ScopedIo io;
  TempFolder folder;
  const std::string path = folder.file("textured.qeb");
  const qzPointer<TestHolder> first = texturedHolder("wood", "metal", 1);
  const qzPointer<TestHolder> second = texturedHolder("late", "later", 50);
  ASSERT_TRUE(io.meshes().saveMesh(first.get(), path, nullptr, {}, false));
  // Appending puts a second object behind the first in the same file, so the pixels of "late" and
  // "later" lie at offsets that depend on what was saved before them.
  ASSERT_TRUE(io.meshes().saveMesh(second.get(), path, nullptr, {}, true));

  // Pixels stay in the file until asked for, and come from the right place.
  qz::qzDynamicLoadingResource::SetLoadPolicy(qzImage::TYPE, false);
  // Set after both saves, so that it is the load below that leaves the pixels in the file.
  qz::qzCatalog<qzImage> images("caller");
  tObjects out;
  ASSERT_TRUE(io.meshes().loadMeshes(out, path, nullptr, {}, &images));
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(images.size(), 4u);
  for (const char* name : {"wood", "metal", "late", "later"}) {
    SCOPED_TRACE(name);
    qzImage* loaded = images.find(name);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(loaded->isCPUResident());
    EXPECT_EQ(loaded->getResourceFilePath(), path);
    qz::qzRendererInterface::LoadCPUData(loaded);
    ASSERT_TRUE(loaded->isCPUResident());
  }
  // Compares addresses: the texture of the second object and the catalogue must share one image,
  // not hold two equal ones.
  EXPECT_EQ(texturedImage(out[1].get()), images.find("late"));
  // The second holder was built with 50, and its loose image starts at 50 + 100 = 150. Pixels read
  // from another image's offset would start with a different byte.
  EXPECT_EQ(images.find("later")->GetData()[0], 150);
  qz::qzComparer comparer;
  qz::qzComparer::tDifferences differences;
  EXPECT_TRUE(comparer.equals(first.get(), out[0].get(), differences));
  EXPECT_TRUE(comparer.equals(second.get(), out[1].get(), differences));
  EXPECT_TRUE(differences.empty());
  releaseHolders();
}

TEST(ImageIo, TheCallersImagesAreSharedByNameAndATemporaryCatalogueKeepsNone) {
  ImageRegistry registry;
  ScopedIo io;
  TempFolder folder;
  const std::string path = folder.file("textured.qeb");
  ASSERT_TRUE(io.meshes().saveMesh(texturedHolder("wood", "metal", 1).get(), path, nullptr, {}, false));

  qz::qzCatalog<qzImage> images("caller");
  // This image is 1x1 while the "wood" in the file is 4x4, so only the name can make the load
  // choose it.
  const qzPointer<qzImage> known = imageOf(1, 9, "wood");
  images.insert(known.get());
  qzPointer<qz::qzObject> loaded;
  ASSERT_TRUE(io.meshes().loadMesh(loaded, path, nullptr, {}, &images));
  EXPECT_EQ(texturedImage(loaded.get()), known.get());
  // The caller's "wood" was reused and only "metal" was added, which makes two.
  EXPECT_EQ(images.size(), 2u);

  qzPointer<qz::qzObject> alone;
  // Without a catalogue from the caller, the load must make its own "wood" and not find the one
  // known above.
  ASSERT_TRUE(io.meshes().loadMesh(alone, path, nullptr, {}));
  const qzImage* image = texturedImage(alone.get());
  ASSERT_NE(image, nullptr);
  EXPECT_NE(image, known.get());
  // Only the texture holds it: nothing of the load kept a reference.
  EXPECT_EQ(image->GetReferences(), 1);
  releaseHolders();
}

} // namespace
