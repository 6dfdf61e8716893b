/*
 * Creates the mesh drivers, registers them with the mesh manager and later releases them, with a
 * counter deciding which calls do the work. The STEP driver joins only if one of the resource
 * folders holds a usable schema; the others need no resources.
 */
#include <qzMeshDrivers/qzMeshDriversInit.h>
#include <qzMeshDrivers/DxfDriver.h>
#include <qzMeshDrivers/StepMeshDriver.h>
#include <qzMeshDrivers/StlMeshDriver.h>
#include <qzMeshDrivers/SvgDriver.h>
#include <qzMeshDrivers/qzCompressedFileStreamMeshDriver.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <memory>

namespace qz {

namespace {

impl::LibInitCounter sCounter("mesh", true);

// The drivers this library created, in the order the registry consults
// them, alive from the first initialisation to the last termination. The
// registry only points at them.
std::vector<qzCoreMeshDriver*> sDrivers;

const char kSchemaPath[] = "/step/ap242_1_36_mim_lf.exp";

// Relative resource folders belong to the program, wherever it was started.
std::string resolveFolder(const std::string& folder) {
  // Absolute folders pass through unchanged. For relative ones each leading "./" is dropped, so
  // "././res" becomes the program folder followed directly by "res", with no separator added.
  if (!qzDirUtils::IsPathRelativeUtf8(folder)) return folder;
  std::string rest = folder;
  while (rest.compare(0, 2, "./") == 0) rest.erase(0, 2);
  return qzSystemUtils::GetProgramFolder() + rest;
}

// The first folder with a valid schema wins. A driver whose schema is invalid is destroyed at the
// end of its pass and the search goes on; null is returned, after one warning, when no folder
// serves.
std::unique_ptr<step::StepMeshDriver> makeStepDriver(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const std::string path = resolveFolder(folder) + kSchemaPath;
    if (!qzDirUtils::FileExistsUtf8(path)) continue;
    auto driver = std::make_unique<step::StepMeshDriver>(path);
    if (driver->isSchemaValid()) return driver;
  }
  qzLogObject line(WARNING, nullptr, qzLog::editPtr());
  line << "Fail to init step support from \"";
  // Folders a and b are logged as "a","b", the outer quotes coming from the lines around the loop.
  for (std::size_t i = 0; i < folders.size(); ++i) line << (i ? "\",\"" : "") << folders[i];
  line << "\"";
  return nullptr;
}

} // namespace

void initializeQzMeshDrivers(const std::string& resourceFolderUtf8) {
  initializeQzMeshDrivers(std::vector<std::string>{resourceFolderUtf8});
}

void initializeQzMeshDrivers(const std::vector<std::string>& resourceFoldersUtf8) {
  // When the counter answers false, the call ends here and its folders are not looked at.
  if (!sCounter.incrementInitCounter()) return;
  sDrivers.push_back(new qzCompressedFileStreamMeshDriver());
  sDrivers.push_back(new StlMeshDriver());
  sDrivers.push_back(new SvgDriver());
  sDrivers.push_back(new DxfDriver());
  if (std::unique_ptr<step::StepMeshDriver> step = makeStepDriver(resourceFoldersUtf8)) {
    // Ownership moves from the unique_ptr to the raw pointer list, to be given up at termination.
    sDrivers.push_back(step.release());
  }
  qzMeshManager& meshes = qzIoManager::edit().editMeshManager();
  for (qzCoreMeshDriver* driver : sDrivers) meshes.registerDriver(driver, true);
}

void terminateQzMeshDrivers() {
  if (!sCounter.decrementInitCounter()) return;
  for (qzCoreMeshDriver*& driver : sDrivers) {
    // Drivers are released before the list is cleared, because clearing it drops only the
    // pointers.
    qzIoManager::releaseDriver(&qzIoManager::editMeshManager, driver);
  }
  sDrivers.clear();
  sDrivers.shrink_to_fit();
}

} // namespace qz
