/*
 * Hosts a QML page in a graphics scene and acts as its controller: it pushes task lists, flags and
 * filter texts into page properties and turns the page's signals into calls on the session, the
 * actions and the dialogs. setSession supplies the session's tasks, while onDisplayCloud starts a
 * cloud search whose results come back through the slots joined in connectCloudActions. The filter
 * state lives in the search action; the filter slots change it and search again, and
 * updateFilterSelector then redraws the choices. Cloud tasks belong to this object, session tasks
 * do not.
 */
#include <LumerisPlugin/SessionWidget.h>

#include "DeclarativeDocument.h"
#include "PluginLog.h"

#include <LumerisPlugin/AggregationAction.h>
#include <LumerisPlugin/CloudGetAction.h>
#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SyncAction.h>
#include <LumerisPlugin/DeteteTaskAction.h>
#include <LumerisPlugin/TaskPropertiesDialog.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/TaskDescriptor.h>
#include <TaskCore/factory.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QJSValue>
#include <QMetaType>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>
#include <QSet>
#include <QUrl>

#include <memory>

namespace kv::client {

namespace {

// The four facets in the order of the filter lists; their header names are
// translated once.
const QStringList& FacetHeaders() {
  // The order is the facet index used throughout: 0 task type, 1 teams, 2 tags, 3 author. The
  // translated text is also a key: the page sends it back as the category, and both
  // getFilterCategoryIndex and mFilterItems look it up, so it has to stay the same while the
  // program runs.
  static const QStringList headers{QCoreApplication::translate("", "Task type"),
                                   QCoreApplication::translate("", "Teams"),
                                   QCoreApplication::translate("", "Tags"),
                                   QCoreApplication::translate("", "Author")};
  return headers;
}

// A variant from the page: arrays and objects arrive as script values.
QVariant PlainVariant(const QVariant& value) {
  // A value of another type, such as a plain string id, passes through unchanged.
  if (value.userType() == qMetaTypeId<QJSValue>()) return value.value<QJSValue>().toVariant();
  return value;
}

QStringList ToStrings(const std::list<std::string>& terms) {
  QStringList list;
  for (const std::string& term : terms) list << QString::fromStdString(term);
  return list;
}

} // namespace

SessionWidget::SessionWidget(kal::qzDMIApplication* application, QQmlEngine* engine, QGraphicsScene* scene,
                             QObject* parent)
    : QObject(parent), mApplication(application), mScene(scene) {
  qRegisterMetaType<QList<QObject*>>("QList<QObject*>");
  // The host item waits for the document and logs its errors.
  mRootItem = makeDeclarativeItem(engine, QUrl(QStringLiteral("qrc:/qml/qml/kvSessionView.qml")), 5.0, scene);
  // Without a page the object still exists: getRootObject then returns null, and the methods that
  // need the page test for that.
  if (!mRootItem) return;
  if (scene) connect(scene, &QGraphicsScene::sceneRectChanged, this, &SessionWidget::onSceneRectChanged);
  QObject* page = mRootItem->rootObject();
  page->setProperty("_debug_mode_", false);
  // Stays hidden until setVisible is called.
  mRootItem->hide();

  // The page's handlers finish before these slots run (the download button
  // clears the selection first, for one).
  struct Link {
    const char* signal;
    const char* slot;
  };
  // The page's signals are declared in QML and known only at run time, so they are connected by
  // text. Names and parameter types have to match exactly; a QML var parameter appears as
  // QVariant.
  static const Link queued[] = {
      {SIGNAL(backClicked()), SLOT(onBackClicked())},
      {SIGNAL(openTask(QVariant)), SLOT(onOpenTask(QVariant))},
      {SIGNAL(syncSessiontask(QVariant)), SLOT(onSyncSessiontask(QVariant))},
      {SIGNAL(editPropertiesTask(QVariant)), SLOT(onEditPropertiesTask(QVariant))},
      {SIGNAL(taskNameChanged(QVariant,QString)), SLOT(onTaskNameChanged(QVariant,QString))},
      {SIGNAL(taskDescriptionChanged(QVariant,QString)), SLOT(onTaskDescriptionChanged(QVariant,QString))},
      {SIGNAL(deleteTasks(QVariant,bool)), SLOT(onDeleteTasks(QVariant,bool))},
  };
  for (const Link& link : queued) connect(page, link.signal, this, link.slot, Qt::QueuedConnection);
  // The selector is an object of its own, held in a page property. Its signals are connected
  // directly, not queued, and a page without the property just goes without them.
  if (QObject* selector = page->property("filterSelector").value<QObject*>()) {
    connect(selector, SIGNAL(toggleFilterItem(QString,QString)), this, SLOT(onToggleFilterItem(QString,QString)));
    connect(selector, SIGNAL(checkAllItem(QString)), this, SLOT(onFilterCheckAll(QString)));
    connect(selector, SIGNAL(uncheckAllItem(QString)), this, SLOT(onFilterUncheckAll(QString)));
    connect(selector, SIGNAL(inverItem(QString)), this, SLOT(onFilterInvertAll(QString)));
  }
}

SessionWidget::~SessionWidget() {
  if (mRootItem) {
    // Cut first, so that nothing the selector emits while the page is torn down reaches this
    // half-destroyed object.
    if (QObject* selector = getRootObject()->property("filterSelector").value<QObject*>())
      disconnect(selector, nullptr, this, nullptr);
    // removeItem hands the item back to the caller, which is why it is deleted here rather than by
    // the scene.
    if (mScene) mScene->removeItem(mRootItem);
  }
  delete mRootItem.data();
  // Deleted after the page, whose cloudModel still pointed to these tasks.
  qDeleteAll(mCloudTasks);
}

KevranePlugin* SessionWidget::plugin() const { return KevranePlugin::FromApplication(mApplication); }

// Finds an action by its registered name through the plugin and its common services. Each link of
// that chain may be missing, and an action of another type fails the cast; all these cases give
// null, which callers have to test. The pointer is looked up for each use and not kept.
template <class tAction> tAction* SessionWidget::action(const char* name) const {
  KevranePlugin* owner = plugin();
  CommonServices* common = owner ? owner->editCommonServices() : nullptr;
  kal::kalActionManager* actions = common ? common->getActionManager() : nullptr;
  return actions ? qobject_cast<tAction*>(actions->getActionByName(name)) : nullptr;
}

QObject* SessionWidget::getRootObject() const { return mRootItem ? mRootItem->rootObject() : nullptr; }

ContextInterface* SessionWidget::getContext() const { return mContext; }

// Joins the results of the shared actions to this object; without it searches and downloads start
// but their answers never reach the page. The connections are not unique, so a second call with
// the same manager would run every slot twice per result.
void SessionWidget::connectCloudActions(kal::kalActionManager* actions) {
  if (!actions) return;
  if (auto* search = qobject_cast<CloudSearchAction*>(actions->getActionByName("CloudSearchAction"))) {
    connect(search, &CloudSearchAction::searchDone, this, &SessionWidget::onCloudSearchDone);
    connect(search, &CloudSearchAction::searchFailed, this, &SessionWidget::onCloudSearchFailed);
  }
  if (auto* get = qobject_cast<CloudGetAction*>(actions->getActionByName("CloudGetAction"))) {
    connect(get, &CloudGetAction::getDone, this, &SessionWidget::onCloudGetDone);
    connect(get, &CloudGetAction::getFailed, this, &SessionWidget::onCloudGetFailed);
  }
  // Terms arrive independently of the search results, so the filter choices are rebuilt when
  // either of them comes in.
  if (auto* aggregation = qobject_cast<AggregationAction*>(actions->getActionByName("AggregationAction")))
    connect(aggregation, &AggregationAction::aggregationDone, this, &SessionWidget::updateFilterSelector);
}

void SessionWidget::disconnectSession() {
  if (mSession) disconnect(mSession, nullptr, this, nullptr);
  // The set was connected separately from the session and is remembered in mConnectedSet, so
  // exactly the connected object is released, without asking the session for its set again.
  if (mConnectedSet) disconnect(mConnectedSet, &asset::ContainerInterface::containerModified, this,
                                &SessionWidget::updateSessionModel);
  mConnectedSet = nullptr;
}

void SessionWidget::connectSessionTasks() {
  asset::Session* set = mSession ? mSession->editAssetSession() : nullptr;
  if (!set) return;
  // Runs both when a session is set and when its loading completes, and onSessionContainerAdded
  // may have connected a task already. The unique connection keeps one change from rebuilding the
  // model several times.
  for (asset::Container* task : set->getContainers())
    connect(task, &asset::ContainerInterface::containerModified, this, &SessionWidget::updateSessionModel,
            Qt::UniqueConnection);
}

void SessionWidget::setSession(Session* session, ContextInterface* context) {
  // Has to come before mSession is replaced, since it releases the session that mSession still
  // names.
  disconnectSession();
  mSession = session;
  if (mSession) {
    if (asset::Session* set = mSession->editAssetSession()) {
      connect(set, &asset::ContainerInterface::containerModified, this, &SessionWidget::updateSessionModel);
      mConnectedSet = set;
    }
    connect(mSession, &Session::taskCreated, this, &SessionWidget::onSessionContainerAdded);
    connect(mSession, &Session::taskRemoved, this, &SessionWidget::updateSessionModel);
    connect(mSession, &Session::loadingComplete, this, &SessionWidget::onSessionLoadingComplete);
    connectSessionTasks();
  }
  // Also runs without a session: the page then gets an empty list and drops the tasks of the
  // previous one.
  updateSessionModel();

  mContext = context;
  QObject* page = getRootObject();
  if (!page) return;
  static const char* const queued[][2] = {
      {SIGNAL(createNewTask(QString)), SLOT(onCreateNewTask(QString))},
      {SIGNAL(downloadTasks(QVariant)), SLOT(onDownloadTasks(QVariant))},
  };
  // The page outlives a change of session while this method runs for each one. Without the unique
  // flag, a second session would make one click create two tasks.
  for (const auto& link : queued)
    connect(page, link[0], this, link[1], Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
  connect(page, SIGNAL(refreshCloudModel()), this, SLOT(onDisplayCloud()), Qt::UniqueConnection);
  connect(page, SIGNAL(resetFilters()), this, SLOT(onResetFilters()), Qt::UniqueConnection);
  connect(page, SIGNAL(changeSortBy(int)), this, SLOT(onChangeSortBy(int)), Qt::UniqueConnection);

  KevranePlugin* owner = plugin();
  // Functions defined in QML take their arguments as QVariant, so each field is wrapped to match
  // the signature that invokeMethod looks for.
  if (owner) {
    for (const asset::TaskDescriptor& type : owner->getTaskDescriptors())
      QMetaObject::invokeMethod(page, "registerTask", Q_ARG(QVariant, type.mTaskType),
                                Q_ARG(QVariant, type.mDisplayName), Q_ARG(QVariant, type.mColor),
                                Q_ARG(QVariant, type.mIconPath));
  }
  updateFilterSelector();
  // Maps team uuid to display name, so the page can show names where it holds only ids.
  QVariantMap teams;
  if (CommonServices* common = owner ? owner->editCommonServices() : nullptr)
    for (const auto& [uuid, name] : common->getUserTeams()) teams.insert(uuid, name);
  page->setProperty("teamUuidToNameMap", teams);
}

// Rebuilds the whole list instead of patching it; any change to a task or to the set ends up here.
// Without a page nothing is done.
void SessionWidget::updateSessionModel() {
  QObject* page = getRootObject();
  if (!page) return;
  QList<QObject*> tasks;
  if (asset::Session* set = mSession ? mSession->editAssetSession() : nullptr)
    for (asset::Container* task : set->getContainers()) {
      // Marks the task as owned by C++, so the engine's garbage collector does not delete an
      // object that the session still uses.
      QQmlEngine::setObjectOwnership(task, QQmlEngine::CppOwnership);
      tasks << task;
    }
  page->setProperty("sessionModel", QVariant::fromValue(tasks));
}

void SessionWidget::onSessionContainerAdded(asset::Container* container) {
  if (container)
    connect(container, &asset::ContainerInterface::containerModified, this, &SessionWidget::updateSessionModel,
            Qt::UniqueConnection);
  updateSessionModel();
}

void SessionWidget::onSessionLoadingComplete() {
  // Tasks that came in during loading may not be connected yet; those that are stay connected
  // once.
  connectSessionTasks();
  updateSessionModel();
}

void SessionWidget::onSceneRectChanged(const QRectF& rect) {
  if (mRootItem) mRootItem->setSize(rect.size());
}

// Shows or hides the page and selects the cloud or session view. No search starts here; that waits
// for the page's refreshCloudModel signal. Connection state and admin right are read on every
// call, so the page's flags are as old as the last one.
void SessionWidget::setVisible(bool visible, bool showCloud) {
  QObject* page = getRootObject();
  if (!page) return;
  mRootItem->setVisible(visible);
  page->setProperty("viewState", showCloud ? QStringLiteral("cloud") : QStringLiteral("session"));
  KevranePlugin* owner = plugin();
  CommonServices* common = owner ? owner->editCommonServices() : nullptr;
  page->setProperty("cloudEnabled", owner && owner->isConnected());
  page->setProperty("isUserAdmin", common && common->isAssetAdmin());
}

bool SessionWidget::isVisible() const { return mRootItem && mRootItem->isVisible(); }

bool SessionWidget::isOnAdminView() const {
  QObject* page = getRootObject();
  return page && page->property("isOnAdminView").toBool();
}

// Turns a translated header into its facet index: the header for tags gives 2. An unknown header
// gives 1 instead of the -1 of indexOf, so the result is always within 0 to 3.
int SessionWidget::getFilterCategoryIndex(const QString& category) {
  const int index = int(FacetHeaders().indexOf(category));
  return index < 0 ? 1 : index;
}

void SessionWidget::onDisplayCloud() {
  QObject* page = getRootObject();
  if (!page) return;
  // Turned on before the search starts; onCloudSearchDone or onCloudSearchFailed turns it off
  // again.
  page->setProperty("cloudWaiter", true);
  updateSessionModel();
  if (auto* search = action<CloudSearchAction>("CloudSearchAction")) {
    page->setProperty("maxDocuments", qulonglong(search->getMaxResults()));
    // Read from the page at this moment and set before the trigger, so the search runs for the
    // view the user is looking at.
    search->setAdminView(isOnAdminView());
    search->trigger();
  }
  if (auto* aggregation = action<AggregationAction>("AggregationAction")) aggregation->aggregate(255);
}

void SessionWidget::onCloudSearchDone(const asset::AssetDriver::tSearchResults& results, qzUInt32 totalHits) {
  QObject* page = getRootObject();
  if (!page) return;
  // Name checks and ordinary searches share one action and one signal, and this flag tells them
  // apart. The answer to a name check is used up here: it may raise a toast, but leaves the cloud
  // list, the counts and the filters alone.
  if (mCheckingTaskName) {
    mCheckingTaskName = false;
    if (!results.empty()) toast("Caution: There is already a task with this name in the cloud.");
    return;
  }
  auto* search = action<CloudSearchAction>("CloudSearchAction");
  // Only a search without criteria counts all tasks, so the total is kept from the last such
  // search. If that found 120 and a filtered one then finds 7, the summary reads 7 matches out of
  // 120 total tasks.
  if (search && search->isSearchEmpty()) mTotalTaskCount = qint32(totalHits);
  mMatchingTaskCount = qint32(totalHits);
  QList<QObject*> tasks;
  for (const asset::PrivateContainer& record : results) {
    asset::ContainerInterface* task = asset::factory::BuildContainer(record);
    if (!task) continue;
    // The aggregation supplies authors as ids only. The names seen in results are collected across
    // searches, so that updateFilterSelector can label those ids; a later record replaces the name
    // stored for the same id.
    mUserNames.insert(task->getLastSaveUserId(), task->getLastSaveUserName());
    if (auto* container = qobject_cast<asset::Container*>(task))
      mUserNames.insert(container->getCreationUserId(), container->getCreationUserName());
    QQmlEngine::setObjectOwnership(task, QQmlEngine::CppOwnership);
    tasks << task;
  }
  // The page lets go of the old objects before they are deleted.
  const QList<QObject*> previous = mCloudTasks;
  mCloudTasks = tasks;
  page->setProperty("cloudModel", QVariant::fromValue(tasks));
  qDeleteAll(previous);
  page->setProperty("cloudWaiter", false);
  // Comes last because it reads the counts and user names gathered above.
  updateFilterSelector();
}

void SessionWidget::onCloudSearchFailed(const QString&) {
  toast("Search in cloud tasks failed");
  // Reset here too, or the next ordinary search would be taken for the answer to a name check and
  // its results dropped. The tasks already listed stay in place.
  mCheckingTaskName = false;
  if (QObject* page = getRootObject()) page->setProperty("cloudWaiter", false);
}

// Rebuilds everything the page shows about filtering: the choices with their check marks, the
// summary and the details text. The checked values come from the search action, the choices from
// the plugin, the user's teams and the aggregation. What cannot be reached is left empty, so it
// can run before any search has finished.
void SessionWidget::updateFilterSelector() {
  QObject* page = getRootObject();
  if (!page) return;
  auto* search = action<CloudSearchAction>("CloudSearchAction");
  auto* aggregation = action<AggregationAction>("AggregationAction");
  KevranePlugin* owner = plugin();
  CommonServices* common = owner ? owner->editCommonServices() : nullptr;

  const QString searchText = search ? search->getSearchText() : QString();
  // filters, choices and FacetHeaders share the same index, 0 to 3.
  QStringList filters[4];
  bool filtered = !searchText.isEmpty();
  for (int kind = 0; kind < 4; ++kind) {
    if (search) filters[kind] = search->getFilterValues(kind);
    filtered = filtered || !filters[kind].isEmpty();
  }
  mFilterItems.clear();

  // Each facet's choices as (label, value).
  QList<QPair<QString, QString>> choices[4];
  if (owner)
    for (const asset::TaskDescriptor& type : owner->getTaskDescriptors())
      choices[0] << qMakePair(type.mDisplayName, type.mTaskType);
  if (common)
    for (const auto& [uuid, name] : common->getUserTeams()) choices[1] << qMakePair(name, uuid);
  if (aggregation) {
    for (const QString& tag : ToStrings(aggregation->getTerms(1))) choices[2] << qMakePair(tag, tag);
    // Two term lists feed the author facet. An id found in both would otherwise be offered twice.
    QStringList authors = ToStrings(aggregation->getTerms(2)) + ToStrings(aggregation->getTerms(4));
    authors.removeDuplicates();
    for (const QString& id : authors) {
      const auto name = mUserNames.constFind(id);
      // An author not yet seen in a search result is listed by id. The filter value is the id in
      // either case, so a name learned later changes only the label.
      choices[3] << qMakePair(name == mUserNames.constEnd() ? id : name->toString(), id);
    }
  }

  // Every value inserted in the rich texts is escaped: names, tags and the
  // search text are other users' or the user's own input.
  QString details;
  QVariantList model;
  for (int kind = 0; kind < 4; ++kind) {
    const QString& header = FacetHeaders()[kind];
    if (!filters[kind].isEmpty()) {
      if (!details.isEmpty()) details += QStringLiteral(". ");
      details += QCoreApplication::translate("", "%1 is ").arg(header.toHtmlEscaped());
    }
    // Tags are joined with "and", the other facets with "or". With the teams Red and Blue checked,
    // the loop builds "Red or Blue or ", and the chop below takes off the last four characters, "
    // or ", so the details read "Teams is Red or Blue".
    const char* const joint = kind == 2 ? "<b>%1</b> and " : "<b>%1</b> or ";
    QString summary;
    QVariantList items;
    for (const auto& [label, value] : choices[kind]) {
      const bool checked = filters[kind].contains(value);
      if (checked) summary += QString::fromLatin1(joint).arg(label.toHtmlEscaped());
      // Layout of an item: 0 label, 1 checked, 2 value; the check-all and invert slots read it by
      // these positions. The outer QVariant is needed because streaming a list into a list appends
      // its elements one by one instead of nesting it.
      items << QVariant(QVariantList{label, checked, value});
    }
    if (!summary.isEmpty()) {
      summary.chop(4);
      details += summary;
    }
    model << QVariantMap{{QStringLiteral("headerName"), header}, {QStringLiteral("items"), items}};
    // Kept so that the check-all and invert slots work on the choices last sent to the page.
    mFilterItems.insert(header, items);
  }

  QString total = QCoreApplication::translate("", "<b>%1 matches</b> out of %2 total tasks")
                      .arg(mMatchingTaskCount)
                      .arg(mTotalTaskCount);
  if (const of::ofBuildProperties* build = common ? common->getBuildProperties() : nullptr)
    total += QCoreApplication::translate("", " in %1")
                 .arg(QString::fromStdString(build->getProjectComment()).toHtmlEscaped());
  if (!searchText.isEmpty()) {
    if (!details.isEmpty()) details += QStringLiteral(". ");
    details += QCoreApplication::translate("", "Title, description or uuid contains <b>\"%1\"</b>")
                   .arg(searchText.toHtmlEscaped());
  }

  page->setProperty("isFiltered", filtered);
  page->setProperty("filterSummary", total);
  page->setProperty("filterDetails", details);
  if (QObject* selector = page->property("filterSelector").value<QObject*>())
    selector->setProperty("filterModel", model);
}

// Stores the values for one facet and searches again. The check marks are not touched here: they
// follow when the results arrive and updateFilterSelector reads the values back. An empty list
// leaves the facet without a filter.
void SessionWidget::setFilter(const QString& category, const QStringList& values) {
  auto* search = action<CloudSearchAction>("CloudSearchAction");
  if (!search) return;
  search->setFilterValues(getFilterCategoryIndex(category), values);
  search->trigger();
}

void SessionWidget::onToggleFilterItem(const QString& category, const QString& value) {
  auto* search = action<CloudSearchAction>("CloudSearchAction");
  if (!search) return;
  // Starts from the search action's current values, not from the page's check marks: a value
  // already present is removed, a new one is added.
  QStringList values = search->getFilterValues(getFilterCategoryIndex(category));
  if (values.contains(value))
    values.removeAll(value);
  else
    values << value;
  setFilter(category, values);
}

void SessionWidget::onFilterCheckAll(const QString& category) {
  QStringList values;
  // Sends every listed value explicitly, so the facet counts as filtered even though everything in
  // it is checked. A category without stored items yields an empty list.
  for (const QVariant& item : mFilterItems.value(category)) values << item.toList().value(2).toString();
  setFilter(category, values);
}

void SessionWidget::onFilterInvertAll(const QString& category) {
  QStringList values;
  for (const QVariant& item : mFilterItems.value(category)) {
    const QVariantList fields = item.toList();
    // Keeps the values that were unchecked at the last update: with Red checked and Blue and Green
    // not, the new filter is Blue and Green. If all were checked, the list is empty and the filter
    // is lifted.
    if (!fields.value(1).toBool()) values << fields.value(2).toString();
  }
  setFilter(category, values);
}

void SessionWidget::onFilterUncheckAll(const QString& category) { setFilter(category, {}); }

void SessionWidget::onResetFilters() {
  auto* search = action<CloudSearchAction>("CloudSearchAction");
  if (!search) return;
  search->setSearchText(QString());
  // Clears the facets directly on the action rather than through setFilter, which would start a
  // search for each one; this way a single trigger covers the text and all four.
  for (int kind : {3, 2, 0, 1}) search->setFilterValues(kind, {});
  search->trigger();
}

void SessionWidget::onChangeSortBy(int sortBy) {
  auto* search = action<CloudSearchAction>("CloudSearchAction");
  if (!search) return;
  search->setSortOrder(sortBy);
  search->trigger();
}

void SessionWidget::onDownloadTasks(const QVariant& ids) {
  QObject* page = getRootObject();
  if (!page) return;
  const QVariantList list = PlainVariant(ids).toList();
  // An empty selection switches the waiter off and ends here; otherwise it stays on until
  // onCloudGetDone or onCloudGetFailed clears it.
  page->setProperty("cloudWaiter", !list.isEmpty());
  if (list.isEmpty()) return;
  auto* get = action<CloudGetAction>("CloudGetAction");
  if (!get) return;
  QList<QByteArray> containerIds;
  for (const QVariant& id : list) containerIds << id.toByteArray();
  get->setContainerIds(containerIds);
  get->trigger();
}

void SessionWidget::onCloudGetDone(const std::vector<asset::PrivateContainer>& results) {
  QByteArray lastAdded;
  for (const asset::PrivateContainer& record : results) {
    std::unique_ptr<asset::ContainerInterface> task(asset::factory::BuildContainer(record));
    auto* container = qobject_cast<asset::Container*>(task.get());
    if (!container || !mSession) continue;
    // Read before the session takes the task over, and used only if it accepts. With three records
    // of which the third is refused, the second becomes the active task.
    const QByteArray id = container->getContainerId();
    // A task the session refuses (one already there, say) stays ours.
    if (!mSession->addContainer(container)) continue;
    // The session owns the task from here on; without the release it would be deleted a second
    // time at the end of the iteration.
    task.release();
    lastAdded = id;
  }
  if (QObject* page = getRootObject()) page->setProperty("cloudWaiter", false);
  showSessionView(false, true);
  if (mContext) mContext->setActiveTask(lastAdded);
}

void SessionWidget::onCloudGetFailed(const QString& reason) {
  toast("Unable to download task (%1)", reason);
  if (QObject* page = getRootObject()) page->setProperty("cloudWaiter", false);
}

// Finds a task of the current session by the id the page sent. Because the page's signals are
// queued, the task may be gone by the time a slot runs. The result is then null, as it is without
// a session, and callers skip their work.
asset::Container* SessionWidget::sessionTask(const QVariant& id) const {
  asset::Session* set = mSession ? mSession->editAssetSession() : nullptr;
  return set ? set->getContainer(PlainVariant(id).toByteArray()) : nullptr;
}

void SessionWidget::showSessionView(bool show, bool cloud) {
  KevranePlugin* owner = plugin();
  if (KevraneWidget* mainWidget = owner ? owner->editKevraneWidget() : nullptr)
    mainWidget->showSessionView(show, cloud);
}

void SessionWidget::toast(const char* text, const QString& argument) {
  QString message = QCoreApplication::translate("", text);
  // A null argument means that the text has no placeholder. An empty but non-null one still goes
  // through arg, so %1 is replaced and does not show up in the message.
  if (!argument.isNull()) message = message.arg(argument);
  GuiServices::Toast(mApplication, message, 2500);
}

void SessionWidget::onBackClicked() {
  QObject* page = getRootObject();
  if (!page) return;
  // Passes on which view was open, so the main widget knows whether the cloud or the session view
  // is being left.
  showSessionView(false, page->property("viewState").toString() == QLatin1String("cloud"));
}

void SessionWidget::onCreateNewTask(const QString& type) {
  if (mSession) mSession->createTask(type);
}

void SessionWidget::onOpenTask(const QVariant& id) {
  if (!mContext) return;
  const QByteArray taskId = PlainVariant(id).toByteArray();
  // Opening the task that is already active just closes the session view. For another task only
  // the context is told to switch.
  if (taskId == mContext->getActiveTaskId())
    showSessionView(false, false);
  else
    mContext->setActiveTask(taskId);
}

void SessionWidget::onEditPropertiesTask(const QVariant& id) {
  asset::Container* task = sessionTask(id);
  if (!task) return;
  TaskPropertiesDialog dialog(mApplication);
  dialog.setMode(0);
  dialog.setContainer(task);
  dialog.exec();
}

void SessionWidget::onTaskDescriptionChanged(const QVariant& id, const QString& text) {
  if (asset::Container* task = sessionTask(id)) task->setDescription(text);
}

void SessionWidget::onTaskNameChanged(const QVariant& id, const QString& name) {
  asset::Container* task = sessionTask(id);
  if (!task) return;
  // Announces that the next search answer is a name check; see onCloudSearchDone. The rename below
  // does not wait for it: a name already in use leads to a warning, not to a refusal.
  mCheckingTaskName = true;
  if (auto* search = action<CloudSearchAction>("CloudSearchAction"))
    search->triggerSearchFor(name, QString::fromUtf8(task->getContainerId()));
  task->setName(name);
}

void SessionWidget::onSyncSessiontask(const QVariant& id) {
  asset::Container* task = sessionTask(id);
  if (!task) return;
  if (!task->isShared()) {
    // A task shared for the first time: the user's teams may read it.
    asset::Container::SecurityDescriptor descriptor;
    KevranePlugin* owner = plugin();
    // Prepares the rights the dialog starts from: 1 is the read bit, so each team begins as a
    // viewer and nobody has write access yet. A task that is already shared skips this block and
    // keeps its descriptor.
    if (CommonServices* common = owner ? owner->editCommonServices() : nullptr)
      for (const auto& team : common->getUserTeams()) descriptor.setTeamAccessRights(team.first.toUtf8(), 1);
    task->setSecurityDescriptor(descriptor);
    TaskPropertiesDialog dialog(mApplication);
    dialog.setMode(1);
    dialog.setContainer(task);
    // The dialog runs its own loop, in which the task may leave the session
    // and be deleted.
    const QPointer<asset::Container> guard(task);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (!guard) return;
    if (!accepted) {
      // Declining starts no sync here, but the revision is watched all the same, so a later change
      // of it still refreshes the lists.
      connect(task, &asset::ContainerInterface::revisionChanged, this, &SessionWidget::onTaskRevisionChanged,
              Qt::UniqueConnection);
      return;
    }
  }
  if (auto* sync = action<SyncAction>("SyncAction")) {
    sync->setSyncParameters(task, mContext, false, false, false, 2, QString());
    sync->trigger();
  }
  // Syncing the same task again before its revision changes adds no second connection.
  connect(task, &asset::ContainerInterface::revisionChanged, this, &SessionWidget::onTaskRevisionChanged,
          Qt::UniqueConnection);
}

void SessionWidget::onTaskRevisionChanged() {
  // Each watch works once: the task that sent the signal is released before the refresh, and the
  // next sync request connects it anew. sender() is valid only while the slot runs in answer to a
  // signal, so calling this method directly would release nothing.
  if (auto* task = qobject_cast<asset::ContainerInterface*>(sender()))
    disconnect(task, &asset::ContainerInterface::revisionChanged, this, &SessionWidget::onTaskRevisionChanged);
  onDisplayCloud();
  updateSessionModel();
}

// Deletes cloud tasks or session tasks, depending on the flag. The two cases expect different
// lists: pairs of values for the cloud, plain ids for the session.
void SessionWidget::onDeleteTasks(const QVariant& ids, bool cloudTasks) {
  const QVariantList list = PlainVariant(ids).toList();
  if (cloudTasks) {
    asset::AssetDriver::tDeleteRequests requests;
    for (const QVariant& entry : list) {
      const QVariantList pair = entry.toList();
      // value() gives an invalid variant for a missing position, so a short entry yields empty
      // bytes instead of an access out of range. All requests go to the driver in one call.
      requests.push_back({pair.value(0).toByteArray(), pair.value(1).toByteArray()});
    }
    KevranePlugin* owner = plugin();
    if (asset::AssetDriver* driver = owner ? owner->editAssetDriver() : nullptr)
      driver->deleteContainers(requests, nullptr, nullptr);
    return;
  }
  auto* remove = action<DeteteTaskAction>("DeteteTaskAction");
  if (!remove) return;
  for (const QVariant& id : list) {
    // Looked up anew in each round, so an id whose task has left the session in the meantime is
    // skipped. The action takes one task at a time, hence one trigger for each.
    asset::Container* task = sessionTask(id);
    if (!task) continue;
    remove->setContainer(task);
    remove->trigger();
  }
}

} // namespace kv::client
