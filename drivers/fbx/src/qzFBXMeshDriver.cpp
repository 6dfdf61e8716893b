/*
 * Loads and saves whole scene files by path. Under one mutex an operation clears the error list,
 * clones the default material, converts the path to UTF-8 and runs a context built for that call,
 * which is destroyed before the outcome is handled. A load wraps this in preparing and emptying
 * the media folder; a save wraps it in two looks at the output path, which decide whether a failed
 * save removes the file. Copies of spatials share their buffers with the source and do not take
 * the mutex.
 */
#include <qzFBX/qzFBXMeshDriver.h>
#include <qzFBX/qzFbxExportContext.h>
#include <qzFBX/qzFbxImportContext.h>

#include <qzSceneGraph/qzBaseGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzSpatialTreeCopy.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzStringUtils.h>

#include <sys/stat.h>

#include <cstdio>

namespace qz {

namespace {

/// What a path named before a save, so that a failed save removes only a
/// file it wrote: a regular file that is new or changed since. A device or
/// a pipe named as the output, or a file the save never got to write,
/// stays.
struct tFileState {
  explicit tFileState(const std::string& utf8Path) {
    const std::string local =
        qzStringUtils::convertCharset(utf8Path, qzStringUtils::UTF8, qzStringUtils::LOCAL_CODEPAGE);
    // lstat does not follow links, so a symbolic link named as the output is not a regular file
    // here and is left in place after a failure. A failed call counts as no file.
    exists = ::lstat(local.c_str(), &status) == 0;
  }
  bool regular() const { return exists && S_ISREG(status.st_mode); }
  // Example: a 500-byte file that a failed save cut to 0 bytes differs in size and answers true;
  // one that could not be opened keeps inode, size and time and answers false.
  bool writtenSince(const tFileState& before) const {
    if (!regular()) return false;
    if (!before.exists) return true;
    return status.st_ino != before.status.st_ino || status.st_dev != before.status.st_dev ||
           status.st_size != before.status.st_size || status.st_mtim.tv_sec != before.status.st_mtim.tv_sec ||
           status.st_mtim.tv_nsec != before.status.st_mtim.tv_nsec;
  }

