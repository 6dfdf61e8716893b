/*
 * Loads and saves scene objects in "qub" containers through one qzUniversalStream, which is
 * created with the driver and reused by later calls. The path forms open a file, wrap it in a
 * stream proxy and pass it to the device forms, which do the loading and saving. Those hold
 * mStreamInUse while they work on the shared stream, so calls from several threads on one driver
 * take turns.
 */
#include <qzSceneGraph/qzUniversalStreamMeshDriver.h>

#include <qzSceneGraph/qzFileStreamMeshDriver.h>

#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLogObject.h>

#include "qzStreamDriverSupport.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace qz {

qzUniversalStreamMeshDriver::qzUniversalStreamMeshDriver() : mStream(std::make_unique<qzUniversalStream>()) {
  mLoadExtensions.insert("qub");
  mSaveExtensions.insert("qub");
}

qzUniversalStreamMeshDriver::~qzUniversalStreamMeshDriver() = default;

bool qzUniversalStreamMeshDriver::loadMeshes(tObjects& out, qzIoDevice& device,
                                             qzProgressNotifierInterface* notifier,
                                             const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>& images) const {
  // Held until the objects are taken out and the stream is emptied. The path form must not hold it
  // when it calls this one, since std::mutex cannot be locked twice by one thread.
  const std::lock_guard<std::mutex> lock(mStreamInUse);
  mStream->setNotifierInterface(notifier);
  if (!mStream->Load(device, std::string())) return false;
  const bool any = impl::takeLoadedObjects(*mStream, out, images);
  // The driver's stream outlives the call: it keeps no reference on what
  // the caller now holds.
  mStream->RemoveAllToLevel();
  mStream->GetImgCatalog().clear();
  return any;
}

bool qzUniversalStreamMeshDriver::loadMeshes(tObjects& out, const std::string& path,
                                             qzProgressNotifierInterface* notifier,
                                             const qzVariant::qzVariantMapImpl& options,
                                             qzCatalog<qzImage>& images) const {
  std::ifstream file;
  if (!impl::openInputFile(file, path)) return false;
  qzIoDeviceStdStreamProxy device(&file, nullptr);
  return loadMeshes(out, device, notifier, options, images);
}

// Runs before the path form opens its file, so a refused save leaves an existing file as it was.
// The object check comes first, so its message wins when append is set as well.
bool qzUniversalStreamMeshDriver::refused(const tObjects& objects, bool append) const {
  if (impl::refuseUnsavable(objects, "qzUniversalStreamMeshDriver")) return true;
  if (append) {
    // A second container header behind the first, with no object-stream
    // header of its own, could never be read back.
    std::cout << "qzUniversalStreamMeshDriver::saveMeshes : Appending to a container is not supported\n";
    return true;
  }
  return false;
}

bool qzUniversalStreamMeshDriver::saveMeshes(const tObjects& objects, qzIoDevice& device,
                                             qzProgressNotifierInterface* notifier,
                                             const qzVariant::qzVariantMapImpl& options, bool append) const {
  if (refused(objects, append) || !device.good()) return false;
  const std::lock_guard<std::mutex> lock(mStreamInUse);
  mStream->SetVersion(qzFileStreamMeshDriver::GetVersionFromOptions(options));
  mStream->setNotifierInterface(notifier);
  // Objects still in the stream from an earlier load that returned early would otherwise be saved
  // along with the given ones.
  mStream->RemoveAllToLevel();
  for (const auto& object : objects) mStream->InsertTopLevel(object.get());
  const bool saved = mStream->Save(device, std::string(), false);
  mStream->RemoveAllToLevel();
  return saved;
}

bool qzUniversalStreamMeshDriver::saveMeshes(const tObjects& objects, const std::string& path,
                                             qzProgressNotifierInterface* notifier,
                                             const qzVariant::qzVariantMapImpl& options, bool append) const {
  if (refused(objects, append)) return false;
  std::fstream file;
  // Cleared so that the text logged below comes from this open and not from an older error.
  errno = 0;
  if (!impl::openOutputFile(file, path, false)) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "qzUniversalStreamMeshDriver: cannot open " << path << " for writing: " << std::strerror(errno);
    return false;
  }
  qzIoDeviceStdStreamProxy device(nullptr, &file);
  // The result is kept, not returned at once, because the file has to be finished either way.
  // Buffered bytes may reach the disk just then, so a good save can still end in false.
  const bool saved = saveMeshes(objects, device, notifier, options, false);
  errno = 0;
  const bool finished = impl::finishOutputFile(file);
  // A write that failed before the end left its own line and no errno here.
  if (!finished)
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "qzUniversalStreamMeshDriver: writing " << path << " failed"
        << (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
  return finished && saved;
}

} // namespace qz
