/*
 * Loads glTF and GLB documents into a scene and writes one scene back, with tinygltf doing the
 * parsing and serializing. The path overloads open a file, record its name in the options and pass
 * on to the device overloads, which do the work. A load reads all bytes, has them checked by the
 * guard, parses them with restricted file access and gives the model to GltfSceneBuilder. A save
 * lets GltfModelBuilder fill a model and streams it through a byte counter. Failures return false,
 * many of them with an error message.
 */
#include <qzGltf/GltfMeshDriver.h>

#include "GltfDocumentGuard.h"
#include "GltfFileAccess.h"
#include "GltfModelBuilder.h"
#include "GltfSceneBuilder.h"
#include "qzTinyGltf.h"
#include "qzstreambuf.h"

#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIoDeviceByteCounter.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzProgressNotifier.h>

#include <exception>
#include <fstream>
#include <limits>
#include <new>

namespace qz {

const std::string GltfMeshDriver::sOptionOriginalFile = "original_file";
const std::string GltfMeshDriver::sOptionFormat = "format";

namespace {

// Images are kept as their descriptions; their pixels are never decoded.
bool keepImageUndecoded(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                        void*) {
  return true;
}

std::string originalFile(const qzVariant::qzVariantMapImpl& options) {
  const auto found = options.find(GltfMeshDriver::sOptionOriginalFile);
  return found == options.end() ? std::string() : found->second.toString();
}

} // namespace

GltfMeshDriver::GltfMeshDriver() {
  mSaveExtensions.insert("gltf");
  mSaveExtensions.insert("glb");
  mLoadExtensions.insert("gltf");
  mLoadExtensions.insert("glb");
}

GltfMeshDriver::~GltfMeshDriver() = default;

qzCoreMeshDriver::HandleRequestResult GltfMeshDriver::canLoad(const qzDeviceExtensionRequest& request,
                                                              const qzVariant::qzVariantMapImpl&) const {
  return !request.second.empty() && mLoadExtensions.count(request.second) ? CAN_HANDLE : CANNOT_HANDLE;
}

qzCoreMeshDriver::HandleRequestResult GltfMeshDriver::canSave(const std::string& extension,
                                                              const qzVariant::qzVariantMapImpl& options) const {
  // The base class's preferred answer is lowered to CAN_HANDLE, and its other answers become
  // CANNOT_HANDLE.
  return qzCoreMeshDriver::canSave(extension, options) == PREFERRED_HANDLER ? CAN_HANDLE : CANNOT_HANDLE;
}

bool GltfMeshDriver::loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                                const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  qzIoDeviceStdStreamProxy device(&file, nullptr);
  qzVariant::qzVariantMapImpl withFile(options);
  // The device overload sees no path, so the name travels in the options; the folder for external
  // buffers is derived from it.
  withFile[sOptionOriginalFile] = path;
  return loadMeshes(out, device, notifier, withFile, images);
}

bool GltfMeshDriver::loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                                const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>&) const {
  // Stands in for a null notifier, so the steps below can report progress and ask for cancellation
  // without testing the pointer.
  qzProgressNotifier ownNotifier(nullptr, nullptr);
  qzProgressNotifierInterface& progress = notifier ? *notifier : ownNotifier;
  progress.setCurrentStepMaxProgress(1.0);
  progress.setCurrentStepProgress(0.0);
  if (progress.shouldCancel()) return false;

  // The whole document is read at once: the device must tell its size.
  if (!device.seekg(0, qzIoDevice::FROM_END) || device.hasError()) {
    addErrorMessage(0, 0, "Gltf library requirements during loading are not met by the current qzIoDevice");
    return false;
  }
  const std::uint64_t size = device.tellg();
  if (!device.seekg(0, qzIoDevice::FROM_BEGIN) || device.hasError()) {
    addErrorMessage(0, 0, "Gltf library requirements during loading are not met by the current qzIoDevice");
    return false;
  }
  if (size == 0) {
    addErrorMessage(0, 0, "No data to load");
    return false;
  }
  // tinygltf takes the length as an unsigned int. Without this limit the cast further down would
  // wrap: 4294967297 bytes would be passed on as 1.
  if (size > std::numeric_limits<unsigned int>::max()) {
    addErrorMessage(0, 0, "gltf file of " + std::to_string(size) + " bytes is too large: the glTF library reads at most " +
                              std::to_string(std::numeric_limits<unsigned int>::max()) + " bytes");
    return false;
  }
  std::vector<unsigned char> data;
  try {
    // The size comes from the device, so a huge value is reported as an ordinary load error
    // instead of letting the exception leave the driver.
    data.resize(std::size_t(size));
  } catch (const std::bad_alloc&) {
    addErrorMessage(0, 0, "not enough memory to read the " + std::to_string(size) + "-byte gltf file");
    return false;
  }
  if (device.readBytes(reinterpret_cast<char*>(data.data()), size) < size) {
    addErrorMessage(0, 0, "Read error while loading gltf file");
    return false;
  }
  progress.setCurrentStepProgress(0.1);
  if (progress.shouldCancel()) return false;

  // Without the option both file and folder stay empty, and GltfFileAccess then takes the current
  // folder as the document's.
  const std::string file = originalFile(options);
  std::string folder = file.empty() ? std::string() : qzDirUtils::ExtractFolder(file);
  // A file of the root folder has no folder text, which would mean the current one.
  if (folder.empty() && !file.empty() && file.front() == '/') folder = "/";

  tinygltf::Model model;
  std::string error, warning;
  GltfDocumentGuard guard;
  // Runs before any parsing and also collects the Draco attribute ids that acceptsDracoMesh needs
  // later, so the same guard object must serve both steps.
  if (!guard.check(data.data(), data.size(), error)) {
    addErrorMessage(0, 0, error);
    return false;
  }
  GltfFileAccess access(folder);
  tinygltf::TinyGLTF loader;
  // The callback ignores its user pointer, so casting const away here leads to no change of the
  // driver.
  loader.SetImageLoader(&keepImageUndecoded, const_cast<GltfMeshDriver*>(this));
  loader.SetFsCallbacks(access.callbacks());
  bool parsed = false;
  try {
    // Makes the guard reachable for the Draco decoder, which runs inside the parse calls on this
    // thread. The scope ends with the try block, also when the parser throws.
    const GltfDocumentGuard::Scope scope(guard);
    const auto length = static_cast<unsigned int>(size);
    // Reading the first byte relies on the refusal of empty input above. A GLB starts with the
    // magic "glTF", while JSON text cannot start with 'g'.
    parsed = data[0] == 'g'
                 ? loader.LoadBinaryFromMemory(&model, &error, &warning, data.data(), length, folder, 0)
                 : loader.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(data.data()),
                                              length, folder, 0);
  } catch (const std::exception& failure) {
    error = std::string("the glTF library failed: ") + failure.what();
    parsed = false;
  }
  // Assigning a new vector gives the memory back, which clear() would not do, so the document's
  // bytes and the scene are not held at the same time.
  data = std::vector<unsigned char>();
  if (!parsed) {
    addErrorMessage(0, 0, error);
    return false;
  }
  progress.setCurrentStepProgress(0.5);
  if (progress.shouldCancel()) return false;

  if (model.scenes.empty()) {
    addErrorMessage(0, 0, error);
    return false;
  }
  // A default scene that is absent (-1) or out of range falls back to the first one: index 3 in a
  // model of 2 scenes gives 0. The empty case was refused above, so index 0 exists.
  const int sceneIndex =
      model.defaultScene >= 0 && std::size_t(model.defaultScene) < model.scenes.size() ? model.defaultScene : 0;
  GltfSceneBuilder builder(model);
  qzPointer<qzScene> scene;
  try {
    scene = builder.buildScene(sceneIndex);
  } catch (const std::bad_alloc&) {
    addErrorMessage(0, 0, "not enough memory to build the scene of the gltf file");
    return false;
  }
  if (!scene) {
    addErrorMessage(0, 0, builder.getError());
    return false;
  }
  // The scene is appended, and only on success; objects already in out stay, and a failed load
  // leaves the list as it was.
  out.emplace_back(scene.get());
  return true;
}

