// The session view and its page over a started plug-in whose task store is
// the CouchDB stand-in and the search-server stand-in; the page is observed
// through its root object's properties, functions and signals.

#include "CloudViewer.h"
#include "ModalAnswers.h"

#include <LumerisPlugin/AggregationAction.h>
#include <LumerisPlugin/CloudGetAction.h>
#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/kv3DWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionWidget.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>
#include <TaskCore/TaskDescriptor.h>
#include <TaskCore/factory.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QJSValue>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using lumerisplugintest::CloudViewer;

// A QML function or a var property can hand back a QJSValue wrapped in the QVariant, and toList()
// or toMap() on that wrapper would not give the elements. Unwrapping it first lets the tests read
// arrays and objects as QVariantList and QVariantMap; other values pass through unchanged.
QVariant Plain(const QVariant& value) {
  return value.userType() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

// The started plug-in with its session view, its page and the user's teams
// "Deck" (t2) and "Hull" (t1).
struct SessionViewer : CloudViewer {
  explicit SessionViewer(const std::string& db) : CloudViewer(db) {
    // When the base failed to start the plug-in, the pointers below stay null, so a test has to
    // assert ok before it touches them.
    if (!ok) return;
    view = plugin->editKevraneWidget()->getDeclarativeManager()->getSessionWidget();
    page = view->getRootObject();
    ok = page != nullptr;
    // The map goes from team name to team id. By name "Deck" comes first, by id "Hull" (t1) does,
    // so an expected order such as t2, t1 shows that the facets follow the names.
    qz::qzVariant::qzVariantMapImpl teams;
    teams["Hull"] = qz::qzVariant(std::string("t1"));
    teams["Deck"] = qz::qzVariant(std::string("t2"));
    plugin->decodeTeamsInfo(teams);
    search = action<kv::client::CloudSearchAction>("CloudSearchAction");
    aggregation = action<kv::client::AggregationAction>("AggregationAction");
    get = action<kv::client::CloudGetAction>("CloudGetAction");
  }
  // Calls a page function with as many arguments as it takes.
  QVariant call(const char* function) const {
    // The method is looked up by its exact signature, and QML functions take and return QVariant.
    // Result and arguments are therefore passed as QVariant, whatever they hold; a wrong name or
    // argument count fails the expectation.
    QVariant result;
    EXPECT_TRUE(QMetaObject::invokeMethod(page, function, Q_RETURN_ARG(QVariant, result)));
    return Plain(result);
  }
  QVariant call(const char* function, const QVariant& a) const {
    QVariant result;
    EXPECT_TRUE(QMetaObject::invokeMethod(page, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a)));
    return Plain(result);
  }
  QVariant call(const char* function, const QVariant& a, const QVariant& b) const {
    QVariant result;
    EXPECT_TRUE(QMetaObject::invokeMethod(page, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                          Q_ARG(QVariant, b)));
    return Plain(result);
  }
  // An unknown property name gives an invalid QVariant, which reads as false, 0 or an empty
  // string. A misspelt name can thus satisfy an expectation of false.
  QVariant read(const char* name) const { return Plain(page->property(name)); }
  // Lets the driver answer until the condition holds or 5 s passed.
  template <class tCondition> bool until(tCondition condition) const {
    // The driver advances on the calling thread, so the loop has to pump it as well as the Qt
    // events; sleeping would bring no answer. The condition is evaluated again after the loop, so
    // it must give the same result when called twice in a row.
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000) {
      driver->onFrameUpdate();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
  }
  // The page's summary is rich text, so the project comment is escaped here in the same way before
  // the two are compared. Without build properties the suffix is empty.
  QString projectSuffix() const {
    const of::ofBuildProperties* build = plugin->editCommonServices()->getBuildProperties();
    return build ? " in " + QString::fromStdString(build->getProjectComment()).toHtmlEscaped() : QString();
  }
  kv::asset::Session* tasks() const { return plugin->editSession()->editAssetSession(); }
  // The stored document of that task as the store answers it now; a
  // not-found status when there is no single answer.
  kv::asset::AssetDriver::tGetResult fetch(const QByteArray& id) const {
    using Driver = kv::asset::AssetDriver;
    Driver::tGetRequests requests{{id, {}}};
    // The callback captures nothing, so the results reach this function through a static. It is
    // cleared before each request, otherwise a request without an answer would return the results
    // of the previous call.
    static Driver::tGetResults received;
    received.clear();
    EXPECT_TRUE(driver->getContainers(
        requests, Driver::GB_ListedRevisions,
        [](Driver::tGetResults& results, void*) { received = std::move(results); }, nullptr, false));
    // The results are read right after this wait, so the callback must have run by the time it
    // returns.
    driver->waitEndOfTask();
    Driver::tGetResult result;
    // The not-found status is the default and is replaced only by exactly one id with exactly one
    // result. Several revisions of one task therefore also read as not found.
    result.mStatus.mType = Driver::RRST_NotFoundDeleted;
    if (received.size() == 1 && received.begin()->second.size() == 1) result = received.begin()->second.front();
    return result;
  }

  // Borrowed pointers: nothing in this struct deletes them, and they are set by the constructor
  // once the plug-in runs.
  kv::client::SessionWidget* view = nullptr;
  QObject* page = nullptr;
  kv::client::CloudSearchAction* search = nullptr;
  kv::client::AggregationAction* aggregation = nullptr;
  kv::client::CloudGetAction* get = nullptr;
};

