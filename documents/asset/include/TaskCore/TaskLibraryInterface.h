#pragma once

#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/TaskDescriptor.h>
#include <TaskCore/TaskInterface.h>

#include <QByteArray>

#include <memory>
#include <vector>

namespace kv::client {
class ServicesInterface;
}

namespace kv::asset {

class Container;

/// What a task library offers the review plug-in: its task types, one task
/// object per container of those types, the migration of older containers
/// and its export-profile builders.
///
/// The services are not owned and must outlive the library object, which
/// lives as long as the plug-in. GUI thread only.
class TASKCORE_EXPORT TaskLibraryInterface {
public:
  explicit TaskLibraryInterface(kv::client::ServicesInterface* services);
  virtual ~TaskLibraryInterface();
  TaskLibraryInterface(const TaskLibraryInterface&) = delete;
  TaskLibraryInterface& operator=(const TaskLibraryInterface&) = delete;

  virtual std::vector<TaskDescriptor> getTaskDescriptors() = 0;
  /// Deletes every task object the library created.
  virtual bool clearTasks() = 0;
  /// Creates and keeps the task of a container whose application type is
  /// one of the library's (and whose application version, when set, is the
  /// type's), initialising its contents with the services; false when no
  /// type matches or the task cannot be created.
  virtual bool instantiateTask(Container* container) = 0;
  /// Brings a container written by an older version of its type up to
  /// date; false when that fails.
  virtual bool migrateContainer(Container* container) = 0;
  /// Deletes the task of that container; false when there is none.
  virtual bool removeTask(const QByteArray& containerId) = 0;
  /// A build has been loaded.
  virtual void onDMULoaded() = 0;
  virtual void getExportProfilBuilders(TaskInterface::tExportProfilBuilders& builders) const = 0;
  /// The task of that container, or null; owned by the library.
  virtual TaskInterface* getTaskInterface(const QByteArray& containerId) const = 0;

  kv::client::ServicesInterface* getServices() const;

private:
  struct Private;
  std::unique_ptr<Private> mPrivate;
};

} // namespace kv::asset
