/*
 * Routes scene loading and saving to the mesh driver that fits the file extension and the options.
 * Loading first sees through a trailing copy number, then gives the driver an image catalog and
 * collects its messages. Saving inspects the objects for geometry and tells the driver lookup
 * about it. The single-object calls wrap the list calls, and each load or save clears the chosen
 * driver's old messages before using it.
 */
#include <qzSceneGraph/qzMeshManager.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzXRefNode.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace qz {

const std::string qzMeshManager::sOptionLoadGeometry = "loadgeometry";
const std::string qzMeshManager::sOptionLoadMetadata = "loadmetadata";
const std::string qzMeshManager::sOptionLoadAnnotations = "loadannotations";
const std::string qzMeshManager::sOptionReturnOriginalAnnotationData = "returnoriginalannotationdata";
const std::string qzMeshManager::sOptionLoadHiddenObjects = "loadhiddenobjects";
const std::string qzMeshManager::sOptionLoadXRef = "loadxref";
const std::string qzMeshManager::sOptionAddOriginalFileNameInMetadata = "addfilenametometadata";
const std::string qzMeshManager::sSandboxDirectoryUtf8 = "sandboxdirectory";
// Set by getSaveDriverFor for the driver lookup; it is not added to the options the driver then
// saves with.
const std::string qzMeshManager::sOptionSaveHoldsGeometry = "saveholdsgeometry";

namespace {

// Whether the extension reads whole as a non-zero number, the way strtol
// reads it (leading blanks and a sign, then digits, nothing behind). A value
// beyond 32 bits counts as an ordinary extension.
bool isCopyNumber(const std::string& extension) {
  // 12 and -3 pass, while 0, 3d and an empty extension do not.
  if (extension.empty()) return false;
  // strtol sets errno on overflow but never clears it, so an old ERANGE would otherwise reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(extension.c_str(), &end, 10);
  if (end == extension.c_str() || *end != '\0' || errno == ERANGE) return false;
  // long can be wider than int, so the range is checked separately from ERANGE.
  return value != 0 && value >= INT_MIN && value <= INT_MAX;
}

// Whether a geometry is among the objects or below one of their nodes (a
// node has one parent, so the walk meets each once). It keeps its own
// stack: scenes nest as deep as they like. What lies below an external
// reference is its file's, loaded into it or not: the reference is what a
// save writes of it, so the walk does not go in.
bool holdsGeometry(const qzMeshManager::tObjects& objects) {
  std::vector<const qzSpatial*> pending;
  for (const qzPointer<qzObject>& object : objects)
    if (object && object->IsDerived(qzSpatial::TYPE)) pending.push_back(static_cast<const qzSpatial*>(object.get()));
  while (!pending.empty()) {
    const qzSpatial* spatial = pending.back();
    pending.pop_back();
    if (spatial->IsDerived(qzBaseGeometry::TYPE)) return true;
    if (!spatial->IsDerived(qzNode::TYPE) || spatial->IsDerived(qzXRefNode::TYPE)) continue;
    const auto& node = static_cast<const qzNode&>(*spatial);
    for (int i = 0; i < node.getNbChildren(); ++i)
      if (const qzSpatial* child = node.getChild(i)) pending.push_back(child);
  }
  return false;
}

} // namespace

qzMeshManager::qzMeshManager() = default;
qzMeshManager::~qzMeshManager() = default;

std::set<std::string> qzMeshManager::getLoadExtensions() const {
  std::set<std::string> all;
  // The two iterators must come from the same set to form one range, which holds because drivers
  // return a reference, not a copy. Extensions shared by several drivers appear once.
  for (const qzCoreMeshDriver* driver : getAllDrivers()) all.insert(driver->getLoadExtensions().begin(), driver->getLoadExtensions().end());
  return all;
}

std::set<std::string> qzMeshManager::getSaveExtensions() const {
  std::set<std::string> all;
  for (const qzCoreMeshDriver* driver : getAllDrivers()) all.insert(driver->getSaveExtensions().begin(), driver->getSaveExtensions().end());
  return all;
}