TEST(LumerisPluginSessionView, FacetsTableFollowsTheSearchCriteria) {
  SessionViewer v("session_facets");
  ASSERT_TRUE(v.ok);
  auto a = v.task(QStringLiteral("A"), {"a", "<b>x</b>"});
  auto b = v.task(QStringLiteral("B"), {"b"});
  v.indexTasks({a.get(), b.get()});
  // The spy is created before the request, so that the answer cannot arrive unobserved.
  QSignalSpy aggregated(v.aggregation, &kv::client::AggregationAction::aggregationDone);
  v.aggregation->aggregate(255);
  ASSERT_TRUE(v.until([&] { return !aggregated.isEmpty(); }));
  // The view follows the aggregation action it found: the answer alone
  // lists the tags in their facet.
  auto* selector = v.page->property("filterSelector").value<QObject*>();
  ASSERT_NE(selector, nullptr);
  QStringList tags;
  // Facet 2 holds the tags, and position 2 within an item is the raw value. The value comes back
  // with its markup intact; escaping belongs to the summary text checked further down.
  for (const QVariant& item :
       Plain(selector->property("filterModel")).toList().value(2).toMap().value("items").toList())
    tags << item.toList().value(2).toString();
  // The order in which the store lists the tags is not under test, so both sides are compared
  // sorted.
  tags.sort();
  EXPECT_EQ(tags, (QStringList{"<b>x</b>", "a", "b"}));

  // Before any answer: not filtered, a total of -1.
  EXPECT_FALSE(v.read("isFiltered").toBool());
  EXPECT_EQ(v.read("filterSummary").toString(), "<b>0 matches</b> out of -1 total tasks" + v.projectSuffix());

  // The expected texts show the joining rules: tags are combined with "and", teams with "or", and
  // two criteria are separated by a full stop. The blank after a tag list is part of the text.
  struct Case {
    const char* name;
    QString text;
    QStringList types, teams, tags, authors;
    QString details;
  } cases[] = {
      {"none", {}, {}, {}, {}, {}, ""},
      {"two tags", {}, {}, {}, {"a", "b"}, {}, "Tags is <b>a</b> and <b>b</b> "},
      {"two teams", {}, {}, {"t1", "t2"}, {}, {}, "Teams is <b>Deck</b> or <b>Hull</b>"},
      {"search text", "x", {}, {}, {}, {}, "Title, description or uuid contains <b>\"x\"</b>"},
      {"markup in a tag", {}, {}, {}, {"<b>x</b>"}, {}, "Tags is <b>&lt;b&gt;x&lt;/b&gt;</b> "},
      {"markup in the text", "<img src=x>", {}, {}, {}, {},
       "Title, description or uuid contains <b>\"&lt;img src=x&gt;\"</b>"},
      {"a value the facet does not list", {}, {}, {"t9"}, {}, {}, "Teams is "},
      {"team and text", "pipe", {}, {"t1"}, {}, {},
       "Teams is <b>Hull</b>. Title, description or uuid contains <b>\"pipe\"</b>"},
  };
  // Each round sets the text and all four lists, so no criterion is carried over from the case
  // before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.search->setSearchText(c.text);
    // The argument order here is types, authors, tags, teams, which differs from the field order
    // of Case. All four are string lists, so the compiler would not notice a swap.
    v.search->setAllFilterValues(c.types, c.authors, c.tags, c.teams);
    v.view->updateFilterSelector();
    EXPECT_EQ(v.read("filterDetails").toString(), c.details);
    // Being filtered depends on there being a criterion, not on its label being known: team t9 is
    // missing from the facet and gives just "Teams is ", yet the page counts as filtered.
    EXPECT_EQ(v.read("isFiltered").toBool(), QString(c.details).size() > 0);
  }

  // The facet model: four facets in order, each item (label, checked, value).
  v.search->setAllFilterValues({}, {}, {"b"}, {});
  v.search->setSearchText({});
  // Changing the search action's lists is followed by this call, which rebuilds the facet model
  // with the new checked states.
  v.view->updateFilterSelector();
  const QVariantList model = Plain(selector->property("filterModel")).toList();
  // The lines below index the facets directly, so a wrong count has to end the test here.
  ASSERT_EQ(model.size(), 4);
  QStringList headers;
  for (const QVariant& facet : model) headers << facet.toMap().value("headerName").toString();
  EXPECT_EQ(headers, (QStringList{"Task type", "Teams", "Tags", "Author"}));
  EXPECT_EQ(model[1].toMap().value("items").toList().value(0).toList(), (QVariantList{"Deck", false, "t2"}));
  // Starts as false, so a missing tag "b" fails the check just like an unchecked one.
  bool tagChecked = false;
  for (const QVariant& item : model[2].toMap().value("items").toList())
    if (item.toList().value(2) == "b") tagChecked = item.toList().value(1).toBool();
  EXPECT_TRUE(tagChecked);
  // Authors seen in the aggregation only are shown by their id.
  for (const QVariant& item : model[3].toMap().value("items").toList())
    EXPECT_EQ(item.toList().value(0), item.toList().value(2));
}

