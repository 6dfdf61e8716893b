// A glTF document from memory, through the driver's device form, as the I/O
// manager hands it a device: whatever the bytes, the load must end with a
// scene or false. "original_file" names a folder that does not exist, so
// that external URIs resolve to nothing and the run stays in memory.
#include <qzGltf/GltfMeshDriver.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qz::GltfMeshDriver driver;
  static const qz::qzVariant::qzVariantMapImpl options = [] {
    qz::qzVariant::qzVariantMapImpl map;
    map[qz::GltfMeshDriver::sOptionOriginalFile] = std::string("/nonexistent-qzgltf-fuzz/document.gltf");
    return map;
  }();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  qz::qzCoreMeshDriver::tObjects out;
  qz::qzCatalog<qz::qzImage> images("fuzz");
  driver.clearErrorMessages();
  driver.loadMeshes(out, device, nullptr, options, images);
  return 0;
}