bool qzMeshManager::loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                               const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>* images,
                               std::vector<qzErrorMessage>* messages) const {
  std::string extension = qzDirUtils::ExtractFileExtension(path);
  // part.qeb.3 has the extension 3; the base name part.qeb then yields qeb, which selects the
  // driver.
  if (isCopyNumber(extension)) extension = qzDirUtils::ExtractFileExtension(qzDirUtils::ExtractFileBaseName(path));
  const qzCoreMeshDriver* driver = getFirstLoadDriver(qzDeviceExtensionRequest(nullptr, extension), options);
  if (!driver) return false;
  // Stands in when the caller gives no catalog, so that the driver can be given a reference either
  // way.
  qzCatalog<qzImage> temporary("MeshManagerImgCatalog");
  // The driver outlives the call, so messages from an earlier load would otherwise be reported
  // with this one.
  driver->clearErrorMessages();
  const bool loaded = driver->loadMeshes(out, path, notifier, options, images ? *images : temporary);
  // Messages are fetched whether or not the load succeeded; when no driver was found the list is
  // left untouched.
  if (messages) driver->getLastErrorsAndWarnings(*messages);
  temporary.clear();
  return loaded;
}

bool qzMeshManager::loadMesh(qzPointer<qzObject>& object, const std::string& path,
                             qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                             qzCatalog<qzImage>* images, std::vector<qzErrorMessage>* messages) const {
  tObjects loaded;
  // Exactly one object is required: a file with none or several gives false, and object keeps its
  // old value.
  if (!loadMeshes(loaded, path, notifier, options, images, messages) || loaded.size() != 1) return false;
  object = loaded.front();
  return true;
}

bool qzMeshManager::saveMesh(const qzPointer<qzObject>& object, qzIoDevice& device, const std::string& extension,
                             qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                             bool append) const {
  return saveMeshes(tObjects{object}, device, extension, notifier, options, append);
}

bool qzMeshManager::saveMesh(const qzPointer<qzObject>& object, const std::string& path,
                             qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                             bool append) const {
  return saveMeshes(tObjects{object}, path, notifier, options, append);
}

bool qzMeshManager::saveMeshes(const tObjects& objects, qzIoDevice& device, const std::string& extension,
                               qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                               bool append) const {
  // The device has no name to take an extension from, so the caller supplies it.
  const qzCoreMeshDriver* driver = getSaveDriverFor(objects, extension, options);
  if (!driver) return false;
  driver->clearErrorMessages();
  return driver->saveMeshes(objects, device, notifier, options, append);
}

bool qzMeshManager::saveMeshes(const tObjects& objects, const std::string& path,
                               qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl& options,
                               bool append) const {
  const qzCoreMeshDriver* driver = getSaveDriverFor(objects, qzDirUtils::ExtractFileExtension(path), options);
  if (!driver) return false;
  driver->clearErrorMessages();
  return driver->saveMeshes(objects, path, notifier, options, append);
}

const qzCoreMeshDriver* qzMeshManager::getSaveDriverFor(const tObjects& objects, const std::string& extension,
                                                        const qzVariant::qzVariantMapImpl& options) const {
  if (!holdsGeometry(objects)) return getFirstSaveDriver(extension, options);
  qzVariant::qzVariantMapImpl asked = options;
  // Added to a copy, so the caller's options stay unchanged; an entry already there is overwritten
  // with true.
  asked[sOptionSaveHoldsGeometry] = true;
  return getFirstSaveDriver(extension, asked);
}

std::string qzMeshManager::CopyFileToSandbox(const std::string& path, const std::string& sandboxFolderUtf8) {
  // An empty folder means no sandbox, and the original path is returned.
  if (sandboxFolderUtf8.empty()) return path;
  const std::string folder =
      qzStringUtils::convertCharset(sandboxFolderUtf8, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
  // With the folder /tmp/box, /data/part.qeb becomes /tmp/box/part.qeb.
  const std::string copy =
      folder + "/" + qzDirUtils::ExtractFileBaseName(path) + "." + qzDirUtils::ExtractFileExtension(path);
  // The copy function takes UTF-8, while path and copy are in the local code page and are
  // converted for this call only; the returned path stays in the local code page.
  const bool copied = qzDirUtils::CopyFileUtf8(
      qzStringUtils::convertCharset(path, qzStringUtils::LOCAL_CODEPAGE, qzStringUtils::UTF8),
      qzStringUtils::convertCharset(copy, qzStringUtils::LOCAL_CODEPAGE, qzStringUtils::UTF8), true);
  if (copied) return copy;
  // A file opened from the sandbox itself is its own copy: the copy is
  // refused, yet the path names exactly the file to open.
  std::error_code ignored;
  // The error_code overload gives false instead of throwing when a file is missing, so a failed
  // copy ends in an empty string.
  return std::filesystem::equivalent(path, copy, ignored) ? copy : std::string();
}

} // namespace qz
