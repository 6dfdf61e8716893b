#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>

namespace kv {

/// The base of a long-running service object. It keeps the system library
/// initialised (full mode) for its lifetime, finds the service's settings
/// file "data.ini" in the folder named after the service under the common
/// application-data folder, sets up the log from it on first use and runs
/// the concrete service through `waitForExecution`.
///
/// Settings keys (top level of "data.ini"): "logfile" (default: the folder's
/// "<service name>.txt"), "logrotatecount" (backups of the log file, at
/// least 2, default 20), "enablediag" (DEBUG lines), "debuglogtypeblacklist"
/// (silenced DEBUG qualifiers). They are read once, by `waitForExecution` or
/// the first logging call, whichever comes first; without the file nothing
/// is read, no log file is installed and `onSettingsLoaded` is not called.
///
/// One thread uses an object; the logging calls write through the process
/// logger, which serves every thread.
class DAEMONRELAYCORE_EXPORT ServiceObjectBase {
public:
  ServiceObjectBase(const std::string& serviceName, std::int32_t serviceParameter);
  ServiceObjectBase(const ServiceObjectBase& other);
  ServiceObjectBase& operator=(const ServiceObjectBase& other);
  virtual ~ServiceObjectBase();

  // The concrete service's operations; this library calls prepareExecution,
  // execute and onSettingsLoaded only.
  virtual int serviceOperation1() = 0;
  virtual int prepareExecution() = 0;
  virtual int serviceOperation3() = 0;
  virtual int execute() = 0;
  virtual int serviceOperation5() = 0;
  virtual void onSettingsLoaded() = 0;

  void criticalLog(const char* message);
  void informationLog(const char* message);
  /// A CRITICAL message to the system log under `source` only.
  void criticalSystemLog(const char* source, const char* message);

protected:
  /// "data.ini" in `folder` ("\" read as "/"), the folder made with its
  /// parents; empty when it cannot be made.
  static std::string GetInfoFilePathUtf8(const std::string& folder);
  /// Loads the settings and sets up the log once; always 0.
  int initSettings();
  /// initSettings, then prepareExecution; a non-zero result is returned,
  /// else that of execute.
  int waitForExecution();

  std::string mInfoFolder;
  std::string mLogFolder;
  std::string mServiceName;
  std::string mInfoFilePath;
  qz::qzVariant::qzVariantMapImpl mSettings;
  std::int32_t mServiceParameter;
  bool mSettingsInitialized = false;
};

} // namespace kv