bool GltfMeshDriver::saveMeshes(const tObjects& objects, const std::string& path,
                                qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                                bool append) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  qzIoDeviceStdStreamProxy device(nullptr, &file);
  qzVariant::qzVariantMapImpl withFile(options);
  withFile[sOptionOriginalFile] = path;
  const bool saved = saveMeshes(objects, device, notifier, withFile, append);
  // The last bytes leave the file's buffer only here: a full disk shows now.
  file.close();
  return saved && !file.fail();
}

bool GltfMeshDriver::saveMeshes(const tObjects& objects, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                                const qzVariant::qzVariantMapImpl& options, bool) const {
  // Binary output needs both an original file with the extension "glb" and no format option;
  // otherwise JSON text is written. A bare device without options therefore gets text.
  const bool binary =
      !options.contains(sOptionFormat) && qzDirUtils::ExtractFileExtension(originalFile(options)) == "glb";
  if (objects.size() != 1) {
    addErrorMessage(0, 0, "gltf write is used only with one node (scene)");
    return false;
  }
  // A null object or one that is not a qzSpatial leaves root null, which GltfModelBuilder::build
  // refuses.
  const qzObject* object = objects.front().get();
  const qzSpatial* root =
      object && object->IsDerived(qzSpatial::TYPE) ? static_cast<const qzSpatial*>(object) : nullptr;
  tinygltf::Model model;
  bool written = false;
  // The writer counts a GLB's lengths in 32 bits and would wrap them past
  // 4 GiB without a word: counting what reaches the device tells.
  qzIoDeviceByteCounter counted;
  // The counter sits between the stream and the device, so it sees the bytes that leave the
  // stream's buffer. Its total is complete only after the flush below.
  counted.beginDelegation(&device);
  oqzstream stream(&counted);
  try {
    GltfModelBuilder builder(notifier);
    if (!builder.build(root, model)) return false;
    tinygltf::TinyGLTF writer;
    written = writer.WriteGltfSceneToStream(&model, stream, false, binary);
  } catch (const std::bad_alloc&) {
    addErrorMessage(0, 0, "not enough memory to write the gltf file");
    return false;
  } catch (const std::exception& failure) {
    addErrorMessage(0, 0, std::string("the glTF library failed to write the gltf file: ") + failure.what());
    return false;
  }
  // The result counts only once the buffered bytes reached the device.
  stream.flush();
  // JSON text has no 32-bit length fields, so only binary output is limited. The test comes after
  // writing: the device has received data by the time the save is reported as failed.
  if (binary && counted.getWrittenBytes() > std::numeric_limits<std::uint32_t>::max()) {
    addErrorMessage(0, 0, "the glb file would exceed 4 GiB, which its 32-bit length fields cannot describe");
    return false;
  }
  // Each part can fail by itself: the serializer, the stream, the counter and the device behind
  // it.
  return written && stream.good() && !counted.hasError() && !device.hasError();
}

} // namespace qz
