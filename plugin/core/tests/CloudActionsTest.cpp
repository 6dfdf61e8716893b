// The cloud search, download and aggregation actions against the CouchDB
// stand-in and the search-server stand-in (tools/es_standin.py).

#include "CouchTestSupport.h"
#include "CloudViewer.h"

#include <LumerisPlugin/AggregationAction.h>
#include <LumerisPlugin/CloudGetAction.h>
#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/GuiServices.h>

#include <KalKernel/kalActionManager.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Driver = kv::asset::AssetDriver;
using lumerisplugintest::CloudViewer;

// The names of the tasks each search found, sorted.
struct Searches {
  // The connected lambda keeps this, so the object must stay where it is while the action can
  // still emit: it must not be copied or moved.
  explicit Searches(kv::client::CloudSearchAction* search) {
    QObject::connect(search, &kv::client::CloudSearchAction::searchDone,
                     [this](const Driver::tSearchResults& results, qzUInt32) {
                       QStringList list;
                       // Inside the loop found is the single record and hides the member of the
                       // same name, which receives the finished list after the loop.
                       for (const kv::asset::PrivateContainer& found : results) {
                         kv::asset::Container container;
                         container.fromPrivateContainer(found);
                         list << container.getName();
                       }
                       // The order of the answers is not under test. The sort is case-sensitive,
                       // which puts "Slides" before "pipe rack" in the expected lists.
                       list.sort();
                       found.push_back(list);
                     });
  }
  // Waits for the next search, delivering the driver's answers.
  bool next(Driver& driver) {
    // Only answers that arrive after this point count, so call it before anything else delivers
    // the answer awaited. An empty result also adds a list and ends the wait; a failed search adds
    // none and returns false after 5 s.
    const std::size_t before = found.size();
    QElapsedTimer clock;
    clock.start();
    while (found.size() == before && clock.elapsed() < 5000) {
      driver.onFrameUpdate();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return found.size() > before;
  }
  std::vector<QStringList> found;
};

TEST(LumerisPluginCloudActions, SearchKeepsToTheUsersTasksAndTheRetryToTheName) {
  CloudViewer v("cloud_search");
  ASSERT_TRUE(v.ok);
  auto pipe = v.task(QStringLiteral("Pipe rack"), {});
  auto same = v.task(QStringLiteral("pipe rack"), {});
  auto slides = v.task(QStringLiteral("Slides"), {});
  auto foreign = v.task(QStringLiteral("Pipe rack"), {}, "team-of-others");
  // The search reads the index, so the tasks are put there and not committed to the database.
  // foreign has the same name as pipe, and only its team sets it apart.
  v.indexTasks({pipe.get(), same.get(), slides.get(), foreign.get()});
  auto* search = v.action<kv::client::CloudSearchAction>("CloudSearchAction");
  ASSERT_NE(search, nullptr);
  Searches searches(search);
  ASSERT_TRUE(search->isSearchEmpty());
  EXPECT_EQ(search->getMaxResults(), 256u);

  struct Case {
    bool admin;
    QStringList found;
  } cases[] = {
      {false, {"Pipe rack", "Slides", "pipe rack"}},
      {true, {"Pipe rack", "Pipe rack", "Slides", "pipe rack"}},
  };
  // With no search parameters set, trigger() lists all that the view may see: three tasks for the
  // user, and the other team's "Pipe rack" as a fourth in the admin view.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.admin);
    search->setAdminView(c.admin);
    search->trigger();
    ASSERT_TRUE(searches.next(*v.driver));
    EXPECT_EQ(searches.found.back(), c.found);
  }
  // The searches below rely on the user's view; in the admin view the last one would find the
  // foreign "Pipe rack" as well.
  search->setAdminView(false);

  // Quotes and query syntax in a name are looked for as written: they
  // neither widen the search to other tasks nor break it.
  for (const char* name : {"Slides\" OR \"Pipe rack", "Slides OR name:*", "*", "Slides\\"}) {
    // Pasted unescaped into a quoted query, the first name would match two tasks, and the trailing
    // backslash of the last would swallow the closing quote. Each search must therefore succeed
    // and find nothing.
    SCOPED_TRACE(name);
    QSignalSpy failed(search, &kv::client::CloudSearchAction::searchFailed);
    search->triggerSearchFor(QString::fromLatin1(name), QString());
    ASSERT_TRUE(searches.next(*v.driver));
    EXPECT_EQ(searches.found.back(), QStringList());
    EXPECT_TRUE(failed.isEmpty());
  }
  // Six lists so far, two from the views and four from the names; the count must not move while
  // the driver is busy.
  const std::size_t searched = searches.found.size();

  // The driver busy with a download: the search waits, and still asks for
  // the name once the parameters were reset.
  search->setSearchText(QStringLiteral("Slides"));
  // The outcome of this download does not matter, and its callback ignores it: the request only
  // keeps the driver occupied until waitEndOfTask().
  Driver::tGetRequests busy{{pipe->getContainerId(), {}}};
  ASSERT_TRUE(v.driver->getContainers(
      busy, Driver::GB_ListedRevisions, [](Driver::tGetResults&, void*) {}, nullptr, false));
  // The name matches whatever its case, and the id given is left out of the result: "PIPE RACK"
  // fits both pipe and same, same is excluded, and one "Pipe rack" remains. The text "Slides" set
  // before must have no effect.
  search->triggerSearchFor(QStringLiteral("PIPE RACK"), QString::fromUtf8(same->getContainerId()));
  EXPECT_TRUE(search->getSearchText().isEmpty());
  EXPECT_EQ(searches.found.size(), searched);
  v.driver->waitEndOfTask();
  ASSERT_TRUE(searches.next(*v.driver));
  EXPECT_EQ(searches.found.back(), QStringList{"Pipe rack"});
}

