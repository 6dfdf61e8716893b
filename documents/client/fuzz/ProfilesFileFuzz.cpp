// Reads arbitrary bytes as the profiles file: the load must succeed or keep
// the file aside cleanly, and what it saves must load again into the same
// saved text.

#include "ExportTestSupport.h"

#include "QzQuietLog.h"

#include <qzSystem/qzLog.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

#ifndef QZ_PROFILES_FUZZ_ENTRY
#define QZ_PROFILES_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Where the process keeps its application-data folder: in memory when the
// system has a tmpfs. A folder, fresh inodes and an fsync per input held
// the fuzzer near 14 inputs a second; one folder for the process, in which
// each input writes one small file and reads it back, costs about what the
// load and the save do.
QString FolderBase() {
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  return shm.isDir() && shm.isWritable() ? shm.absoluteFilePath() : QDir::tempPath();
}

struct SharedFolder {
  SharedFolder() : mFolder(FolderBase() + QStringLiteral("/qzprofilesfuzz-XXXXXX")) { Check(mFolder.isValid()); }
  QTemporaryDir mFolder;
};

SharedFolder& Shared() {
  exporttest::SettleSettingsFolder();
  static SharedFolder folder;
  return folder;
}

// The user settings are the input's own (a shared settings object keeps a
// little of every edit, and libFuzzer would take that for a leak).
QByteArray LoadAndSave(SharedFolder& shared, const QString& profilesPath) {
  QSettings settings(shared.mFolder.filePath(QStringLiteral("user.ini")), QSettings::IniFormat);
  exporttest::TestExportServices services(settings);
  kv::client::ExportProfilManager* manager = services.editExportProfilManager();
  manager->setPostExportFolder(shared.mFolder.filePath(QStringLiteral("none")));
  exporttest::BuiltInKinds kinds;
  manager->initializeExportProfilBuilders(&kinds, nullptr);
  manager->loadExportProfilFile();
  QFile file(profilesPath);
  Check(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

} // namespace

extern "C" int QZ_PROFILES_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // Refused profiles and kept files write WARNING lines: off for this input
  // only, so that the tests running the harness still see theirs.
  const qztest::QuietLog quiet({qz::WARNING});

  SharedFolder& shared = Shared();
  // XDG_CONFIG_HOME on the shared folder while the input runs, as the
  // export environment of the tests sets it.
  const exporttest::ScopedVariable home("XDG_CONFIG_HOME", shared.mFolder.path().toUtf8());
  const QString path = exporttest::ProfilesPathIn(shared.mFolder);
  QDir().mkpath(QFileInfo(path).absolutePath());
  // What an earlier input kept aside is no part of this one.
  QFile::remove(path + QStringLiteral(".bak"));
  {
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  const QByteArray first = LoadAndSave(shared, path);
  const QByteArray second = LoadAndSave(shared, path);
  Check(first == second);
  return 0;
}