TEST(LumerisPluginSessionView, FacetPanelSignalsChangeTheFilterLists) {
  SessionViewer v("session_filters");
  ASSERT_TRUE(v.ok);
  auto* selector = v.page->property("filterSelector").value<QObject*>();
  ASSERT_NE(selector, nullptr);
  v.view->updateFilterSelector(); // two teams listed, no tags
  // Invokes the panel's signals through the meta object, as if the user had clicked. A null value
  // selects the signature with the category alone; an empty but non-null string would select the
  // one with two arguments.
  const auto emitFrom = [&](const char* signal, const QString& category, const QString& value = {}) {
    if (value.isNull())
      QMetaObject::invokeMethod(selector, signal, Q_ARG(QString, category));
    else
      QMetaObject::invokeMethod(selector, signal, Q_ARG(QString, category), Q_ARG(QString, value));
  };
  // The kind is the position of the list in the search action: 1 for teams, 2 for tags, 3 for
  // authors, the same positions as in the facet table.
  struct Case {
    const char* name;
    int kind;
    QStringList before;
    const char* signal;
    QString category, value;
    QStringList after;
  } cases[] = {
      {"toggle in", 2, {"a"}, "toggleFilterItem", "Tags", "b", {"a", "b"}},
      {"toggle a value listed twice", 2, {"a", "b", "a"}, "toggleFilterItem", "Tags", "a", {"b"}},
      {"unknown category acts on the teams", 1, {}, "toggleFilterItem", "Nope", "t1", {"t1"}},
      {"check all", 1, {}, "checkAllItem", "Teams", {}, {"t2", "t1"}},
      {"check all of an unknown category", 1, {"t1"}, "checkAllItem", "Nope", {}, {}},
      {"uncheck all", 3, {"u1"}, "uncheckAllItem", "Author", {}, {}},
  };
  // Toggling removes every copy of a value: a, b, a toggled with "a" leaves b. An unknown category
  // falls through to the teams, but has no items to check, so "check all" then empties the team
  // list instead of filling it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.search->setFilterValues(c.kind, c.before);
    emitFrom(c.signal, c.category, c.value);
    EXPECT_EQ(v.search->getFilterValues(c.kind), c.after);
  }
  // Invert keeps the items that were not checked when the facets were built.
  v.search->setFilterValues(1, {"t1"});
  // Inverting works from the checked states in the facets, so they have to be rebuilt after the
  // list was set. With t1 checked out of t2 and t1, the inverse is t2.
  v.view->updateFilterSelector();
  emitFrom("inverItem", "Teams");
  EXPECT_EQ(v.search->getFilterValues(1), QStringList{"t2"});
  // Filter changes do not touch the spinner.
  EXPECT_FALSE(v.read("cloudWaiter").toBool());
}

// Answers every modal box shown while it lives with the button of that
// text, and counts them.
struct BoxAnswerer {
  explicit BoxAnswerer(const QString& button) {
    // A modal dialog runs its own event loop inside the call that opened it, so the test cannot
    // continue until it closes. The timer keeps firing in that nested loop and answers from there.
    QObject::connect(&timer, &QTimer::timeout, [this, button] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // A dialog may still be the active one on the next tick, so it is remembered and counted
      // once. The QPointer turns null when the dialog is destroyed, so a new dialog at the same
      // address is still answered.
      if (!dialog || dialog == last) return;
      last = dialog;
      ++answered;
      for (QPushButton* candidate : dialog->findChildren<QPushButton*>())
        if (candidate->isVisibleTo(dialog) && candidate->text() == button) return candidate->click();
      // Without a visible button of that text the dialog is cancelled. Tests use this on purpose
      // by passing a text that no button has.
      dialog->reject();
    });
    timer.start(10);
  }
  // The timer is a member, so the connection that captures this struct ends together with it, and
  // later dialogs are left unanswered.
  QTimer timer;
  QPointer<QDialog> last;
  int answered = 0;
};

