/*
 * Gives a service its folder, settings, log file and run sequence. Construction starts the qz
 * library and makes the folder; the settings wait for the first call of initSettings, which
 * waitForExecution and the three log methods make before their own work. That call loads the INI
 * file, points the global log at the configured file and then calls onSettingsLoaded. Starts and
 * terminations of the library must stay paired, one of each per object.
 */
#include <DaemonRelayCore/SecuredInfos.h>
#include <DaemonRelayCore/ServiceObjectBase.h>

#include "DaemonRelayCoreLog.h"
#include "ServiceLogSetup.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzIniFile.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemInit.h>

namespace kv {
namespace {

std::string ServiceFolder(const std::string& serviceName) {
  return qz::qzDirUtils::GetCommonAppDataFolderUtf8() + "/" + serviceName;
}

} // namespace

ServiceObjectBase::ServiceObjectBase(const std::string& serviceName, std::int32_t serviceParameter)
    : mServiceName(serviceName), mServiceParameter(serviceParameter) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  mInfoFolder = ServiceFolder(serviceName);
  mLogFolder = mInfoFolder;
  qz::qzDirUtils::MkpathUtf8(mInfoFolder);
}

// A copy of an object whose settings are initialized takes over the flag too, so it neither
// installs the log file again nor calls onSettingsLoaded.
ServiceObjectBase::ServiceObjectBase(const ServiceObjectBase& other)
    : mInfoFolder(other.mInfoFolder), mLogFolder(other.mLogFolder), mServiceName(other.mServiceName),
      mInfoFilePath(other.mInfoFilePath), mSettings(other.mSettings), mServiceParameter(other.mServiceParameter),
      mSettingsInitialized(other.mSettingsInitialized) {
  // Every destructor terminates the library once: every object starts it once.
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
}

ServiceObjectBase& ServiceObjectBase::operator=(const ServiceObjectBase& other) = default;

ServiceObjectBase::~ServiceObjectBase() {
  // Members are destroyed only after this body, so the settings are emptied by hand while the
  // library is still running.
  mSettings.clear();
  mSettingsInitialized = false;
  qz::terminateQzSystem();
}

std::string ServiceObjectBase::GetInfoFilePathUtf8(const std::string& folder) {
  return kv::proxy::RetrieveInfosFilePath(folder);
}

int ServiceObjectBase::initSettings() {
  if (mSettingsInitialized) return 0;
  // Set before the work, so a log call made from onSettingsLoaded does not start it again, and a
  // failed load is not retried.
  mSettingsInitialized = true;
  mInfoFilePath = GetInfoFilePathUtf8(mInfoFolder);
  if (mInfoFilePath.empty() || !qz::qzDirUtils::FileExistsUtf8(mInfoFilePath)) return 0;
  if (!qz::LoadIniFile(mInfoFilePath, mSettings)) {
    kv::proxy::impl::Warning() << "Fail to load settings from '" << mInfoFilePath << "'";
    return 0;
  }
  const impl::ServiceLogSetup setup = impl::ServiceLogSetup::FromSettings(mSettings, mLogFolder, mServiceName);
  qz::qzLog& log = qz::qzLog::edit();
  log.installFileHandlerExUtf8(setup.mFile, 0, impl::ServiceLogSetup::kMaxFileBytes, setup.mBackups);
  qz::qzDirUtils::GrantAllFilePermissionsUtf8(setup.mFile);
  if (setup.mDiagnostics) log.setLogTypeEnabled(qz::DEBUG, true);
  log.setDebugSubTypeEnabled(setup.mDebugBlacklist.c_str(), false);
  onSettingsLoaded();
  return 0;
}

int ServiceObjectBase::waitForExecution() {
  initSettings();
  // A nonzero result ends the run here and becomes the return value; execute is not called.
  const int prepared = prepareExecution();
  if (prepared != 0) return prepared;
  return execute();
}

void ServiceObjectBase::criticalLog(const char* message) {
  initSettings();
  kv::proxy::impl::Critical() << message;
}

void ServiceObjectBase::informationLog(const char* message) {
  initSettings();
  kv::proxy::impl::Info() << message;
}

void ServiceObjectBase::criticalSystemLog(const char* source, const char* message) {
  initSettings();
  qz::qzLogObject(qz::CRITICAL, nullptr, nullptr, source) << message;
}

} // namespace kv