  struct stat status {};
  bool exists = false;
};

} // namespace

qzFBXMeshDriver::qzFBXMeshDriver() : mDefaultMaterial(new qzMaterialState()) {
  mLoadExtensions = {"fbx", "dae", "3ds"};
  mSaveExtensions = {"fbx", "dae"};
}

// Defined here because the contexts are only declared in the header, and unique_ptr needs their
// full types to delete them.
qzFBXMeshDriver::~qzFBXMeshDriver() = default;

bool qzFBXMeshDriver::loadMeshes(tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                 const qzVariant::qzVariantMapImpl&, qzCatalog<qzImage>&) const {
  return false;
}

bool qzFBXMeshDriver::loadMeshes(tObjects& out, const std::string& path, qzProgressNotifierInterface* notifier,
                                 const qzVariant::qzVariantMapImpl& options, qzCatalog<qzImage>& images) const {
  // Held to the end of the function: the context, the error list and the media folder belong to
  // one operation at a time.
  const std::lock_guard<std::mutex> loading(mOperationInUse);
  clearErrorMessages();
  mImportContext.reset();
  if (!mUtf8MediaFolder.empty()) qzDirUtils::MkpathUtf8(mUtf8MediaFolder);
  const qzPointer<qzMaterialState> material = cloneDefaultMaterial();
  bool loadHidden = false;
  // Without the option in the map, loadHidden stays false.
  if (const auto option = options.find(qzMeshManager::sOptionLoadHiddenObjects); option != options.end())
    loadHidden = option->second.toBool();
  mImportContext = std::make_unique<qzFbxImportContext>(*this, loadHidden);
  const std::string utf8Path =
      qzStringUtils::convertCharset(path, qzStringUtils::LOCAL_CODEPAGE, qzStringUtils::UTF8);
  qzPointer<qzSpatial> scene;
  std::string error;
  const bool loaded = mImportContext->loadScene(scene, utf8Path, images, notifier, material, error);
  mImportContext.reset();
  if (loaded) {
    out.emplace_back(scene.get());
    scene->UpdateGS_Flags();
  } else if (!notifier || !notifier->shouldCancel()) {
    addErrorMessage(-1, -1, error);
  }
  // Runs after failures and cancels too, and empties the folder rather than just removing this
  // load's files.
  if (!mUtf8MediaFolder.empty()) qzDirUtils::ClearFolderUtf8(mUtf8MediaFolder, false, nullptr, nullptr);
  return loaded;
}

bool qzFBXMeshDriver::saveMeshes(const tObjects&, qzIoDevice&, qzProgressNotifierInterface*,
                                 const qzVariant::qzVariantMapImpl&, bool) const {
  return false;
}

bool qzFBXMeshDriver::saveMeshes(const tObjects& objects, const std::string& path,
                                 qzProgressNotifierInterface* notifier, const qzVariant::qzVariantMapImpl&,
                                 bool append) const {
  const std::lock_guard<std::mutex> saving(mOperationInUse);
  clearErrorMessages();
  mExportContext.reset();
  if (objects.size() != 1) return false;
  if (append) {
    std::fputs("qzFBXMeshDriver::saveMeshes : appending is not supported\n", stdout);
    std::fflush(stdout);
    return false;
  }
  // The type test must come before the static_cast below, as the list holds plain qzObject
  // pointers.
  qzObject* object = objects.front().get();
  if (!object || !object->IsDerived(qzSpatial::TYPE)) return false;
  const qzPointer<qzMaterialState> material = cloneDefaultMaterial();
  mExportContext = std::make_unique<qzFbxExportContext>(*this);
  const std::string utf8Path =
      qzStringUtils::convertCharset(path, qzStringUtils::LOCAL_CODEPAGE, qzStringUtils::UTF8);
  // Must be taken before saveScene, which may create or truncate the file; afterwards there would
  // be nothing to compare with.
  const tFileState before(utf8Path);
  const bool saved = mExportContext->saveScene(static_cast<qzSpatial*>(object), material, utf8Path, notifier);
  mExportContext.reset();
  if (!saved && tFileState(utf8Path).writtenSince(before)) qzDirUtils::RemoveFileUtf8(utf8Path);
  return saved;
}

qzPointer<qzMaterialState> qzFBXMeshDriver::cloneDefaultMaterial() const {
  qzRttiInterface* clone = nullptr;
  // Clone hands back a raw pointer; the returned qzPointer takes the reference that keeps it
  // alive.
  if (mDefaultMaterial && mDefaultMaterial->Clone(clone) && clone && clone->IsDerived(qzMaterialState::TYPE))
    return static_cast<qzMaterialState*>(clone);
  // A clone that was made but cannot be used is released through this pointer at the end of the
  // scope; null is fine.
  const qzPointer<qzRttiInterface> dropped(clone);
  return new qzMaterialState();
}

void qzFBXMeshDriver::setDefaultMaterial(qzMaterialState* material) { mDefaultMaterial = material; }

void qzFBXMeshDriver::setUtf8MediaFolder(const std::string& folder) {
  // The getter returns the member itself, so a caller may pass it back; there is then nothing to
  // copy.
  if (&folder != &mUtf8MediaFolder) mUtf8MediaFolder = folder;
}

void qzFBXMeshDriver::setUtf8OutOfCoreFolder(const std::string& folder) {
  if (&folder != &mUtf8OutOfCoreFolder) mUtf8OutOfCoreFolder = folder;
}

qzSpatial* qzFBXMeshDriver::copyNode(qzSpatial* spatial) const {
  // A geometry's copy shares the source's buffers, world matrix and bound,
  // and takes its materials later from whoever instantiates it.
  return CopySpatialTree(spatial, [](qzSpatial& copy, qzSpatial& source) {
    // Nodes pass through here as well and need none of the geometry steps.
    if (!copy.IsDerived(qzBaseGeometry::TYPE) || !source.IsDerived(qzBaseGeometry::TYPE)) return;
    auto& geometry = static_cast<qzBaseGeometry&>(copy);
    const auto& original = static_cast<const qzBaseGeometry&>(source);
    geometry.setIndexBuffer(original.getIndexBuffer().get());
    geometry.setVertexBuffer(original.getVertexBuffer().get());
    geometry.editModelBound().copyFrom(original.getModelBound());
    geometry.setDirty(qzSpatial::SF_RENDER_STATE, true, false);
    geometry.setMaterialState(nullptr, true);
    geometry.setTextureState(nullptr, true);
  });
}

qzSpatial* qzFBXMeshDriver::instanciateComponent(qzSpatial* spatial) const {
  return spatial ? copyNode(spatial) : nullptr;
}

} // namespace qz