TEST(LumerisPluginSessionView, CloudAnswersFillTheCatalogueOrOnlyCheckTheName) {
  SessionViewer v("session_answers");
  ASSERT_TRUE(v.ok);
  auto pipe = v.task(QStringLiteral("Pipe rack"), {"steel"});
  auto slides = v.task(QStringLiteral("Slides"), {"paper"});
  v.indexTasks({pipe.get(), slides.get()});
  // Collects the names the page currently lists in its cloud catalogue, sorted because the order
  // of the answer is not under test.
  const auto catalogue = [&] {
    QStringList names;
    for (const QVariant& task : v.read("cloudListModel").toList()) names << task.toMap().value("name").toString();
    names.sort();
    return names;
  };

  v.view->setVisible(true, true);
  v.view->onDisplayCloud();
  // The spinner has to be on as soon as the request is made; the wait below would otherwise
  // succeed at once, before any answer.
  EXPECT_TRUE(v.read("cloudWaiter").toBool());
  ASSERT_TRUE(v.until([&] { return !v.read("cloudWaiter").toBool(); }));
  EXPECT_EQ(catalogue(), (QStringList{"Pipe rack", "Slides"}));
  EXPECT_EQ(v.read("maxDocuments").toInt(), 256);
  EXPECT_EQ(v.read("filterSummary").toString(), "<b>2 matches</b> out of 2 total tasks" + v.projectSuffix());

  // A search with criteria changes the matches, not the total.
  v.search->setFilterValues(2, {"paper"});
  // The wait after this looks at the catalogue rather than at the spinner, since the previous
  // answer's two names are still listed until the new one arrives.
  v.search->trigger();
  ASSERT_TRUE(v.until([&] { return catalogue() == QStringList{"Slides"}; }));
  EXPECT_EQ(v.read("filterSummary").toString(), "<b>1 matches</b> out of 2 total tasks" + v.projectSuffix());

  // A rename checks the name in the cloud; the answer leaves the catalogue.
  v.search->setFilterValues(2, {});
  // Creates a task in the session alone, so that there is something to rename; it is then taken
  // from the back of the session's list.
  v.plugin->editSession()->createTask(QStringLiteral("AnnotationTask"));
  ASSERT_FALSE(v.tasks()->getContainers().empty());
  kv::asset::Container* mine = v.tasks()->getContainers().back();
  const QVariant id = QString::fromUtf8(mine->getContainerId());
  for (const char* name : {"PIPE RACK", "Nothing like it"}) {
    SCOPED_TRACE(name);
    // A known toast is put up first. If it is still "marker" after the answer, the view showed no
    // warning for the unused name.
    kv::client::GuiServices::Toast(&v.plugin->getApplication(), QStringLiteral("marker"), 2500);
    int answered = 0;
    // The count tells that the answer has arrived even when nothing visible changes. The lambda
    // refers to a local of this round, so it is disconnected before the round ends.
    const QMetaObject::Connection counting =
        QObject::connect(v.search, &kv::client::CloudSearchAction::searchDone, [&] { ++answered; });
    QMetaObject::invokeMethod(v.page, "taskNameChanged", Q_ARG(QVariant, id), Q_ARG(QString, name));
    // The stored task is called "Pipe rack", so a match on "PIPE RACK" shows that the name check
    // ignores case.
    const bool exists = QByteArray(name) == "PIPE RACK";
    EXPECT_TRUE(v.until([&] { return answered > 0; }));
    QObject::disconnect(counting);
    EXPECT_EQ(v.toast(), exists ? "Caution: There is already a task with this name in the cloud." : "marker");
    // The warning does not block the rename: the task takes the new name in both rounds.
    EXPECT_EQ(mine->getName(), name);
    // The filter was emptied above and the first answer finds "Pipe rack", so a catalogue still
    // holding just "Slides" shows that the name check did not feed it.
    EXPECT_EQ(catalogue(), QStringList{"Slides"});
  }

  // The failure is emitted directly on the action, which exercises the view's handling without a
  // broken connection. The previous catalogue stays on display.
  emit v.search->searchFailed(QStringLiteral("proxy unreachable"));
  EXPECT_EQ(v.toast(), "Search in cloud tasks failed");
  EXPECT_FALSE(v.read("cloudWaiter").toBool());
  EXPECT_EQ(catalogue(), QStringList{"Slides"});

  // Downloads: nothing asked only clears the spinner.
  v.page->setProperty("cloudWaiter", true);
  // Counts triggers of the download action, to show that an empty list starts no download.
  QSignalSpy asked(v.get, &QAction::triggered);
  QMetaObject::invokeMethod(v.page, "downloadTasks", Q_ARG(QVariant, QVariantList()));
  QCoreApplication::processEvents();
  EXPECT_FALSE(v.read("cloudWaiter").toBool());
  EXPECT_TRUE(asked.isEmpty());

  // The order matters: both tasks are added to the session, and the last of them, "Slides",
  // becomes the active one.
  std::vector<kv::asset::PrivateContainer> fetched(2);
  pipe->toPrivateContainer(fetched[0]);
  slides->toPrivateContainer(fetched[1]);
  emit v.get->getDone(fetched);
  EXPECT_NE(v.tasks()->getContainer(pipe->getContainerId()), nullptr);
  EXPECT_NE(v.tasks()->getContainer(slides->getContainerId()), nullptr);
  EXPECT_EQ(v.plugin->editContext()->getActiveTaskId(), slides->getContainerId());
  EXPECT_FALSE(v.plugin->getKevraneWidget()->isSessionViewShown());
  // The same tasks again are refused by the session: none is made active.
  emit v.get->getDone(fetched);
  EXPECT_TRUE(v.plugin->editContext()->getActiveTaskId().isEmpty());

  emit v.get->getFailed(QStringLiteral("no route"));
  EXPECT_EQ(v.toast(), "Unable to download task (no route)");
}

