/*
 * Reads and writes scene objects through a qzCompressedFileStream, from a device or a file path.
 * Both path overloads open a binary file, wrap it in a device proxy and hand over to the device
 * code, so the format is handled in one place. Both saves check the list first, then share one
 * private routine. Failures come back as false, and a load counts as successful only when it
 * yields at least one qzObject.
 */
#include <qzMeshDrivers/qzCompressedFileStreamMeshDriver.h>
#include <qzMeshDrivers/qzCompressedFileStream.h>

#include <qzSceneGraph/qzFileStreamMeshDriver.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <algorithm>
#include <fstream>
#include <iostream>

namespace qz {

namespace {

/// True, after its line, for lists whose stream could not be read back.
bool refused(const qzCoreMeshDriver::tObjects& objects) {
  // The empty test is needed on its own: any_of over no elements is false, so an empty list would
  // otherwise pass as valid.
  const char* why = objects.empty() ? "Saving empty vector is not supported"
                    : std::any_of(objects.begin(), objects.end(), [](const auto& object) { return !object; })
                        ? "Saving a null object is not supported"
                        : nullptr;
  if (why) std::cout << "qzFileStreamMeshDriver::saveMeshes : " << why << '\n';
  return why != nullptr;
}

} // namespace

qzCompressedFileStreamMeshDriver::qzCompressedFileStreamMeshDriver() {
  // Matching is case-sensitive: "qez" is accepted, "QEZ" is not.
  mLoadExtensions.insert("qez");
  mSaveExtensions.insert("qez");
}

qzCompressedFileStreamMeshDriver::~qzCompressedFileStreamMeshDriver() = default;

bool qzCompressedFileStreamMeshDriver::loadMeshes(tObjects& out, qzIoDevice& device,
                                                  qzProgressNotifierInterface* notifier,
                                                  const qzVariant::qzVariantMapImpl&,
                                                  qzCatalog<qzImage>& images) const {
  qzCompressedFileStream stream(kBufferSize, kCompressionLevel, &images);
  stream.setNotifierInterface(notifier);
  if (!stream.Load(device, std::string())) return false;
  // Runs only after a successful load, so a failed one adds nothing here. Names the caller's
  // catalogue already holds keep their own image.
  stream.GetImgCatalog().mergeMissingInto(images);
  bool any = false;
  for (int i = 0; i < stream.GetObjectCount(); ++i) {
    qzRttiInterface* object = stream.GetObjectAt(i);
    // The null test must come first, and the type test is what makes the static_cast below valid.
    // Objects of other types are skipped without failing the load.
    if (object == nullptr || !object->IsDerived(qzObject::TYPE)) continue;
    out.emplace_back(static_cast<qzObject*>(object));
    any = true;
  }
  return any;
}

bool qzCompressedFileStreamMeshDriver::loadMeshes(tObjects& out, const std::string& path,
                                                  qzProgressNotifierInterface* notifier,
                                                  const qzVariant::qzVariantMapImpl& options,
                                                  qzCatalog<qzImage>& images) const {
  std::ifstream file(path, std::ios::in | std::ios::binary);
  if (!file.is_open()) return false;
  // Declared after the file, so the proxy is destroyed before the stream it points to.
  qzIoDeviceStdStreamProxy device(&file, nullptr);
  return loadMeshes(out, device, notifier, options, images);
}

bool qzCompressedFileStreamMeshDriver::save(const tObjects& objects, qzIoDevice& device,
                                            qzProgressNotifierInterface* notifier,
                                            const qzVariant::qzVariantMapImpl& options, const std::string& name,
                                            bool append) const {
  qzCompressedFileStream stream(kBufferSize, kCompressionLevel);
  stream.setNotifierInterface(notifier);
  stream.SetVersion(qzFileStreamMeshDriver::GetVersionFromOptions(options));
  // Order is kept on loading, but an object listed twice is written once: saving {a, a} loads back
  // as one object.
  for (const auto& object : objects) stream.InsertTopLevel(object.get());
  return stream.Save(device, name, append);
}

bool qzCompressedFileStreamMeshDriver::saveMeshes(const tObjects& objects, qzIoDevice& device,
                                                  qzProgressNotifierInterface* notifier,
                                                  const qzVariant::qzVariantMapImpl& options, bool append) const {
  return !refused(objects) && save(objects, device, notifier, options, std::string(), append);
}

bool qzCompressedFileStreamMeshDriver::saveMeshes(const tObjects& objects, const std::string& path,
                                                  qzProgressNotifierInterface* notifier,
                                                  const qzVariant::qzVariantMapImpl& options, bool append) const {
  // Has to precede the open: trunc empties an existing file at once, so a refused list would cost
  // the caller the old contents.
  if (refused(objects)) return false;
  std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
  qzIoDeviceStdStreamProxy device(nullptr, &file);
  const bool saved = save(objects, device, notifier, options, path, append);
  // The last bytes leave the file's buffer only here: a full disk shows now.
  file.close();
  // Both results count, since writing can succeed into the buffer and still fail when close
  // flushes it.
  return saved && !file.fail();
}

} // namespace qz
