// The search results list in the started plug-in: rows of the table
// solver's answers, their height, the selection rules, the row menu and
// the keep and add buttons over the session's tasks.
#include "SearchHost.h"

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/Session.h>

#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/Filter.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/VisibilityModel.h>

#include <QApplication>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace {

using searchtest::SearchHost;

// Plays the user of a started plug-in's results list: it sends mouse and key events straight to
// the list and its rows, then reads back row selection, heights, buttons, menus and the filters
// added to the active group. The table solver supplies the rows, so a test first searches and
// waits for the answer, then acts. Row numbers are indexes into the list's current items, which a
// new search replaces. The fixture at the end adds a task with a layer and a colour bucket for the
// actions that write filters.
std::set<int> selected(const SearchHost& h) {
  std::set<int> rows;
  for (std::size_t index = 0; index < h.list->getItems().size(); ++index)
    if (h.list->getItems()[index]->isSelected()) rows.insert(int(index));
  return rows;
}

// Sends a release without a press, which is the event the rows act on. The assertion leaves just
// this helper: with a missing row the test is marked as failed, but the caller carries on.
void click(const SearchHost& h, int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  ASSERT_LT(std::size_t(row), h.list->getItems().size()) << "no row " << row;
  QMouseEvent event(QEvent::MouseButtonRelease, QPointF(5, 5), button, Qt::NoButton, modifiers);
  QCoreApplication::sendEvent(h.list->getItems()[std::size_t(row)], &event);
}

/// A tool tip as the user reads it.
QString plain(const QString& toolTip) { return QTextDocumentFragment::fromHtml(toolTip).toPlainText(); }

// Clears first because a Ctrl click toggles: a row that was already selected would be taken out.
// The set is ordered, so the highest row is the one clicked last.
void select(const SearchHost& h, const std::set<int>& rows) {
  h.list->clearItemSelection();
  for (int row : rows) click(h, row, Qt::LeftButton, Qt::ControlModifier);
}

TEST(SearchResultsList, HeightFollowsTheRows) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  // The height limit is about two thirds of the 3D view, cut to whole pixels: a view 900 high
  // gives 599.
  const int cap = int(0.666f * float(h.v.plugin->getGraphicsView()->height()));
  ASSERT_GT(cap, 212) << "the 3D view is tall enough for five rows";
  // The heights follow 36 per row with room for at least three rows, plus 32. One or three parts
  // give 108 + 32 = 140, five give 180 + 32 = 212, and fifty would pass the limit, so the cap
  // applies. The last case also leaves the full page that the checks after the loop need.
  const struct {
    bool afterHistory;
    int found;
    int height;
  } cases[] = {{false, 3, 108 + 32}, {false, 5, 180 + 32}, {false, 1, 108 + 32},
               {true, 3, 108 + 32}, {true, 5, 180 + 32}, {true, 50, cap}};
  QWidget* bar = h.listChild<QWidget>("actionFrame");
  for (const auto& c : cases) {
    // Searches limited to the visible parts have the action bar, whether
    // the list showed the history first or not.
    if (c.afterHistory) {
      // The controller was given a pointer to this list, so assigning to it changes the history on
      // offer. Typing "b" then matches "bolt" and brings up the history rows.
      h.sessionHistory = QStringList{"bolt"};
      h.edit->setText(QStringLiteral("b"));
      ASSERT_TRUE(h.list->isShowingHistory());
    }
    ASSERT_TRUE(h.search(QStringLiteral("bolt"), c.found));
    EXPECT_FALSE(bar->isHidden()) << c.found;
    EXPECT_EQ(h.list->height(), c.height) << c.found;
  }
  // The last row of a full page is inert.
  const kv::client::SearchResultsItem* more = h.list->getItems().back();
  EXPECT_EQ(more->getLabel(), QStringLiteral("..."));
  EXPECT_TRUE(more->getHighlightsHtml().isEmpty());
  // The 50 found parts take rows 0 to 49, so row 50 is the extra "..." row.
  click(h, 50, Qt::LeftButton);
  EXPECT_FALSE(more->isSelected());
}

TEST(SearchResultsList, SearchInAllIsOfferedAfterEverySearchLimitedToTheVisibleParts) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  ASSERT_TRUE(h.sessionHistory.isEmpty()) << "no history list comes first";
  auto* all = h.listChild<QPushButton>("allSearchButton");
  ASSERT_NE(all, nullptr);
  ASSERT_TRUE(h.search(QStringLiteral("bolt"), 3));
  EXPECT_TRUE(all->isVisible());

  // Searching everything takes the offer away; the next limited search,
  // with no history list in between, brings it back.
  all->click();
  // The click has already sent a search of its own, so it is answered here without calling
  // search(), which would start another one.
  ASSERT_TRUE(h.answerSearches());
  EXPECT_FALSE(h.table->requests.back().visibleOnly);
  EXPECT_FALSE(all->isVisible());
  ASSERT_TRUE(h.search(QStringLiteral("nut"), 2));
  // The request is checked as well as the button: the wider search counts for one search, and the
  // next one is limited to the visible parts again.
  EXPECT_TRUE(h.table->requests.back().visibleOnly);
  EXPECT_TRUE(all->isVisible());
}