TEST(LumerisPluginSessionView, SessionTaskSlotsActOnTheSessionsTasks) {
  SessionViewer v("session_tasks");
  ASSERT_TRUE(v.ok);
  v.plugin->editSession()->createTask(QStringLiteral("AnnotationTask"));
  v.plugin->editSession()->createTask(QStringLiteral("AnnotationTask"));
  // The session may hold other tasks already, so the two new ones are counted from the back of the
  // list.
  ASSERT_GE(v.tasks()->getContainers().size(), 2u);
  kv::asset::Container* first = v.tasks()->getContainers()[v.tasks()->getContainers().size() - 2];
  kv::asset::Container* second = v.tasks()->getContainers().back();
  // The ids are copied because both tasks are deleted at the end of the test, after which the two
  // pointers must not be used.
  const QByteArray firstId = first->getContainerId(), secondId = second->getContainerId();
  // Emits a page signal that carries a task id, then processes events so that a queued handler has
  // run before the next check.
  const auto emitId = [&](const char* signal, const QByteArray& id) {
    QMetaObject::invokeMethod(v.page, signal, Q_ARG(QVariant, QString::fromUtf8(id)));
    QCoreApplication::processEvents();
  };
  kv::client::KevraneWidget* mainWidget = v.plugin->editKevraneWidget();

  // Opening the active task only hides the page; another one becomes active.
  v.plugin->editContext()->setActiveTask(firstId);
  // The page is shown again before each attempt, otherwise finding it hidden afterwards would
  // prove nothing.
  mainWidget->showSessionView(true, false);
  emitId("openTask", firstId);
  EXPECT_FALSE(mainWidget->isSessionViewShown());
  EXPECT_EQ(v.plugin->editContext()->getActiveTaskId(), firstId);
  mainWidget->showSessionView(true, false);
  emitId("openTask", secondId);
  EXPECT_EQ(v.plugin->editContext()->getActiveTaskId(), secondId);

  // Sharing a never-shared task: the user's teams may read it, and a
  // cancelled dialog synchronises nothing.
  auto* sync = v.action<QAction>("SyncAction");
  ASSERT_NE(sync, nullptr);
  // Counts over the rest of the test: still 0 after the cancelled dialog, then 1 after the stored
  // task, so the later check also covers the first step.
  QSignalSpy synced(sync, &QAction::triggered);
  {
    BoxAnswerer cancel(QStringLiteral("no such button"));
    emitId("syncSessiontask", firstId);
    EXPECT_EQ(cancel.answered, 1);
  }
  // The read right is granted before the dialog is answered, and cancelling does not take it back.
  EXPECT_EQ(first->getSecurityDescriptor().getTeamAccessRights("t1"), 1);
  EXPECT_EQ(first->getSecurityDescriptor().getTeamAccessRights("t2"), 1);
  EXPECT_TRUE(synced.isEmpty());

  // A task stored before is synchronised at once, without the dialog.
  using Driver = kv::asset::AssetDriver;
  auto stored = v.task(QStringLiteral("Stored"), {});
  kv::asset::PrivateContainer record;
  stored->toPrivateContainer(record);
  // The task is committed and read back, so that the session receives the record as the store
  // returns it; the assertion on isShared() below depends on that.
  ASSERT_EQ(lumerisplugintest::CommitNow(*v.driver, record).size(), 1u);
  const Driver::tGetResult fetched = v.fetch(stored->getContainerId());
  ASSERT_EQ(fetched.mStatus.mType, Driver::RRST_Ok);
  emit v.get->getDone({fetched.mContainer});
  kv::asset::Container* shared = v.tasks()->getContainer(stored->getContainerId());
  ASSERT_NE(shared, nullptr);
  // A precondition of the next step: a task that is not shared would open the dialog, as the first
  // part of this test shows.
  ASSERT_TRUE(shared->isShared());
  {
    BoxAnswerer none(QStringLiteral("no such button"));
    emitId("syncSessiontask", stored->getContainerId());
    EXPECT_EQ(none.answered, 0);
  }
  EXPECT_EQ(synced.size(), 1);

  // Removal goes through the delete action one task at a time; an id that
  // is not in the session is skipped.
  {
    BoxAnswerer remove(QStringLiteral("DELETE"));
    // Three ids but two boxes: each known task asks its own question and "unknown" asks none. The
    // false marks a deletion from the session, as opposed to the admin deletion, which passes
    // true.
    QMetaObject::invokeMethod(v.page, "deleteTasks",
                              Q_ARG(QVariant, (QVariantList{QString::fromUtf8(firstId), "unknown",
                                                            QString::fromUtf8(secondId)})),
                              Q_ARG(bool, false));
    QCoreApplication::processEvents();
    EXPECT_EQ(remove.answered, 2);
  }
  // Looked up by id, since the pointers taken earlier now refer to deleted tasks.
  EXPECT_EQ(v.tasks()->getContainer(firstId), nullptr);
  EXPECT_EQ(v.tasks()->getContainer(secondId), nullptr);
}

// The synchronisation the page asks for: a never-shared task whose share
// dialog is accepted is stored by the sync action as the view configured it
// (commit type 2, plus 1 for a first commit, and no comment).
TEST(LumerisPluginSessionView, ASharedTaskIsCommittedWithTheViewsParameters) {
  SessionViewer v("session_sync_parameters");
  ASSERT_TRUE(v.ok);
  v.plugin->editSession()->createTask(QStringLiteral("AnnotationTask"));
  ASSERT_FALSE(v.tasks()->getContainers().empty());
  kv::asset::Container* task = v.tasks()->getContainers().back();
  const QByteArray id = task->getContainerId();
  // A recognisable change, so that the record read back at the end can be told to contain the
  // session's latest state.
  task->setDescription(QStringLiteral("changed before sharing"));
  // The dialog checks the name in the cloud first: the driver answers
  // while it runs, and SHARE is pressed once it is enabled (or the dialog
  // is rejected after 5 s).
  QElapsedTimer clock;
  clock.start();
  bool shared = false;
  QTimer answer;
  // While the dialog is open this timer is what keeps the driver running; without it the name
  // check would get no answer and SHARE would stay disabled.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    v.driver->onFrameUpdate();
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->text() == "SHARE" && button->isEnabled() && button->isVisibleTo(dialog)) {
        // Set before the click, because the click ends the dialog. It stays false when the time
        // limit rejects the dialog, which then fails the assertion after the call.
        shared = true;
        return button->click();
      }
    if (clock.elapsed() > 5000) dialog->reject();
  });
  answer.start(10);
  QMetaObject::invokeMethod(v.page, "syncSessiontask", Q_ARG(QVariant, QString::fromUtf8(id)));
  QCoreApplication::processEvents();
  answer.stop();
  ASSERT_TRUE(shared);
  using Driver = kv::asset::AssetDriver;
  // Being shared is not enough: the driver must be idle too before the record is fetched. The task
  // is looked up by id in every round rather than through the earlier pointer.
  ASSERT_TRUE(v.until([&] {
    kv::asset::Container* now = v.tasks()->getContainer(id);
    return now && now->isShared() && !v.driver->isTaskRunning();
  }));
  const Driver::tGetResult stored = v.fetch(id);
  ASSERT_EQ(stored.mStatus.mType, Driver::RRST_Ok);
  // The built container belongs to the caller, hence the unique_ptr.
  std::unique_ptr<kv::asset::ContainerInterface> read(kv::asset::factory::BuildContainer(stored.mContainer));
  ASSERT_NE(read, nullptr);
  // The commit type 2 plus 1 for the first commit gives 3.
  EXPECT_EQ(read->getLastType(), 3u);
  EXPECT_EQ(read->getLastComment(), QString());
  EXPECT_EQ(read->getDescription(), QStringLiteral("changed before sharing"));
}

