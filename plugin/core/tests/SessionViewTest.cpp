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
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionWidget.h>

#include <DeclarativeItem/qzDeclarativeItem.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/Container.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/Session.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSValue>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using lumerisplugintest::CloudViewer;

QVariant Plain(const QVariant& value) {
  return value.userType() == qMetaTypeId<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
}

// The started plug-in with its session view, its page and the user's teams
// "Deck" (t2) and "Hull" (t1).
struct SessionViewer : CloudViewer {
  explicit SessionViewer(const std::string& db) : CloudViewer(db) {
    if (!ok) return;
    view = plugin->editKevraneWidget()->getDeclarativeManager()->getSessionWidget();
    page = view->getRootObject();
    ok = page != nullptr;
    qz::qzVariant::qzVariantMapImpl teams;
    teams["Hull"] = qz::qzVariant(std::string("t1"));
    teams["Deck"] = qz::qzVariant(std::string("t2"));
    plugin->decodeTeamsInfo(teams);
    search = action<kv::client::CloudSearchAction>("CloudSearchAction");
    aggregation = action<kv::client::AggregationAction>("AggregationAction");
    get = action<kv::client::CloudGetAction>("CloudGetAction");
  }
  QVariant call(const char* function, const QVariant& a = {}, const QVariant& b = {}) const {
    QVariant result;
    QMetaObject::invokeMethod(page, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                              Q_ARG(QVariant, b));
    return Plain(result);
  }
  QVariant read(const char* name) const { return Plain(page->property(name)); }
  // Lets the driver answer until the condition holds or 5 s passed.
  template <class tCondition> bool until(tCondition condition) const {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000) {
      driver->onFrameUpdate();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return condition();
  }
  QString projectSuffix() const {
    const of::ofBuildProperties* build = plugin->editCommonServices()->getBuildProperties();
    return build ? " in " + QString::fromStdString(build->getProjectComment()).toHtmlEscaped() : QString();
  }
  kv::asset::Session* tasks() const { return plugin->editSession()->editAssetSession(); }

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
  QSignalSpy aggregated(v.aggregation, &kv::client::AggregationAction::aggregationDone);
  v.aggregation->aggregate(255);
  ASSERT_TRUE(v.until([&] { return !aggregated.isEmpty(); }));

  // Before any answer: not filtered, a total of -1.
  EXPECT_FALSE(v.read("isFiltered").toBool());
  EXPECT_EQ(v.read("filterSummary").toString(), "<b>0 matches</b> out of -1 total tasks" + v.projectSuffix());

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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.search->setSearchText(c.text);
    v.search->setAllFilterValues(c.types, c.authors, c.tags, c.teams);
    v.view->updateFilterSelector();
    EXPECT_EQ(v.read("filterDetails").toString(), c.details);
    EXPECT_EQ(v.read("isFiltered").toBool(), QString(c.details).size() > 0);
  }

  // The facet model: four facets in order, each item (label, checked, value).
  v.search->setAllFilterValues({}, {}, {"b"}, {});
  v.search->setSearchText({});
  v.view->updateFilterSelector();
  auto* selector = v.page->property("filterSelector").value<QObject*>();
  ASSERT_NE(selector, nullptr);
  const QVariantList model = Plain(selector->property("filterModel")).toList();
  ASSERT_EQ(model.size(), 4);
  QStringList headers;
  for (const QVariant& facet : model) headers << facet.toMap().value("headerName").toString();
  EXPECT_EQ(headers, (QStringList{"Task type", "Teams", "Tags", "Author"}));
  EXPECT_EQ(model[1].toMap().value("items").toList().value(0).toList(), (QVariantList{"Deck", false, "t2"}));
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
  const auto emitFrom = [&](const char* signal, const QString& category, const QString& value = {}) {
    if (value.isNull())
      QMetaObject::invokeMethod(selector, signal, Q_ARG(QString, category));
    else
      QMetaObject::invokeMethod(selector, signal, Q_ARG(QString, category), Q_ARG(QString, value));
  };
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.search->setFilterValues(c.kind, c.before);
    emitFrom(c.signal, c.category, c.value);
    EXPECT_EQ(v.search->getFilterValues(c.kind), c.after);
  }
  // Invert keeps the items that were not checked when the facets were built.
  v.search->setFilterValues(1, {"t1"});
  v.view->updateFilterSelector();
  emitFrom("inverItem", "Teams");
  EXPECT_EQ(v.search->getFilterValues(1), QStringList{"t2"});
  // Filter changes do not touch the spinner.
  EXPECT_FALSE(v.read("cloudWaiter").toBool());
}

} // namespace
