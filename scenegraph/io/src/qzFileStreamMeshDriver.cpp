/*
 * Loads and saves whole scenes in the object-stream format, running a new qzFileStream for each
 * call. The path overloads open a file and wrap it as a device, then share load and save with the
 * device overloads. Options carry the stream version for saving and, for device calls, the name
 * given to the stream. Stream loaders and buffer sizes stay in the driver and are handed to the
 * streams it creates, the loaders only for loading.
 */
#include <qzSceneGraph/qzFileStreamMeshDriver.h>

#include <qzSceneGraph/qzFileStream.h>

#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzOutputStreamVersion.h>

#include "qzStreamDriverSupport.h"

namespace qz {

namespace {
const char* const kVersionMajor = "versionMajor";
const char* const kVersionMinor = "versionMinor";
const char* const kFileName = "filename";
const char* const kDriverName = "qzFileStreamMeshDriver";
} // namespace

qzFileStreamMeshDriver::qzFileStreamMeshDriver() {
  for (const char* extension : {"qeb", "qab", "qzs", "fx"}) {
    mLoadExtensions.insert(extension);
    mSaveExtensions.insert(extension);
  }
}

qzFileStreamMeshDriver::~qzFileStreamMeshDriver() = default;

void qzFileStreamMeshDriver::getStreamBufferSize(std::int32_t& readSize, std::int32_t& writeSize) const {
  readSize = mReadBufferSize;
  writeSize = mWriteBufferSize;
}

// Takes effect from the next load or save; the stream rounds the size down to a multiple of 8,
// with 8 as the least.
void qzFileStreamMeshDriver::setStreamBufferSize(std::int32_t readSize, std::int32_t writeSize) {
  mReadBufferSize = readSize;
  mWriteBufferSize = writeSize;
}

// The first loader registered for a type stays: a second one is refused with false until the type
// is unregistered.
bool qzFileStreamMeshDriver::registerStreamLoader(const qzRtti* type, qzDataStreamLoader* loader) {
  return mStreamLoaders.emplace(type, loader).second;
}

bool qzFileStreamMeshDriver::unregisterStreamLoader(const qzRtti* type) { return mStreamLoaders.erase(type) > 0; }

qzStreamVersion qzFileStreamMeshDriver::GetVersionFromOptions(const qzVariant::qzVariantMapImpl& options) {
  const auto major = options.find(kVersionMajor);
  const auto minor = options.find(kVersionMinor);
  // Both numbers must be present; a major version alone is ignored and the default output version
  // is used.
  if (major == options.end() || minor == options.end())
    return qzStreamVersion(qzMajorOutputStreamVersion, qzMinorOutputStreamVersion);
  return qzStreamVersion(int(major->second.toInteger()), int(minor->second.toInteger()));
}

qzVariant::qzVariantMapImpl qzFileStreamMeshDriver::SetVersionToOptions(const qzStreamVersion& version) {
  qzVariant::qzVariantMapImpl options;
  SetVersionToOptions(version, options);
  return options;
}

void qzFileStreamMeshDriver::SetVersionToOptions(const qzStreamVersion& version,
                                                 qzVariant::qzVariantMapImpl& options) {
  // Other options stay as they are, while version entries already there are overwritten. The cast
  // stores an integer that GetVersionFromOptions reads back with toInteger.
  options[kVersionMajor] = std::int64_t(version.GetMajor());
  options[kVersionMinor] = std::int64_t(version.GetMinor());
}

std::string qzFileStreamMeshDriver::GetFileNameFromOptions(const qzVariant::qzVariantMapImpl& options) {
  const auto name = options.find(kFileName);
  return name == options.end() ? std::string() : name->second.toString();
}

bool qzFileStreamMeshDriver::load(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                                  const std::string& name, qzCatalog<qzImage>& images) const {
  qzFileStream stream(mReadBufferSize, &images);
  // The stream is new for each call, so loaders registered with the driver have to be passed on
  // before Load starts.
  for (const auto& [type, loader] : mStreamLoaders) stream.registerStreamLoader(type, loader);
  stream.setNotifierInterface(notifier);
  if (!stream.Load(device, name)) return false;
  // Objects are handed over only after the entire stream has loaded, so a stream that fails to
  // load adds nothing to out.
  return impl::takeLoadedObjects(stream, out, images);
}

bool qzFileStreamMeshDriver::loadMeshes(tObjects& out, qzIoDevice& device, qzProgressNotifierInterface* notifier,
                                        const qzVariant::qzVariantMapImpl& options,
                                        qzCatalog<qzImage>& images) const {
  return load(out, device, notifier, GetFileNameFromOptions(options), images);
}

// The path itself names the stream, so a filename option has no effect here.
bool qzFileStreamMeshDriver::loadMeshes(tObjects& out, const std::string& path,
                                        qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl&,
                                        qzCatalog<qzImage>& images) const {
  std::ifstream file;
  if (!impl::openInputFile(file, path)) return false;
  qzIoDeviceStdStreamProxy device(&file, nullptr);
  return load(out, device, notifier, path, images);
}

bool qzFileStreamMeshDriver::save(const tObjects& objects, qzIoDevice& device,
                                  qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                                  const std::string& name, bool append) const {
  if (impl::refuseUnsavable(objects, kDriverName) || !device.good()) return false;
  qzFileStream stream(mWriteBufferSize);
  stream.SetVersion(GetVersionFromOptions(options));
  stream.setNotifierInterface(notifier);
  // The objects have to be in the stream before Save starts, since Save itself receives none.
  for (const auto& object : objects) stream.InsertTopLevel(object.get());
  return stream.Save(device, name, append);
}

bool qzFileStreamMeshDriver::saveMeshes(const tObjects& objects, qzIoDevice& device,
                                        qzProgressNotifierInterface* notifier,
                                        const qzVariant::qzVariantMapImpl& options, bool append) const {
  return save(objects, device, notifier, options, GetFileNameFromOptions(options), append);
}

bool qzFileStreamMeshDriver::saveMeshes(const tObjects& objects, const std::string& path,
                                        qzProgressNotifierInterface* notifier,
                                        const qzVariant::qzVariantMapImpl& options, bool append) const {
  // Checked before opening, so a refused save does not touch an existing file; save repeats the
  // check for device callers.
  if (impl::refuseUnsavable(objects, kDriverName)) return false;
  std::fstream file;
  if (!impl::openOutputFile(file, path, append)) return false;
  // A file that holds nothing yet has no stream to continue: its objects
  // need the header, or they could never be read back.
  const bool continues = append && file.tellp() > 0;
  qzIoDeviceStdStreamProxy device(nullptr, &file);
  const bool saved = save(objects, device, notifier, options, path, continues);
  // finishOutputFile stands first so that it runs even when save failed.
  return impl::finishOutputFile(file) && saved;
}

} // namespace qz
