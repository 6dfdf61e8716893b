// Reads arbitrary bytes as the profiles file: the load must succeed or keep
// the file aside cleanly, and what it saves must load again into the same
// saved text.

#include "ExportTestSupport.h"

#include "QzQuietLog.h"

#include <qzSystem/qzLog.h>

#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>

#ifndef QZ_PROFILES_FUZZ_ENTRY
#define QZ_PROFILES_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

QByteArray LoadAndSave(const exporttest::ExportEnvironment& environment) {
  exporttest::TestExportServices services(*environment.mSettings);
  kv::client::ExportProfilManager* manager = services.editExportProfilManager();
  manager->setPostExportFolder(environment.mFolder.filePath("none"));
  exporttest::BuiltInKinds kinds;
  manager->initializeExportProfilBuilders(&kinds, nullptr);
  manager->loadExportProfilFile();
  QFile file(environment.profilesPath());
  Check(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

} // namespace

extern "C" int QZ_PROFILES_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  // Refused profiles and kept files write WARNING lines: off for this input
  // only, so that the tests running the harness still see theirs.
  const qztest::QuietLog quiet({qz::WARNING});

  exporttest::ExportEnvironment environment;
  const QString path = environment.profilesPath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  {
    QFile file(path);
    Check(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  const QByteArray first = LoadAndSave(environment);
  const QByteArray second = LoadAndSave(environment);
  Check(first == second);
  return 0;
}
