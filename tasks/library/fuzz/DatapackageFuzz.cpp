// Feeds arbitrary bytes, read as JSON, as a stored data-package container:
// {"version": text, "bom": bool, "contents": [{"type", "id", "data"}, ...]}.
// Each content is rebuilt through the content factory from its record; the
// container is brought to the current version, served by the task library,
// activated and deactivated, and exported into a temporary folder. The
// package folder must stay inside that folder, and every export either
// hands its jobs over or ends at once.

#include <LumerisTasks/DatapackageExportAction.h>
#include <LumerisTasks/DatapackageProfilModel.h>
#include <LumerisTasks/KevraneTaskLibrary.h>

#include <JsonQtKit/Json2Qt.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <TaskCore/factory.h>

#include "QzQuietLog.h"
#include "support/DatapackageFixture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

#ifndef QZ_DATAPACKAGE_FUZZ_ENTRY
#define QZ_DATAPACKAGE_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

/// The container the record describes; contents whose type has no creator
/// are left out, as a document read leaves them, and a second content of
/// an id is deleted by the container.
std::unique_ptr<kv::asset::Container> BuildContainer(const QVariantMap& record) {
  auto container = std::make_unique<kv::asset::Container>();
  container->setApplicationType(QStringLiteral("DatapackageTask"));
  container->setApplicationVersion(record.value(QStringLiteral("version")).toString());
  for (const QVariant& entry : record.value(QStringLiteral("contents")).toList()) {
    const QVariantMap content = entry.toMap();
    kv::asset::Content* built = kv::asset::factory::BuildContent(
        content.value(QStringLiteral("type")).toString().toUtf8(),
        content.value(QStringLiteral("data")).toMap(),
        content.value(QStringLiteral("id")).toString().toUtf8());
    if (built) container->addContent(built, nullptr, false);
  }
  return container;
}

/// The services, session and library of one run.
struct World {
  World() {
    mContext.mSession = &mSession;
    mLibrary = std::make_unique<kv::client::KevraneTaskLibrary>(nullptr, nullptr, &mBundle);
  }
  ~World() { mLibrary.reset(); }

  contenttest::RegisteredContentModels mModels;
  tasklibtest::DatapackageCommon mCommon;
  tasklibtest::DatapackageGui mGui;
  tasklibtest::DatapackageContext mContext;
  tasklibtest::DatapackageExports mExports;
  kv::client::ServicesInterface mBundle{&mCommon, &mGui, &mContext, &mExports};
  kv::asset::Session mSession;
  std::unique_ptr<kv::client::KevraneTaskLibrary> mLibrary;
};

} // namespace

extern "C" int QZ_DATAPACKAGE_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  const qztest::QuietLog quiet;
  static int argc = 1;
  static char name[] = "LumerisTasksFuzzDatapackage";
  static char* argv[] = {name, nullptr};
  // Kept for the whole process: the offscreen platform's screens are not
  // freed when an application object is torn down at exit.
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  static QTemporaryDir folder;
  Check(folder.isValid());

  QVariantMap record;
  if (!qz::json::Json2Qt::Convert(reinterpret_cast<const char*>(data), size, record)) return 0;
  World world;
  std::unique_ptr<kv::asset::Container> owned = BuildContainer(record);
  kv::asset::Container* container = owned.get();
  Check(world.mSession.addContainer(owned.release(), -1));

  // Older stored versions are brought up first, as the document model
  // does before it asks for a task.
  if (!world.mLibrary->migrateContainer(container)) return 0;
  if (world.mLibrary->instantiateTask(container)) {
    kv::asset::TaskInterface* task = world.mLibrary->getTaskInterface(container->getContainerId());
    task->setTaskActive(true);
    task->setTaskActive(false);
  }

  auto* action = dynamic_cast<kv::client::DatapackageExportAction*>(
      world.mCommon.mManager.getActionByName("DatapackageExportAction"));
  Check(action != nullptr);
  kv::client::DatapackageProfilModel profile;
  profile.setExportBom(record.value(QStringLiteral("bom")).toBool());
  const QString target = folder.filePath(QStringLiteral("package.json"));
  action->setData(container, {target, QString()}, profile);
  QSignalSpy finished(action, &kv::client::DatapackageExportAction::finished);
  action->trigger();
  Check(finished.count() + static_cast<int>(world.mExports.mCalls.size()) == 1);
  const QString package = folder.filePath(QStringLiteral("package")) + QLatin1Char('/');
  for (const auto& call : world.mExports.mCalls) {
    for (const auto& item : call.items) {
      Check(item.mGeometryFileNames.getFilePathRequestedByUser().startsWith(package));
      Check(item.mGeometryFileNames.getFilePathRequestedByUser().indexOf('/', package.size()) < 0);
    }
  }
  if (!world.mExports.mCalls.empty()) world.mExports.finishJobs();
  return 0;
}