// A task that leaves the session while its share dialog is open is gone
// when the dialog returns: the view neither follows nor synchronises it.
TEST(LumerisPluginSessionView, ATaskRemovedWhileItsShareDialogIsOpenIsLeftAlone) {
  SessionViewer v("session_sync_removed");
  ASSERT_TRUE(v.ok);
  v.plugin->editSession()->createTask(QStringLiteral("AnnotationTask"));
  ASSERT_FALSE(v.tasks()->getContainers().empty());
  // The QPointer turns null when the container is destroyed, which is how the test can tell
  // removal from the session apart from the end of the object.
  QPointer<kv::asset::Container> task = v.tasks()->getContainers().back();
  const QByteArray id = task->getContainerId();
  auto* sync = v.action<QAction>("SyncAction");
  ASSERT_NE(sync, nullptr);
  QSignalSpy synced(sync, &QAction::triggered);
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // This takes at least two ticks: the first removes the task, and a later one closes the
    // dialog, but not before the object itself is gone. The view thus returns from the dialog to a
    // task that no longer exists.
    if (v.tasks()->getContainer(id)) v.plugin->editSession()->removeContainer(id);
    else if (!task) dialog->reject();
  });
  answer.start(10);
  QMetaObject::invokeMethod(v.page, "syncSessiontask", Q_ARG(QVariant, QString::fromUtf8(id)));
  QCoreApplication::processEvents();
  answer.stop();
  EXPECT_TRUE(task.isNull());
  EXPECT_TRUE(synced.isEmpty());
}

