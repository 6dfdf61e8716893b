#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>

#include <QObject>
#include <QStringList>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::asset {
class Container;
class Session;
class TaskInterface;
} // namespace kv::asset

namespace kv::client {

/// The plug-in's review session: the document session of the user's tasks
/// and the internal session that holds the built-in consultation task, both
/// created by `initialize` and owned here, with their container signals
/// forwarded. The consultation task is not owned (its task library keeps
/// it). Also the recent session files of the current account and project.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT Session : public QObject {
  Q_OBJECT

public:
  explicit Session(QObject* parent = nullptr);
  ~Session() override;

  /// Creates the two document sessions (once) and connects their signals.
  void initialize(kal::qzDMIApplication* application);
  /// Empties the user's session for the open build; emits clearTask.
  void newSession();
  /// The task container of that id in the user's session, or null.
  kv::asset::Container* getContainer(const kv::asset::tContainerId& id) const;
  /// Takes the task container out of the user's session and deletes it;
  /// false when the id is not held.
  bool removeContainer(const kv::asset::tContainerId& id);

  /// Null before `initialize`.
  kv::asset::Session* editAssetSession() const { return mAssetSession.get(); }
  kv::asset::Session* editInternalSession() const { return mInternalSession.get(); }
  kv::asset::TaskInterface* getConsultationTask() const { return mConsultationTask; }
  void setConsultationTask(kv::asset::TaskInterface* task) { mConsultationTask = task; }

  /// The recent session files of the current account and the open build's
  /// project, most recent first; empty without an account database, an
  /// account or an open build.
  static QStringList getLastOpenedSessions(kal::qzDMIApplication* application);
  /// Stores them under the same key; false when there is nowhere to store.
  static bool setLastOpenedSessions(kal::qzDMIApplication* application, const QStringList& files);
  /// Drops from the stored list the files that no longer exist, keeping the
  /// order of the others, and returns what is kept.
  static QStringList keepExistingSessionFiles(kal::qzDMIApplication* application);

signals:
  void taskCreated(kv::asset::Container* pContainer, int pPosition);
  void taskRemoved(const kv::asset::tContainerId& pContainerId, int pPosition);
  void clearTask();
  void containerAdded(kv::asset::Container* pContainer, int pPosition);

private:
  std::unique_ptr<kv::asset::Session> mAssetSession;
  std::unique_ptr<kv::asset::Session> mInternalSession;
  kv::asset::TaskInterface* mConsultationTask = nullptr;
};

} // namespace kv::client