TEST(LumerisPluginCloudActions, DownloadsEachIdOnceAndCountsTheFailures) {
  CloudViewer v("cloud_get");
  ASSERT_TRUE(v.ok);
  auto plan = v.task(QStringLiteral("Plan"), {});
  auto other = v.task(QStringLiteral("Other"), {});
  // Downloads read the database, so here the tasks are committed. "missing-1" and "missing-2" are
  // never stored and stand for the failures.
  for (const auto* container : {plan.get(), other.get()}) {
    kv::asset::PrivateContainer record;
    container->toPrivateContainer(record);
    const Driver::tCommitResults committed = lumerisplugintest::CommitNow(*v.driver, record);
    ASSERT_EQ(committed.size(), 1u);
    ASSERT_EQ(committed.front().mStatus.mType, Driver::RRST_Ok);
  }
  auto* get = v.action<kv::client::CloudGetAction>("CloudGetAction");
  ASSERT_NE(get, nullptr);

  // One missing id is enough to withhold getDone, even when the other ids were found. The toast
  // gives the number of failures, with "task" or "tasks" to match.
  struct Case {
    QList<QByteArray> ids;
    int downloaded; // -1: no getDone
    const char* toast;
  } cases[] = {
      {{plan->getContainerId(), plan->getContainerId()}, 1, ""},
      {{plan->getContainerId(), "missing-1", other->getContainerId()},
       -1,
       "Unable to download 1 task (see log for more explanation)"},
      {{"missing-1", plan->getContainerId(), "missing-2"},
       -1,
       "Unable to download 2 tasks (see log for more explanation)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    // Clears the message of the case before, which would otherwise still be shown when this one is
    // checked.
    v.plugin->editGuiServices()->showStatusMessage(QString(), 0);
    std::vector<std::size_t> done;
    // The lambda refers to done, which lives for one pass of the loop, so the connection has to be
    // cut before the pass ends.
    const QMetaObject::Connection connection =
        QObject::connect(get, &kv::client::CloudGetAction::getDone,
                         [&done](const std::vector<kv::asset::PrivateContainer>& results) {
                           done.push_back(results.size());
                         });
    QSignalSpy failed(get, &kv::client::CloudGetAction::getFailed);
    get->setContainerIds(c.ids);
    get->trigger();
    // trigger() takes the ids over at once, before the download ends, so each request needs
    // setContainerIds() again.
    EXPECT_TRUE(get->getContainerIds().isEmpty());
    v.driver->waitEndOfTask();
    QObject::disconnect(connection);
    // Compares both the number of signals and the records in each: the id given twice must yield
    // {1}, one signal with one record.
    EXPECT_EQ(done, c.downloaded < 0 ? std::vector<std::size_t>()
                                     : std::vector<std::size_t>{std::size_t(c.downloaded)});
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_EQ(v.toast(), QString::fromLatin1(c.toast));
  }

  // Nothing to download is an error of the caller.
  QSignalSpy failed(get, &kv::client::CloudGetAction::getFailed);
  get->trigger();
  // Checked without waiting for the driver: the error has to be emitted within trigger() itself.
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed.front().front().toString(), QStringLiteral("Internal error"));
}

TEST(LumerisPluginCloudActions, AggregationListsEachTagOnceAndAsksForRefreshes) {
  CloudViewer v("cloud_aggregation");
  ASSERT_TRUE(v.ok);
  auto first = v.task(QStringLiteral("A"), {QStringLiteral("pipe"), QStringLiteral("red")});
  auto second = v.task(QStringLiteral("B"), {QStringLiteral("pipe")});
  auto foreign = v.task(QStringLiteral("C"), {QStringLiteral("secret")}, "team-of-others");
  v.indexTasks({first.get(), second.get(), foreign.get()});

  std::int64_t now = 1000000;
  // The action reads its time, in milliseconds, from now through this function, so the test can
  // move the clock without waiting.
  kv::client::AggregationAction aggregation(nullptr, v.plugin->editServicesInterface(), v.driver,
                                            [&now] { return now; });
  EXPECT_TRUE(aggregation.needsRefresh());
  aggregation.addLocalTerm(QStringLiteral("pipe"));
  aggregation.addLocalTerm(QStringLiteral("new"));
  aggregation.addLocalTerm(QStringLiteral("new"));
  int done = 0;
  QObject::connect(&aggregation, &kv::client::AggregationAction::aggregationDone,
                   [&done] { ++done; });
  aggregation.aggregate(Driver::AT_Tags);
  v.driver->waitEndOfTask();
  ASSERT_EQ(done, 1);
  // The terms hold only what the index returned: "secret" belongs to another team's task, and the
  // local "new" is missing. The completer list below adds the local terms, without repeating
  // "pipe" or the second "new".
  EXPECT_EQ(aggregation.getTerms(Driver::AT_Tags), (std::list<std::string>{"pipe", "red"}));
  EXPECT_TRUE(aggregation.getTerms(Driver::AT_Creator).empty());
  EXPECT_EQ(aggregation.getTagCompleterList(), (QStringList{"pipe", "red", "new"}));

  EXPECT_FALSE(aggregation.needsRefresh());
  // The limit itself still counts as fresh: aggregated at 1000000, the terms are good at 1900000
  // and due for a refresh at 1900001.
  now += 900 * 1000;
  EXPECT_FALSE(aggregation.needsRefresh()) << "900 s exactly";
  now += 1;
  EXPECT_TRUE(aggregation.needsRefresh());
}

} // namespace
