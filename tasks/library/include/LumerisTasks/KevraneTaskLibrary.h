#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/AssetIds.h>
#include <TaskCore/TaskDescriptor.h>
#include <TaskCore/TaskLibraryInterface.h>

#include <QObject>
#include <QString>

#include <list>
#include <memory>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
}
namespace qz::http {
class HttpConnectionPool;
}
namespace kv::migration {
class MigrationManager;
}
namespace kal {
class kalAction;
class kalActionManager;
}

namespace kv::client {

class KevraneTaskLibrary;
class MetaAnnotationCustomizer;

/// Makes the task of a container for one task type, or refuses (null).
using TaskFactory = kv::asset::TaskInterface* (*)(kv::asset::Container* container,
                                                  KevraneTaskLibrary* library);

/// The review plug-in's task library: its task types ("DatapackageTask",
/// "PresentationTask", "AnnotationTask"), one task per served container,
/// the migration of stored task data, the active task, and the meta
/// annotation customizer that runs the project's annotation script.
///
/// The plug-in creates one library and keeps it for its whole life; the
/// services record and both pools stay the plug-in's and must outlive the
/// library. The library owns its tasks, the export actions of its task
/// types (each also in the viewer's action manager while it lives), the
/// customizer and the migration manager. GUI thread only.
class LUMERISTASKS_EXPORT KevraneTaskLibrary : public QObject,
                                               public kv::asset::TaskLibraryInterface {
  Q_OBJECT

public:
  /// The pools only go to the migration manager; either may be null.
  KevraneTaskLibrary(qz::pg::qzPostgreConnectionPool* pgPool,
                     qz::http::HttpConnectionPool* httpPool,
                     kv::client::ServicesInterface* services);
  ~KevraneTaskLibrary() override;

  std::vector<kv::asset::TaskDescriptor> getTaskDescriptors() override;
  bool clearTasks() override;
  bool instantiateTask(kv::asset::Container* container) override;
  /// True at once for a container no task type has filled yet; otherwise
  /// runs the task data group's migration, the container's modified flag
  /// held back meanwhile, and logs a CRITICAL line when it fails.
  bool migrateContainer(kv::asset::Container* container) override;
  bool removeTask(const QByteArray& containerId) override;
  /// Loads the project's annotation script into the customizer (an empty
  /// text when the project has none).
  void onDMULoaded() override;
  void
  getExportProfilBuilders(kv::asset::TaskInterface::tExportProfilBuilders& builders) const override;
  kv::asset::TaskInterface* getTaskInterface(const QByteArray& containerId) const override;

  /// Never null; owned by the library.
  MetaAnnotationCustomizer* getMetaAnnotationCustomizer() const;

public slots:
  /// Deactivates every task of another container, then activates the last
  /// one serving `containerId`, if any.
  void onActiveTaskChanged(const kv::asset::tContainerId& containerId);

protected slots:
  /// Loads a script file into the customizer, for trying one out; a file
  /// that does not open or is empty changes nothing.
  void autoAnnotationScriptLoader(const QString& path);

private:
  struct Entry {
    kv::asset::TaskDescriptor mDescriptor;
    TaskFactory mFactory;
  };

  /// Takes the action over and adds it to the manager (when there is one).
  void addExportAction(kal::kalAction* action, kal::kalActionManager* manager);

  std::list<Entry> mRegistry;
  std::vector<kv::asset::TaskInterface*> mTasks;
  std::vector<kal::kalAction*> mExportActions;
  std::unique_ptr<MetaAnnotationCustomizer> mCustomizer;
  std::unique_ptr<kv::migration::MigrationManager> mMigrationManager;
};

} // namespace kv::client