TEST(SearchResultsList, ClicksSelectRows) {
  // Each case sets a selection, clicks one row and names the selection expected after it. A plain
  // left click on row 2 of {0, 2} leaves {2}, while the same click on a row selected alone empties
  // the selection. A right click keeps a selection that includes its row, so a row menu can act on
  // several rows.
  const struct {
    const char* what;
    std::set<int> before;
    int row;
    Qt::MouseButton button;
    bool control;
    std::set<int> after;
  } cases[] = {
      {"the only selected row", {1}, 1, Qt::LeftButton, false, {}},
      {"one of two", {0, 2}, 2, Qt::LeftButton, false, {2}},
      {"an unselected row", {0, 2}, 1, Qt::LeftButton, false, {1}},
      {"nothing selected", {}, 1, Qt::LeftButton, false, {1}},
      {"right on unselected", {0, 2}, 1, Qt::RightButton, false, {1}},
      {"right on selected", {0, 2}, 2, Qt::RightButton, false, {0, 2}},
      {"ctrl adds", {0}, 2, Qt::LeftButton, true, {0, 2}},
      {"ctrl takes out", {0, 2}, 0, Qt::LeftButton, true, {2}},
      {"middle deselects", {0, 2}, 2, Qt::MiddleButton, false, {0}},
  };
  SearchHost h;
  ASSERT_TRUE(h.ok);
  ASSERT_TRUE(h.search(QStringLiteral("bolt"), 3));
  for (const auto& c : cases) {
    select(h, c.before);
    // The starting selection is itself made with Ctrl clicks, so it is checked first. A wrong
    // start then ends the test instead of being blamed on the click under test.
    ASSERT_EQ(selected(h), c.before) << c.what;
    click(h, c.row, c.button, c.control ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(selected(h), c.after) << c.what;
  }

  // Ctrl+A selects every row, a second time none.
  select(h, {1});
  // Row 1 alone is selected here, so the first Ctrl+A completes the selection to {0, 1, 2}. The
  // second one finds every row selected and clears them.
  QKeyEvent all(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
  QCoreApplication::sendEvent(h.list, &all);
  EXPECT_EQ(selected(h), (std::set<int>{0, 1, 2}));
  QCoreApplication::sendEvent(h.list, &all);
  EXPECT_EQ(selected(h), std::set<int>{});

  // A new search keeps the row selected last.
  click(h, 1, Qt::LeftButton);
  // Calls the handler for the end of a configuration update directly, which makes the field search
  // again. The rows are emptied until the answer comes, so the selection has to be restored on new
  // items.
  h.field->onConfcontextUpdateDone();
  ASSERT_TRUE(h.answerSearches());
  EXPECT_EQ(selected(h), std::set<int>{1});
}

TEST(SearchResultsList, KeysMoveTheSelection) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  ASSERT_TRUE(h.search(QStringLiteral("bolt"), 3));
  // The key release goes directly to the list, so the test does not depend on which widget has the
  // keyboard focus.
  const auto key = [&](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyRelease, code, modifiers);
    QCoreApplication::sendEvent(h.list, &event);
  };
  // The steps build on one another, so their order matters. From {1}, Ctrl+Down moves to row 2 and
  // gives {1, 2}; a plain Down there has no next row and leaves both selected. Up then moves to
  // row 1 and selects it alone.
  const struct {
    const char* what;
    int key;
    bool control;
    int current;
    std::set<int> selection;
  } steps[] = {
      {"down from no row", Qt::Key_Down, false, 0, {0}},
      {"down", Qt::Key_Down, false, 1, {1}},
      {"ctrl down adds", Qt::Key_Down, true, 2, {1, 2}},
      {"down on the last row", Qt::Key_Down, false, 2, {1, 2}},
      {"up", Qt::Key_Up, false, 1, {1}},
      {"ctrl up adds", Qt::Key_Up, true, 0, {0, 1}},
      {"up on the first row", Qt::Key_Up, false, 0, {0, 1}},
  };
  for (const auto& step : steps) {
    key(step.key, step.control ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_EQ(h.list->getCurrentIndex(), step.current) << step.what;
    EXPECT_EQ(selected(h), step.selection) << step.what;
  }
  // Escape hides the list; history rows then clear the results.
  key(Qt::Key_Escape);
  EXPECT_FALSE(h.list->isVisible());
  h.sessionHistory = QStringList{"bolt"};
  h.edit->setText(QStringLiteral("b"));
  // Showing history rows must also empty the controller's results, or it would still hold parts
  // that the list no longer shows.
  EXPECT_TRUE(h.controller->getSearchResults().empty());
  EXPECT_EQ(h.rowLabels(), std::vector<QString>{QStringLiteral("bolt")});
}

TEST(SearchResultsList, LocatingShowsTheFieldsWaitAndAnEmptiedSelectionDeselects) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  ASSERT_TRUE(h.search(QStringLiteral("bolt"), 3));
  auto* wait = h.child<QWidget>("waitWidget");
  click(h, 1, Qt::LeftButton);
  EXPECT_FALSE(wait->isHidden()) << "the parts are being located";
  // Locating ends in the event loop, so the wait display has to be seen first and its end awaited.
  // The row must stay selected afterwards.
  ASSERT_TRUE(SearchHost::until([&] { return wait->isHidden(); }));
  EXPECT_EQ(selected(h), std::set<int>{1});

  // Another part of the plug-in empties the 3D selection.
  ASSERT_TRUE(h.v.plugin->editSelection()->getPartInstanceIds().isAllEmpty());
  // Just the address is used, as the tag of a requester other than the controller.
  int other = 0;
  h.controller->onSelectionChanged(&other);
  EXPECT_EQ(selected(h), std::set<int>{});
}