TEST(LumerisPluginSessionView, PageTilesListsAndAdminDeletion) {
  SessionViewer v("session_page");
  ASSERT_TRUE(v.ok);

  // Tiles: rows of two whose weights alternate; the last row is kept.
  const auto tasks = [](int count) {
    QVariantList list;
    for (int i = 0; i < count; ++i) list << QVariantMap{{"contentId", QString::number(i)}};
    return list;
  };
  // The two weights of a full row add up to 2, so 7/6 and 5/6 stand for 7/12 and 5/12 of the
  // width.
  const double wide = 7.0 / 6, narrow = 5.0 / 6;
  struct Case {
    int tasks;
    std::vector<std::vector<double>> weights;
  } cases[] = {
      {0, {{}}},
      {3, {{wide, narrow}, {narrow / 2}}},
      {4, {{wide, narrow}, {narrow, wide}, {}}},
      {5, {{wide, narrow}, {narrow, wide}, {wide / 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tasks);
    std::vector<std::vector<double>> weights;
    // Four tasks fill two rows and leave an empty third one, and no tasks still give one empty
    // row. With five, the third row would start wide again, so its single tile has half the wide
    // weight, 7/12.
    for (const QVariant& row : v.call("buildTileRows", tasks(c.tasks)).toList()) {
      weights.emplace_back();
      for (const QVariant& tile : row.toList()) weights.back().push_back(tile.toMap().value("weight").toDouble());
    }
    ASSERT_EQ(weights.size(), c.weights.size());
    // Row and tile counts are asserted before indexing. The weights are compared with a tolerance,
    // as they are computed in floating point on both sides.
    for (std::size_t r = 0; r < weights.size(); ++r) {
      ASSERT_EQ(weights[r].size(), c.weights[r].size());
      for (std::size_t t = 0; t < weights[r].size(); ++t) EXPECT_NEAR(weights[r][t], c.weights[r][t], 1e-9);
    }
  }
  // A lone last tile takes 5/12 or 7/12 of its row.
  auto* tiles = v.page->findChild<QObject*>(QStringLiteral("cloudTiles"));
  ASSERT_NE(tiles, nullptr);
  QVariant width;
  // The arguments are weight, tiles in the row and row width. One tile of weight 5/12 in 1200
  // gives 500. For two tiles in 1212 the expected 700 is 7/12 of 1200, which leaves 12 for the
  // space between them.
  QMetaObject::invokeMethod(tiles, "tileWidth", Q_RETURN_ARG(QVariant, width), Q_ARG(QVariant, narrow / 2),
                            Q_ARG(QVariant, 1), Q_ARG(QVariant, 1200));
  EXPECT_NEAR(width.toDouble(), 500, 1e-9);
  QMetaObject::invokeMethod(tiles, "tileWidth", Q_RETURN_ARG(QVariant, width), Q_ARG(QVariant, wide),
                            Q_ARG(QVariant, 2), Q_ARG(QVariant, 1212));
  EXPECT_NEAR(width.toDouble(), 700, 1e-9);

  // Type lookups: an unregistered type is white, without icon or name.
  EXPECT_EQ(v.call("getTypeColor", "NoSuchType", false).toString(), "#FFF");
  EXPECT_EQ(v.call("getTypeIcon", "NoSuchType").toString(), "");
  EXPECT_EQ(v.call("getTypeName", "NoSuchType").toString(), "");
  const std::vector<kv::asset::TaskDescriptor> types = v.plugin->getTaskDescriptors();
  // front() is used below, which is undefined on an empty list.
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(v.call("getTypeName", types.front().mTaskType).toString(), types.front().mDisplayName);
  EXPECT_EQ(v.call("getTypeIcon", types.front().mTaskType).toString(), "qrc" + types.front().mIconPath);

  // The page covers the whole scene.
  QGraphicsScene* scene = v.plugin->editKevraneWidget()->get3DWidget()->scene();
  ASSERT_NE(scene, nullptr);
  scene->setSceneRect(0, 0, 1000, 700);
  EXPECT_EQ(v.view->getPageItem()->size(), QSizeF(1000, 700));

  // The strip of frames by tab.
  auto* central = v.page->findChild<QQuickItem*>(QStringLiteral("central"));
  ASSERT_NE(central, nullptr);
  // With a width of 0 all the offsets compared below would be 0 and the checks would pass without
  // testing anything.
  ASSERT_GT(central->width(), 0);
  // Offsets are in widths of the central area. The admin flag shifts the strip in the cloud state
  // alone: with "session" it stays at 0 whether the flag is set or not.
  const struct {
    const char* state;
    bool admin;
    double offset;
  } strip[] = {{"session", false, 0}, {"cloud", false, -1}, {"cloud", true, -2}, {"session", true, 0}};
  for (const auto& s : strip) {
    SCOPED_TRACE(s.state);
    v.page->setProperty("viewState", s.state);
    v.page->setProperty("isOnAdminView", s.admin);
    EXPECT_DOUBLE_EQ(v.read("stripOffset").toDouble(), s.offset * central->width());
  }

  // The end-of-list notice counts the shown view's entries: tasks in a
  // list, rows of two in tiles.
  std::vector<std::unique_ptr<kv::asset::Container>> objects;
  // The model holds plain pointers to containers owned by the vector, so the page has to let go of
  // it before the vector is destroyed.
  QList<QObject*> model;
  for (int i = 0; i < 4; ++i) {
    objects.push_back(std::make_unique<kv::asset::Container>());
    model << objects.back().get();
  }
  v.page->setProperty("viewState", "cloud");
  v.page->setProperty("isOnAdminView", false);
  v.page->setProperty("cloudModel", QVariant::fromValue(model));
  // Four tasks are 4 entries in a list but 3 rows in tiles, since the empty last row counts as
  // well. The notice therefore appears at a maximum of 4 in the list and of 3 in tiles.
  const struct {
    bool tiles;
    int maxDocuments;
    bool shown;
  } notices[] = {{false, 4, true}, {false, 5, false}, {true, 3, true}, {true, 4, false}};
  for (const auto& n : notices) {
    SCOPED_TRACE(n.maxDocuments);
    v.page->setProperty("isDisplayWithTile", n.tiles);
    v.page->setProperty("maxDocuments", n.maxDocuments);
    v.call("updateEndOfList");
    EXPECT_EQ(v.read("endOfListShown").toBool(), n.shown);
  }
  // Empties the page's model while the containers are still alive; they are destroyed before the
  // viewer, which was declared earlier.
  v.page->setProperty("cloudModel", QVariant::fromValue(QList<QObject*>()));

  // Admin deletion: selected tiles record no revisions, which stops a bulk
  // delete; one pair asks its own question and DELETE sends the pairs.
  QSignalSpy deletions(v.page, SIGNAL(deleteTasks(QVariant,bool)));
  // A Qt message handler is a plain function pointer, so the lambda cannot capture and the
  // messages go to a static list.
  static QStringList console;
  console.clear();
  QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    console << text;
  });
  v.call("selectCloudTask", "a", true);
  v.call("deleteSelectedCloudTasks");
  // The handler is process-wide, so the previous one is restored before any check that could leave
  // the test.
  qInstallMessageHandler(before);
  EXPECT_TRUE(console.contains(" Error during bulk destroy, not enough element"));
  EXPECT_TRUE(deletions.isEmpty());
  auto* box = v.page->findChild<QObject*>(QStringLiteral("confirmationBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->property("visible").toBool());

  // Each entry is a pair of task id and revision. The explicit QVariant keeps the pair as one
  // nested element of the outer list.
  const QVariantList one{QVariant(QVariantList{"a", "1-a"})};
  v.call("askForDeletion", one);
  EXPECT_TRUE(box->property("visible").toBool());
  EXPECT_EQ(box->property("question").toString(), "Are you sure to delete this task from the cloud ?");
  const QVariantList two{QVariant(QVariantList{"a", "1-a"}), QVariant(QVariantList{"b", "2-b"})};
  // A second question replaces the pending pairs rather than adding to them: the signal below
  // carries exactly these two.
  v.call("askForDeletion", two);
  EXPECT_EQ(box->property("question").toString(), "Are you sure to delete all selected task from the cloud ? ");
  v.call("confirmDeletion");
  ASSERT_EQ(deletions.size(), 1);
  EXPECT_EQ(Plain(deletions[0][0]).toList(), two);
  EXPECT_TRUE(deletions[0][1].toBool());
  EXPECT_FALSE(box->property("visible").toBool());
  // Confirming also empties the pending list, so the pairs do not linger for a later confirmation.
  EXPECT_TRUE(v.read("pendingTaskDeletionList").toList().isEmpty());
}

// The items of that object name under `item`, delegates included.
void FindItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
  // Walks the visual tree, because delegates made by a view are visual children and findChild()
  // follows the QObject tree. Matches are appended, so the caller clears the list when it searches
  // again.
  if (item->objectName() == name) found << item;
  for (QQuickItem* child : item->childItems()) FindItems(child, name, found);
}

TEST(LumerisPluginSessionView, ARowMarksItsCutNameAndDescription) {
  SessionViewer v("session_long_name");
  ASSERT_TRUE(v.ok);
  // The page takes its size from the scene, and a list view creates delegates for the rows that
  // fit its visible area.
  v.plugin->editKevraneWidget()->get3DWidget()->scene()->setSceneRect(0, 0, 1000, 700);
  std::vector<std::unique_ptr<kv::asset::Container>> objects;
  QList<QObject*> model;
  const QString names[] = {QStringLiteral("Short"), QString(400, QLatin1Char('W'))};
  for (const QString& name : names) {
    objects.push_back(std::make_unique<kv::asset::Container>());
    objects.back()->setName(name);
    // Forty line breaks make 41 lines, well beyond the five that a row shows, while the first
    // row's description is a single word.
    objects.back()->setDescription(name == names[0] ? name : QString(40, QLatin1Char('\n')));
    model << objects.back().get();
  }
  v.page->setProperty("viewState", "session");
  v.page->setProperty("sessionModel", QVariant::fromValue(model));
  auto* list = v.page->findChild<QQuickItem*>(QStringLiteral("sessionList"));
  ASSERT_NE(list, nullptr);
  QList<QQuickItem*> hovers;
  // Delegates may appear over several event rounds. The list is cleared on each try, otherwise
  // repeated tries would collect the same items again.
  ASSERT_TRUE(v.until([&] {
    hovers.clear();
    FindItems(list, QStringLiteral("taskNameHover"), hovers);
    return hovers.size() == 2;
  }));
  // Visual children need not be in row order, so they are sorted by their height in the scene:
  // index 0 is "Short", index 1 the long name.
  std::sort(hovers.begin(), hovers.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene({}).y() < b->mapToScene({}).y();
  });
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Reset for each row, so that a target left by one row is not taken for the result of the
    // next.
    v.page->setProperty("tooltipTarget", QVariant());
    QMetaObject::invokeMethod(hovers[i], "entered");
    auto* target = v.read("tooltipTarget").value<QObject*>();
    EXPECT_EQ(target != nullptr, i == 1);
    if (target) EXPECT_EQ(target->property("text").toString(), names[1]);
  }
  // A description cut after five lines fades out.
  QList<QQuickItem*> fades;
  FindItems(list, QStringLiteral("descriptionFade"), fades);
  ASSERT_EQ(fades.size(), 2);
  std::sort(fades.begin(), fades.end(), [](QQuickItem* a, QQuickItem* b) {
    return a->mapToScene({}).y() < b->mapToScene({}).y();
  });
  for (QQuickItem* fade : fades) { // open the rows
    QQuickItem* row = fade;
    while (row && !row->property("opened").isValid()) row = row->parentItem();
    ASSERT_NE(row, nullptr);
    row->setProperty("opened", true);
  }
  EXPECT_FALSE(fades[0]->property("visible").toBool());
  EXPECT_TRUE(fades[1]->property("visible").toBool());
  // The page releases the containers before they are destroyed at the end of the test.
  v.page->setProperty("sessionModel", QVariant::fromValue(QList<QObject*>()));
}

