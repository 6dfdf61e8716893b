#include <qzFBX/qzFBXInit.h>
#include <qzFBX/qzFBXMeshDriver.h>

#include <fbxsdk/FbxManager.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSystem/qzLibInitCounter.h>
#include <qzSystem/qzSystemUtils.h>

namespace qz {

namespace {

const char* const kSdkName = "FbxSdk";

impl::LibInitCounter& counter() {
  static impl::LibInitCounter sCounter("fbx", true);
  return sCounter;
}

// The driver the library made while it is initialised. The registry does
// not own it: termination deletes it.
qzFBXMeshDriver*& driver() {
  static qzFBXMeshDriver* sDriver = nullptr;
  return sDriver;
}

} // namespace

bool initializeFBXLibrary() {
  if (!counter().incrementInitCounter()) return true;
  driver() = new qzFBXMeshDriver();
  qzIoManager::edit().editMeshManager().registerDriver(driver(), true);
  impl::RegisterThirdPartyLibVersionInfo(kSdkName, FbxManager::GetVersion(true));
  return true;
}

void terminateFBXLibrary() {
  if (!counter().decrementInitCounter()) return;
  impl::UnRegisterThirdPartyLibVersionInfo(kSdkName);
  // A manager already gone forgot its drivers; the driver is still ours.
  if (qzIoManager::exists()) qzIoManager::edit().editMeshManager().unregisterDriver(driver());
  delete driver();
  driver() = nullptr;
}

} // namespace qz
