#pragma once

#include <qzSceneGraph/qzImageCompressorManager.h>
#include <qzSceneGraph/qzImageIOManager.h>
#include <qzSceneGraph/qzIniFileManager.h>
#include <qzSceneGraph/qzMaterialManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzTextFileManager.h>

#include <cassert>

namespace qz {

/// The process-wide I/O manager: one driver registry per family, through
/// which every library loads and saves meshes, images, INI, material and
/// text files. It exists from the scene graph's initialisation to its
/// termination; drivers still registered when it goes are forgotten, never
/// deleted by it.
class QZSCENEGRAPH_EXPORT qzIoManager {
public:
  /// A second call keeps the first instance.
  static void createInstance();
  static void destroyInstance();
  /// The instance; calling these outside createInstance .. destroyInstance
  /// is a programmer error.
  static qzIoManager& edit() {
    assert(msInstance && "qzIoManager::createInstance first");
    return *msInstance;
  }
  static const qzIoManager& get() {
    assert(msInstance && "qzIoManager::createInstance first");
    return *msInstance;
  }
  static bool exists() { return msInstance != nullptr; }

  /// A driver library's termination hands each of its drivers back here:
  /// the driver leaves the registry `registry` names when the manager still
  /// exists (one destroyed first has forgotten it), is deleted and `driver`
  /// cleared. Same thread as the library's termination.
  template <class Registry, class Driver>
  static void releaseDriver(Registry& (qzIoManager::*registry)(), Driver*& driver) {
    if (msInstance) (msInstance->*registry)().unregisterDriver(driver);
    delete driver;
    driver = nullptr;
  }

  qzMaterialManager& editMaterialManager() { return mMaterialManager; }
  qzMeshManager& editMeshManager() { return mMeshManager; }
  qzImageIOManager& editImageIOManager() { return mImageIOManager; }
  qzImageCompressorManager& editImageCompressorManager() { return mImageCompressorManager; }
  qzIniFileManager& editIniFileManager() { return mIniFileManager; }
  qzTextFileManager& editTextFileManager() { return mTextFileManager; }
  const qzMaterialManager& getMaterialManager() const { return mMaterialManager; }
  const qzMeshManager& getMeshManager() const { return mMeshManager; }
  const qzImageIOManager& getImageIOManager() const { return mImageIOManager; }
  const qzImageCompressorManager& getImageCompressorManager() const { return mImageCompressorManager; }
  const qzIniFileManager& getIniFileManager() const { return mIniFileManager; }
  const qzTextFileManager& getTextFileManager() const { return mTextFileManager; }

  qzIoManager(const qzIoManager&) = delete;
  qzIoManager& operator=(const qzIoManager&) = delete;

private:
  qzIoManager();
  ~qzIoManager();

  static qzIoManager* msInstance;

  qzMaterialManager mMaterialManager;
  qzMeshManager mMeshManager;
  qzImageIOManager mImageIOManager;
  qzImageCompressorManager mImageCompressorManager;
  qzIniFileManager mIniFileManager;
  qzTextFileManager mTextFileManager;
};

namespace impl {
/// Steps of the scene graph's initialisation and termination that belong to
/// the I/O layer: the manager, then the OBJ and the object-stream mesh
/// drivers and the default text driver (appended, in that order); the
/// reverse unregisters and deletes them and destroys the manager.
QZSCENEGRAPH_EXPORT void initializeSceneGraphIo();
QZSCENEGRAPH_EXPORT void terminateSceneGraphIo();
} // namespace impl

} // namespace qz