TEST(LumerisPluginSessionView, FacetChipsMatchTheTypedTextAsAPatternOrPlainText) {
  SessionViewer v("session_chips");
  ASSERT_TRUE(v.ok);
  auto* selector = v.page->property("filterSelector").value<QObject*>();
  ASSERT_NE(selector, nullptr);
  // The text is tried as a pattern without regard to case: "de" finds "Deck", "^h" does not, and
  // "h.l" finds "Hull", which a plain search would miss. A single "(" is no valid pattern, so it
  // is searched as plain text and found in "(a)" but not in "Deck".
  const struct {
    const char* label;
    const char* typed;
    bool shown;
  } cases[] = {
      {"Deck", "", true},    {"Deck", "de", true},  {"Deck", "^h", false},
      {"(a)", "(", true},    {"Deck", "(", false},  {"Hull", "h.l", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " / " + c.typed);
    QVariant shown;
    QMetaObject::invokeMethod(selector, "matchesSearch", Q_RETURN_ARG(QVariant, shown), Q_ARG(QVariant, c.label),
                              Q_ARG(QVariant, c.typed));
    EXPECT_EQ(shown.toBool(), c.shown);
  }
}

TEST(LumerisPluginSessionView, AdminDeletionDeletesThePairsFromTheStore) {
  SessionViewer v("session_admin_delete");
  ASSERT_TRUE(v.ok);
  using Driver = kv::asset::AssetDriver;
  // Reads the state from the store itself rather than from the page or the session, so it shows
  // what was really deleted.
  const auto stored = [&](const QByteArray& id) { return v.fetch(id).mStatus.mType; };
  QVariantList pairs;
  std::vector<QByteArray> ids;
  for (const char* name : {"Plan", "Section", "Kept"}) {
    auto task = v.task(QString::fromLatin1(name), {});
    kv::asset::PrivateContainer record;
    task->toPrivateContainer(record);
    const Driver::tCommitResults committed = lumerisplugintest::CommitNow(*v.driver, record);
    ASSERT_EQ(committed.size(), 1u);
    ASSERT_EQ(committed.front().mStatus.mType, Driver::RRST_Ok);
    ids.push_back(task->getContainerId());
    // The id has been added already, so the first two tasks are listed for deletion and the third,
    // "Kept", shows that nothing else is removed.
    if (ids.size() < 3)
      pairs << QVariant(QVariantList{QString::fromUtf8(ids.back()),
                                     QString::fromUtf8(committed.front().mRevisions.begin()->second.first.mRevision)});
  }
  // The true asks for the deletion in the store. These tasks were committed directly and not added
  // to the session, so the pairs are all the view has to go on.
  QMetaObject::invokeMethod(v.page, "deleteTasks", Q_ARG(QVariant, pairs), Q_ARG(bool, true));
  QCoreApplication::processEvents();
  // The deletion runs in the driver: first its work has to end, then a frame update lets it
  // deliver the results before the store is queried.
  v.driver->waitEndOfTask();
  v.driver->onFrameUpdate();
  EXPECT_EQ(stored(ids[0]), Driver::RRST_NotFoundDeleted);
  EXPECT_EQ(stored(ids[1]), Driver::RRST_NotFoundDeleted);
  EXPECT_EQ(stored(ids[2]), Driver::RRST_Ok);
}

} // namespace
