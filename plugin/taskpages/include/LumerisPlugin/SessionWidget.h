#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LumerisPlugin/Session.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/ContainerInterface.h>
#include <TaskCore/PrivateContainer.h>

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

class QGraphicsScene;
class QQmlEngine;
class QRectF;

namespace kal {
class kalActionManager;
class qzDMIApplication;
} // namespace kal

namespace kv {
class KevranePlugin;
namespace asset {
class Container;
}
} // namespace kv

namespace kv::client {

class ContextInterface;

/// The session view: the task manager page ("qrc:/qml/qml/kvSessionView.qml")
/// laid over the 3D view, with the tasks of the user's session, the
/// project's cloud catalogue and its admin view. It feeds the page the
/// session model, the cloud model and the facet model, and turns the page's
/// signals into operations on the session, the cloud actions (found by name
/// in the plug-in's action manager when used) and the task store.
///
/// Owns the page item and the task objects of the cloud model; the
/// application, the engine, the scene, the session and the context are not
/// owned. Without a page (no engine, or a document that does not load, its
/// errors logged) every operation that needs the page does nothing. GUI
/// thread only.
class LUMERISPLUGIN_EXPORT SessionWidget : public QObject {
  Q_OBJECT

public:
  /// Loads the page on `engine` into `scene` (either may be null) and keeps
  /// it hidden.
  SessionWidget(kal::qzDMIApplication* application, QQmlEngine* engine, QGraphicsScene* scene,
                QObject* parent = nullptr);
  ~SessionWidget() override;

  /// Follows the answers of "CloudSearchAction", "CloudGetAction" and
  /// "AggregationAction" of the manager; an action that is not registered
  /// is skipped.
  void connectCloudActions(kal::kalActionManager* actions);
  /// Attaches the session (also again) and finishes the page's set-up.
  void setSession(Session* session, ContextInterface* context);
  Session* getSession() const { return mSession; }
  ContextInterface* getContext() const;

  /// Shows or hides the page on its cloud tab when `showCloud`, else on its
  /// session tab; does not search.
  void setVisible(bool visible, bool showCloud);
  bool isVisible() const;
  bool isOnAdminView() const;
  /// The page's root object; null without a page.
  QObject* getRootObject() const;
  qz::qzDeclarativeItem* getPageItem() const { return mRootItem; }

  /// The filter list index of a facet header name: "Task type" 0, "Teams"
  /// 1, "Tags" 2, "Author" 3 (translated), 1 for any other name.
  static int getFilterCategoryIndex(const QString& category);

public slots:
  void onDisplayCloud();
  void updateFilterSelector();

protected slots:
  void onSceneRectChanged(const QRectF& rect);
  void onSessionLoadingComplete();
  void onSessionContainerAdded(kv::asset::Container* container);
  void updateSessionModel();
  void onBackClicked();
  void onCreateNewTask(const QString& type);
  void onOpenTask(const QVariant& id);
  void onSyncSessiontask(const QVariant& id);
  void onEditPropertiesTask(const QVariant& id);
  void onTaskNameChanged(const QVariant& id, const QString& name);
  void onTaskDescriptionChanged(const QVariant& id, const QString& text);
  void onDeleteTasks(const QVariant& ids, bool cloudTasks);
  void onCloudSearchDone(const kv::asset::AssetDriver::tSearchResults& results, qzUInt32 totalHits);
  void onCloudSearchFailed(const QString& reason);
  void onCloudGetDone(const std::vector<kv::asset::PrivateContainer>& results);
  void onCloudGetFailed(const QString& reason);
  void onDownloadTasks(const QVariant& ids);
  void onTaskRevisionChanged();
  void onToggleFilterItem(const QString& category, const QString& value);
  void onFilterCheckAll(const QString& category);
  void onFilterUncheckAll(const QString& category);
  void onFilterInvertAll(const QString& category);
  void onResetFilters();
  void onChangeSortBy(int sortBy);

private:
  KevranePlugin* plugin() const;
  template <class tAction> tAction* action(const char* name) const;
  asset::Container* sessionTask(const QVariant& id) const;
  void setFilter(const QString& category, const QStringList& values);
  void connectSessionTasks();
  void disconnectSession();
  void showSessionView(bool show, bool cloud);
  void toast(const char* text, const QString& argument = QString());

  kal::qzDMIApplication* mApplication;
  // A scene that goes first takes the page with it.
  QPointer<qz::qzDeclarativeItem> mRootItem;
  QPointer<QGraphicsScene> mScene;
  QPointer<Session> mSession;
  QPointer<ContextInterface> mContext;
  qint32 mTotalTaskCount = -1;
  qint32 mMatchingTaskCount = 0;
  bool mCheckingTaskName = false;
  QVariantMap mUserNames;
  QMap<QString, QVariantList> mFilterItems;
  // The task objects of the page's cloud model.
  QList<QObject*> mCloudTasks;
  // The container set the session's connections were made to.
  QPointer<asset::ContainerInterface> mConnectedSet;
};

} // namespace kv::client