class SearchResultsActions : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(h.ok);
    // Each row's literal names its part.
    ASSERT_TRUE(h.v.plugin->editScriptCustomizer()->initializeScriptCustomizer(R"(
        function version_getVersion() { return 7; }
        function idcard_compute(branches) { return 0; }
        function attribute_getInfo() { return {}; }
        function search_computeResultLabel(doc) { return [doc.id, "id=" + doc.id.replace(" ", "")]; })"));
    task = h.v.addTask();
    ASSERT_NE(task, nullptr);
    layer = new kv::client::LayerModel();
    ASSERT_TRUE(task->addContent(layer, nullptr, true));
    bucket = new kv::client::ColorBucketModel();
    ASSERT_TRUE(task->addContent(bucket, nullptr, true));
    layer->createImplementation(h.v.plugin->editServicesInterface(), false);
    bucket->createImplementation(h.v.plugin->editServicesInterface(), false);
    // Activating a task begins a configuration update, which makes the field search again when it
    // ends. The tests' searches wait for that through answerSearches().
    context()->setActiveTask(task->getContainerId());
    QCoreApplication::processEvents();
  }
  kv::client::Context* context() const { return h.v.plugin->editContext(); }
  /// The filters of `group`'s root set, in order.
  static std::vector<const kv::client::Filter*> filters(const kv::client::ObjectGroupModel* group) {
    // Copies the filter pointers, not the filters, so the result is a snapshot of the order at the
    // time of the call. Callers fetch it again after each action.
    const std::list<kv::client::Filter*>& list = group->getFilterSolver()->getRootFilter()->getFilters();
    return {list.begin(), list.end()};
  }
  QPushButton* button(const char* name) const { return h.listChild<QPushButton>(name); }

  SearchHost h;
  kv::asset::Container* task = nullptr;
  kv::client::LayerModel* layer = nullptr;
  kv::client::ColorBucketModel* bucket = nullptr;
};

TEST_F(SearchResultsActions, KeepInALayerAddElsewhereNothingWithoutAGroup) {
  context()->setActiveObjectGroup(layer->getContentId());
  ASSERT_TRUE(h.search(QStringLiteral("bolt"), 2));
  QWidget* actions = h.listChild<QWidget>("actionLayer");
  EXPECT_FALSE(actions->isHidden());
  EXPECT_FALSE(button("keepActionButton")->isHidden());
  EXPECT_TRUE(button("discardActionButton")->isHidden());
  EXPECT_EQ(plain(button("keepActionButton")->toolTip()), QStringLiteral("Keep \"bolt\" search results"));
  const std::size_t before = filters(layer).size();
  button("keepActionButton")->click();
  ASSERT_EQ(filters(layer).size(), before + 1);
  // Keeping is written as an inverted exclusion: what does not match the search is excluded, so
  // the found parts remain in the layer.
  EXPECT_EQ(filters(layer).back()->getFilterOperator(), kv::client::Filter::Exclusion);
  EXPECT_TRUE(filters(layer).back()->isInverted());

  context()->setActiveObjectGroup(bucket->getContentId());
  QCoreApplication::processEvents();
  EXPECT_EQ(plain(button("keepActionButton")->toolTip()), QStringLiteral("Add \"bolt\" search results"));
  const std::size_t bucketBefore = filters(bucket).size();
  button("keepActionButton")->click();
  ASSERT_EQ(filters(bucket).size(), bucketBefore + 1);
  // In a colour bucket the same button adds instead: a plain union brings the found parts into the
  // group.
  EXPECT_EQ(filters(bucket).back()->getFilterOperator(), kv::client::Filter::Union);
  EXPECT_FALSE(filters(bucket).back()->isInverted());

  // An empty id means that no group is active, so there is nothing the buttons could write to and
  // their frame must be hidden.
  context()->setActiveObjectGroup(QByteArray());
  QCoreApplication::processEvents();
  EXPECT_TRUE(actions->isHidden());

  // The query in the tool tips is text, whatever it holds.
  for (const char* query : {"<b>bolt</b>", "a &lt;h&gt; <img src=x>"}) {
    // Both groups are tried because each has its own tool tip wording. plain() reads the tip as
    // HTML, so a query inserted without escaping would come back changed: "<b>bolt</b>" would read
    // as "bolt".
    for (kv::client::ObjectGroupModel* group : {static_cast<kv::client::ObjectGroupModel*>(layer),
                                                static_cast<kv::client::ObjectGroupModel*>(bucket)}) {
      context()->setActiveObjectGroup(group->getContentId());
      ASSERT_TRUE(h.search(QString::fromUtf8(query), 2));
      const QString expected = QStringLiteral("%1 \"%2\" search results")
                                   .arg(group == layer ? "Keep" : "Add", QString::fromUtf8(query));
      EXPECT_EQ(plain(button("keepActionButton")->toolTip()), expected) << query;
    }
  }
}

