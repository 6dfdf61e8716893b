#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>

namespace kv::asset {
class AssetDriver;
class Container;
}

namespace kv::client {

struct ServicesInterface;

/// "DeteteTaskAction": asks whether to take the task set by `setContainer`
/// out of the user session ("REMOVE" for a task stored in the database,
/// "DELETE" for one never stored) and on Ok moves the active task away from
/// it, removes it and clears the undo history. The task is forgotten after
/// every trigger; one removed or deleted in between is not asked about.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT DeteteTaskAction : public CommandAction {
  Q_OBJECT
public:
  explicit DeteteTaskAction(kal::qzDMIApplication* application);
  /// Not owned; forgotten when it is deleted.
  void setContainer(asset::Container* container);
  asset::Container* getContainer() const;

protected slots:
  virtual void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
  QPointer<asset::Container> mContainer;
};

/// "ResetConsultationTaskAction": resets the consultation task's filters.
class LUMERISPLUGIN_EXPORT ResetConsultationTaskAction : public CommandAction {
  Q_OBJECT
public:
  explicit ResetConsultationTaskAction(kal::qzDMIApplication* application);

protected slots:
  virtual void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

/// "ShowSessionAction": switches the main window to the tasks manager page.
class LUMERISPLUGIN_EXPORT ShowSessionAction : public CommandAction {
  Q_OBJECT
public:
  explicit ShowSessionAction(kal::qzDMIApplication* application);

private slots:
  void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

/// The cloud commands over the storage driver (not owned).
class LUMERISPLUGIN_EXPORT CloudSearchAction : public CommandAction {
  Q_OBJECT
public:
  CloudSearchAction(kal::kalActionManager* manager, ServicesInterface* services, asset::AssetDriver* driver);
};

/// Holds the tasks that the next trigger downloads.
class LUMERISPLUGIN_EXPORT CloudGetAction : public CommandAction {
  Q_OBJECT
public:
  CloudGetAction(kal::kalActionManager* manager, ServicesInterface* services, asset::AssetDriver* driver);
  void setContainerIds(const QList<QByteArray>& ids) { mContainerIds = ids; }
  const QList<QByteArray>& getContainerIds() const { return mContainerIds; }

private:
  QList<QByteArray> mContainerIds;
};

/// Holds the tags the session's tasks carry, each once, in the order met.
class LUMERISPLUGIN_EXPORT AggregationAction : public CommandAction {
  Q_OBJECT
public:
  AggregationAction(kal::kalActionManager* manager, ServicesInterface* services, asset::AssetDriver* driver);
  void addKnownTag(const QString& tag) {
    if (!mKnownTags.contains(tag)) mKnownTags.append(tag);
  }
  const QStringList& getKnownTags() const { return mKnownTags; }

private:
  QStringList mKnownTags;
};

} // namespace kv::client
