#pragma once

#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::asset {
class Container;
class Session;
} // namespace kv::asset

namespace kv::client {

class ConsultationTask;
class SessionSettingsModel;

/// The plug-in's review session: the document session of the user's tasks
/// (what a session file holds), the internal session that holds only the
/// built-in consultation task's container, the consultation task, the
/// build's static configurations in name order, the session file, and the
/// per-account, per-project memory of recent session files and of the task
/// import/export folder. Owns both sessions and the consultation task,
/// created by `initialize`; the application is not owned. The plug-in's
/// context is reached through the plug-in at each use, so the session
/// works, without one, in a test. GUI thread only.
class LUMERISPLUGIN_EXPORT Session : public QObject {
  Q_OBJECT

public:
  explicit Session(QObject* parent = nullptr);
  /// Deletes the user session, then the consultation task, then the
  /// internal session.
  ~Session() override;

  /// Once: stores the application, creates both sessions, forwards the
  /// user session's container signals, and creates the consultation
  /// container (application type "ConsultationTask", never counted as
  /// modified) and its task.
  void initialize(kal::qzDMIApplication* application);
  /// Finishes loading whatever the user session now holds: emits clearTask;
  /// on the first call only, reads the static configurations and declares
  /// them to the scripts as "sConfDict", registers the tasks' tags with the
  /// aggregation action, initialises the consultation task and follows the
  /// context's active task; guarantees one settings model; emits
  /// loadingComplete, then asks (queued) for the stored active task, or the
  /// consultation task when that names no loaded container.
  void newSession();

  /// Appended at the end of the user session; the document session's answer.
  bool addContainer(kv::asset::Container* container);
  /// A new empty container of that application type, appended.
  void createTask(const QString& taskType);
  /// Null for an empty id or before `initialize`; otherwise the container of
  /// that id in the user session, else in the internal session, else null.
  kv::asset::Container* getContainer(const kv::asset::tContainerId& id) const;
  /// Takes the container of that id out of the user session; it is deleted
  /// once taskRemoved's listeners have run. False when the id is not held.
  bool removeContainer(const kv::asset::tContainerId& id);
  /// The first settings model of the user session; null when there is none.
  SessionSettingsModel* getSessionSettingsModel() const;

  const QString& getSessionFile() const { return mSessionFile; }
  /// A new path is stored and signalled (sessionNameChanged); a non-empty
  /// one is made absolute and moved to the front of the recent list, every
  /// other copy of it removed. A path holding the list's separator "|" is
  /// kept out of the list, which could not read it back.
  void setSessionFile(const QString& path);
  /// Clears the consultation layer's filters but the first and creates the
  /// default filters again, as one undo step. Nothing without the task.
  void resetConsultationTask();

  /// Null before `initialize`.
  kv::asset::Session* editAssetSession() const { return mAssetSession.get(); }
  kv::asset::Session* editInternalSession() const { return mInternalSession.get(); }
  ConsultationTask* getConsultationTask() const { return mConsultationTask.get(); }
  /// The build's configurations, sorted by name once read.
  const ConfigurationList& getStaticConfigurations() const { return mStaticConfigurations; }

  /// The recent session files of the current account and the open build's
  /// project, most recent first, empty parts dropped; empty without an
  /// account database, an account or an open build.
  static QStringList getLastOpenedSessions(kal::qzDMIApplication* application);
  /// Stores them joined by "|" under the same key; false when there is
  /// nowhere to store.
  static bool setLastOpenedSessions(kal::qzDMIApplication* application, const QStringList& files);
  /// Drops from the stored list the files that no longer exist, keeping the
  /// order of the others, and returns what is kept.
  static QStringList keepExistingSessionFiles(kal::qzDMIApplication* application);
  /// The user's documents folder, or the folder of the most recent session
  /// file while that folder exists.
  static QString getSessionFolder(kal::qzDMIApplication* application);
  /// The stored folder while it exists, else `getSessionFolder`.
  static QString getLastTaskImportExportFolder(kal::qzDMIApplication* application);
  static void setLastTaskImportExportFolder(kal::qzDMIApplication* application, const QString& folder);

signals:
  void clearTask();
  void containerAdded(kv::asset::Container* pContainer, int pIndex);
  void taskCreated(kv::asset::Container* pContainer, int pIndex);
  void taskRemoved(const kv::asset::tContainerId& pContainerId, int pIndex);
  void taskMoved(const kv::asset::tContainerId& pContainerId, int pIndex);
  void loadingComplete();
  void sessionNameChanged();
  /// Connected queued to setActiveTask, so that the listeners of
  /// loadingComplete run before the context switches task.
  void emitActiveTask(QByteArray pActiveTask);

public slots:
  /// Tells the consultation task whether it is the active one and stores
  /// the active task in the settings model (empty for the consultation
  /// task), without marking the model modified.
  void onActiveTaskChanged(const kv::asset::tContainerId& pActiveTaskId);
  /// Asks the plug-in's context to make that task active.
  void setActiveTask(QByteArray pActiveTask);

private:
  void readStaticConfigurations();
  void registerTaskTags();
  SessionSettingsModel* createSettingsModel();

  ConfigurationList mStaticConfigurations;
  kal::qzDMIApplication* mApplication = nullptr;
  std::unique_ptr<kv::asset::Session> mAssetSession;
  std::unique_ptr<kv::asset::Session> mInternalSession;
  std::unique_ptr<ConsultationTask> mConsultationTask;
  QString mSessionFile;
  bool mInitialized = false;
};

} // namespace kv::client