TEST_F(SearchResultsActions, RowMenuJoinsTheSelectedLiterals) {
  context()->setActiveObjectGroup(layer->getContentId());
  ASSERT_TRUE(h.search(QStringLiteral("part"), 3));
  select(h, {0, 2});
  QStringList entries;
  // The menu runs its own event loop while the context menu event is being delivered, so
  // sendEvent() returns after the menu has closed. The timer must be set beforehand to read the
  // entries and press Return on the first one from inside that loop.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Without an open menu the entries stay empty, and the comparison after the event reports it.
    if (!menu) return;
    for (const QAction* action : menu->actions()) entries.append(action->text());
    menu->setActiveAction(menu->actions().front());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &enter);
  });
  const std::size_t before = filters(layer).size();
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
  // Row 2 belongs to the selection {0, 2}, so the menu acts on both rows.
  QCoreApplication::sendEvent(h.list->getItems()[2], &event);
  EXPECT_EQ(entries, (QStringList{"Keep selected parts", "Discard selected parts"}));
  ASSERT_EQ(filters(layer).size(), before + 1);
  EXPECT_TRUE(filters(layer).back()->isInverted());
  // Rows 0 and 2 carry the literals "id=part1" and "id=part3", which are joined with "or" into a
  // single filter.
  EXPECT_EQ(filters(layer).back()->getFilterDescriptor().getFilterData().toString(), QStringLiteral("id=part1 or id=part3"));

  // One selected row titles the menu with its text.
  select(h, {1});
  entries.clear();
  // This time the menu is closed without choosing an action, as its wording is all that is wanted.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    for (const QAction* action : menu->actions()) entries.append(action->text());
    menu->close();
  });
  QCoreApplication::sendEvent(h.list->getItems()[1], &event);
  // value(0) gives an empty string when no menu was seen, so that case fails the comparison
  // instead of reading past the end.
  EXPECT_EQ(entries.value(0), QStringLiteral("Keep part 2"));
}

TEST_F(SearchResultsActions, ALayerFilterChangeOffersARefresh) {
  auto* visibility = new kv::client::VisibilityModel();
  ASSERT_TRUE(task->addContent(visibility, nullptr, true));
  // The list watches the layers that the visibility names, so the layer has to be in it before the
  // list is told about the visibility in the next step.
  visibility->push_back(layer->getContentId());
  h.list->onVisibilityChanged(visibility->getContentId());
  ASSERT_TRUE(h.search(QStringLiteral("bolt"), 2));
  QPushButton* refresh = button("updateSearchButton");
  EXPECT_TRUE(refresh->isHidden());
  // Raises the solver's change signal without editing a filter. The cast is needed because the
  // layer hands out its solver as const.
  emit const_cast<kv::client::FilterSolver*>(layer->getFilterSolver())->solverChanged();
  EXPECT_FALSE(refresh->isHidden());
  ASSERT_TRUE(h.search(QStringLiteral("bolt"), 2));
  EXPECT_TRUE(refresh->isHidden()) << "new results";

  // Another visibility: the old layers are no longer watched.
  h.list->onVisibilityChanged(QByteArrayLiteral("another"));
  emit const_cast<kv::client::FilterSolver*>(layer->getFilterSolver())->solverChanged();
  // The search above has hidden the button again, so it would reappear here if the list were still
  // connected to the old layer's solver.
  EXPECT_TRUE(refresh->isHidden());
}

} // namespace
