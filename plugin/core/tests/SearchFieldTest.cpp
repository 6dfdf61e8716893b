// The search field in the started plug-in: searches answered by the table
// solver, the histories, keys and the hover help.
#include "QzLogCapture.h"
#include "SearchHost.h"

#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/SessionWidget.h>

#include <3DAvaviSearch/SearchLineEdit.h>
#include <KalKernel/kalActionManager.h>

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using searchtest::SearchHost;

// Sends a release without a press, which is enough because the field reacts to releases. sendEvent
// delivers at once, so the effect can be checked right after the call.
void release(QObject* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(target, &event);
}

// The field is disabled while a search runs, so finding it enabled shows that none was started.
// The text is also kept out of the history.
TEST(SearchField, ReturnInAnEmptyFieldDoesNothing) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  h.field->setSearchText(QString());
  h.field->search();
  EXPECT_TRUE(h.table->requests.empty());
  EXPECT_TRUE(h.sessionHistory.isEmpty());
  EXPECT_TRUE(h.edit->isEnabled());
}

// The search asks for at most 50 results, so 50 found means there may be more, and the label says
// "49+". The list then has 51 rows, one more than the results. With 49 found the label gives the
// exact number and there is no extra row.
TEST(SearchField, CountTextAndRowsFollowTheAnswer) {
  const struct {
    int found;
    const char* count; // null: hidden
    std::size_t rows;
  } cases[] = {
      {50, "49+ results", 51}, {1, "1 result", 1}, {3, "3 results", 3}, {0, nullptr, 0}, {49, "49 results", 49},
  };
  SearchHost h;
  ASSERT_TRUE(h.ok);
  auto* count = h.child<QLabel>("resultCptLabel");
  // One host serves all the cases, with the largest answer first, so rows or a label left over
  // from an earlier answer would show up as a failure.
  for (const auto& c : cases) {
    ASSERT_TRUE(h.search(QStringLiteral("bolt"), c.found)) << c.found;
    EXPECT_EQ(!count->isHidden(), c.count != nullptr) << c.found;
    if (c.count) {
      EXPECT_EQ(count->text(), QString::fromLatin1(c.count));
    }
    EXPECT_TRUE(h.list->isVisible()) << "also empty: " << c.found;
    // The frame takes the place of rows when nothing was found. The list itself stays open, so the
    // user sees that the search was answered.
    EXPECT_EQ(h.listChild<QWidget>("noResultFrame")->isHidden(), c.found != 0);
    ASSERT_EQ(h.list->getItems().size(), c.rows);
    // The controller holds the results alone: 50 in the first case, against 51 rows in the list.
    EXPECT_EQ(h.controller->getSearchResults().size(), std::size_t(c.found));
  }
  const searchtest::SearchRequest& request = h.table->requests.back();
  EXPECT_EQ(request.query, "bolt");
  EXPECT_TRUE(request.visibleOnly);
  EXPECT_EQ(request.maxResults, 50);
  // Five searches for the same word leave one entry in the history, not five.
  EXPECT_EQ(h.sessionHistory, QStringList{"bolt"});
}

// Qt hands the link to the handler registered for its scheme. The query arrives decoded, %3E as
// the greater-than sign, and also appears in the field. The request is there as soon as openUrl
// returns, without a turn of the event loop.
TEST(SearchField, ALinkRunsItsQuery) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  QDesktopServices::openUrl(QUrl(QStringLiteral("lumeris://localhost/search?cql=mass%3E10")));
  ASSERT_EQ(h.table->requests.size(), 1u);
  EXPECT_EQ(h.table->requests.back().query, "mass>10");
  EXPECT_EQ(h.edit->text(), QStringLiteral("mass>10"));
}

// Texts from the server or the user may contain markup. The tool tip would render it as rich text,
// so the expected strings are built with Qt::convertFromPlainText, which escapes it.
TEST(SearchField, ErrorsShowAsPlainText) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  auto* warning = h.child<QLabel>("warningLabel");
  // A successful search comes first, so that there are results for the failing one to clear.
  ASSERT_TRUE(h.search(QStringLiteral("nut"), 2));

  // A failing server: logged, the controller's results cleared.
  {
    qztest::LogCapture log;
    h.table->error = QStringLiteral("<b>down</b>");
    ASSERT_TRUE(h.search(QStringLiteral("bolt"), 2));
    EXPECT_EQ(log.count("Search error <b>down</b>"), 1);
  }
  EXPECT_FALSE(warning->isHidden());
  // The user sees a general sentence, while the server's own words go only to the log.
  EXPECT_EQ(warning->toolTip(), Qt::convertFromPlainText(QStringLiteral("Server return an error")));
  EXPECT_FALSE(h.list->isVisible());
  EXPECT_TRUE(h.controller->getSearchResults().empty());

  // Errors of the query language, one per line, after the query as text.
  h.table->error.clear();
  // Two errors become two lines: the query in quotes, the first error, a line break, then the
  // second. The answer itself succeeds here, yet no results may be kept.
  h.table->searchErrors = {"unexpected <token>", "at 3"};
  ASSERT_TRUE(h.search(QStringLiteral("a<b>"), 2));
  EXPECT_EQ(warning->toolTip(), Qt::convertFromPlainText(QStringLiteral("Search error 'a<b>' unexpected <token>\nat 3")));
  EXPECT_FALSE(warning->toolTip().contains(QStringLiteral("<b>")));
  EXPECT_FALSE(h.list->isVisible());
  EXPECT_TRUE(h.controller->getSearchResults().empty());

  // The next text change takes the warning away.
  h.edit->setText(QStringLiteral("a"));
  // A change of text is enough; no new search is needed.
  EXPECT_TRUE(warning->isHidden());
}

TEST(SearchField, ACancelledSearchShowsNothing) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  qztest::LogCapture log;
  h.field->setSearchText(QStringLiteral("bolt"));
  h.field->search();
  // The answer comes through the event loop, so the search is still open when search() returns and
  // there is something to cancel.
  ASSERT_TRUE(h.table->pending());
  h.field->on_cancelButton_clicked();
  // Gives the cancelled search a few turns to deliver something late; nothing of it may reach the
  // list, the label or the warning.
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(h.table->cancelled, 1);
  EXPECT_TRUE(h.edit->isEnabled());
  EXPECT_TRUE(h.edit->text().isEmpty());
  EXPECT_FALSE(h.list->isVisible());
  EXPECT_TRUE(h.child<QLabel>("warningLabel")->isHidden());
  EXPECT_TRUE(h.child<QLabel>("resultCptLabel")->isHidden());
  // A cancel is not a failure and must not be logged as one.
  for (const qztest::CapturedLine& line : log.lines()) EXPECT_EQ(line.message.find("Search error"), std::string::npos);

  // The search button starts again: the answer awaited is the new one.
  h.field->setSearchText(QStringLiteral("nut"));
  h.field->search();
  // The button is clicked while the first search still runs, which replaces that search. When the
  // first one ends it must not enable the field again, because the second is still pending.
  h.field->on_searchButton_clicked();
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_FALSE(h.edit->isEnabled()) << "still searching";
  EXPECT_TRUE(h.table->pending());
  ASSERT_TRUE(h.search(QStringLiteral("nut"), 2));
  EXPECT_EQ(h.child<QLabel>("resultCptLabel")->text(), QStringLiteral("2 results"));
}

TEST(SearchField, CtrlFInTheMainWindowFocusesTheField) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  h.main->show();
  h.main->activateWindow();
  // A widget has the focus only in an active window, so without this wait the last check could
  // fail for a reason other than the shortcut.
  ASSERT_TRUE(QTest::qWaitForWindowActive(h.main));
  // Moves the focus away from the field first; otherwise the test could pass without the shortcut
  // doing anything.
  h.main->setFocus(Qt::OtherFocusReason);
  ASSERT_FALSE(h.edit->hasFocus());
  QTest::keyClick(h.main, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(h.edit->hasFocus());
}

// The field waits for an answer from its solver, and a solver that is taken away gives none. The
// field must therefore leave the searching state by itself, or it would stay disabled.
TEST(SearchField, ReleasingTheSolverEndsTheSearchItRan) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  // The build's start-up updates, which search again, are over first.
  ASSERT_TRUE(h.search(QStringLiteral("nut"), 1));
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  // The rest of the test depends on an idle start: a search still running here would be mistaken
  // for the one begun below.
  ASSERT_TRUE(h.edit->isEnabled() && !h.table->pending());
  h.field->setSearchText(QStringLiteral("bolt"));
  h.field->search();
  ASSERT_TRUE(h.table->pending());
  ASSERT_FALSE(h.edit->isEnabled());

  // The build goes while its search runs: no answer will come.
  h.field->releaseUseCaseSolver();
  // The table belonged to the solver just released, so the pointer is dropped. MakeTableSolver
  // fills it again with the table of the next solver.
  h.table = nullptr;
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  // The idle state has four signs: the field is enabled, the wait display is gone, the search
  // button is back and the cancel button is hidden.
  EXPECT_TRUE(h.edit->isEnabled());
  EXPECT_TRUE(h.child<QWidget>("waitWidget")->isHidden());
  EXPECT_FALSE(h.child<QPushButton>("searchButton")->isHidden());
  EXPECT_TRUE(h.child<QPushButton>("cancelButton")->isHidden());

  // The next build's solver answers the next search.
  h.field->setUseCaseSolver(plugintest::MakeTableSolver(h.table));
  ASSERT_TRUE(h.search(QStringLiteral("nut"), 2));
  EXPECT_EQ(h.child<QLabel>("resultCptLabel")->text(), QStringLiteral("2 results"));

  // A solver replaced while a search runs ends it the same way.
  h.field->setSearchText(QStringLiteral("bolt"));
  h.field->search();
  ASSERT_TRUE(h.table->pending());
  // No release comes before this call. Setting the new solver has to end the old one's search too,
  // and h.table already points to the new table afterwards.
  h.field->setUseCaseSolver(plugintest::MakeTableSolver(h.table));
  for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  EXPECT_TRUE(h.edit->isEnabled());
  EXPECT_TRUE(h.child<QWidget>("waitWidget")->isHidden());
}

// Whether the catalogue is visible decides where a search goes. While it is open the text goes to
// the cloud search and the task history; the part solver and its history stay untouched.
TEST(SearchField, TaskSearchesGoToTheCatalogueAndItsHistory) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  kv::client::SessionWidget* catalogue = h.main->getDeclarativeManager()->getSessionWidget();
  auto* cloud = qobject_cast<kv::client::CloudSearchAction*>(
      h.v.plugin->getApplication().getActionManager()->getActionByName("CloudSearchAction"));
  ASSERT_TRUE(catalogue && cloud);
  auto* edit = qobject_cast<kal::SearchLineEdit*>(h.edit);
  kal::kalSearchCompleter* completer = edit->completer();
  ASSERT_NE(completer, nullptr);

  // Has to come before the search, since the field chooses its target from the catalogue's
  // visibility.
  catalogue->setVisible(true, true);
  ASSERT_TRUE(catalogue->isVisible());
  h.field->setSearchText(QStringLiteral("review"));
  h.field->search();
  EXPECT_EQ(h.taskHistory, QStringList{"review"});
  EXPECT_TRUE(h.sessionHistory.isEmpty());
  EXPECT_TRUE(h.table->requests.empty()) << "no part search";
  EXPECT_EQ(cloud->getSearchText(), QStringLiteral("review"));

  // The completer serves part searches only, and comes back after.
  h.field->onActiveTaskChanged(QByteArray());
  // The slot is called by hand with an empty id to make the field look at the catalogue again. The
  // catalogue is still open, so the completer is taken off the edit.
  EXPECT_EQ(edit->completer(), nullptr);
  catalogue->setVisible(false, false);
  h.field->onCloudManagerDisplayed();
  // Compares pointers: the same completer returns, so it must survive the time it is detached.
  EXPECT_EQ(edit->completer(), completer);

  // A failing task search shows its reason as text.
  emit cloud->searchFailed(QStringLiteral("<i>offline</i>"));
  EXPECT_EQ(h.child<QLabel>("warningLabel")->toolTip(), Qt::convertFromPlainText(QStringLiteral("<i>offline</i>")));
}

// Entries match by prefix and case, in history order, and at most 15 are shown. "Abc" is there to
// test the case and "xab" to test that the text must stand at the start.
TEST(SearchField, HistoryShowsTheEntriesStartingWithTheText) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  for (int index = 0; index < 20; ++index) h.sessionHistory.append(QStringLiteral("ab%1").arg(index));
  h.sessionHistory.insert(3, QStringLiteral("Abc"));
  // The history now begins ab0, ab1, ab2, Abc, ab3, xab, ab4. The empty text therefore shows these
  // and goes on to ab12, 15 rows in all, while "ab" shows ab0 to ab14.
  h.sessionHistory.insert(5, QStringLiteral("xab"));
  const auto first = [&](int count, const QStringList& from) { return from.mid(0, count); };
  QStringList ab;
  for (const QString& entry : h.sessionHistory)
    if (entry.startsWith(QStringLiteral("ab"))) ab.append(entry);

  const struct {
    const char* text;
    QStringList rows;
  } cases[] = {
      {"ab", first(15, ab)},
      {"ab1", QStringList{"ab1", "ab10", "ab11", "ab12", "ab13", "ab14", "ab15", "ab16", "ab17", "ab18", "ab19"}},
      {"Ab", QStringList{"Abc"}},
      {"", first(15, h.sessionHistory)},
      {"zz", QStringList()},
  };
  for (const auto& c : cases) {
    // QLineEdit reports a text only when it changes, so the dash makes sure that the next line is
    // a change. It also matches no entry, which clears the rows of the case before.
    h.edit->setText(QStringLiteral("-"));
    h.edit->setText(QString::fromLatin1(c.text));
    std::vector<QString> rows(c.rows.begin(), c.rows.end());
    EXPECT_EQ(h.rowLabels(), rows) << c.text;
    EXPECT_EQ(h.list->isVisible(), !c.rows.isEmpty()) << c.text;
    if (!c.rows.isEmpty()) {
      EXPECT_TRUE(h.list->isShowingHistory());
    }
  }
  // Clicking an entry searches it.
  h.edit->setText(QStringLiteral("ab1"));
  h.table->found = 1;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // With "ab1" typed the rows are ab1, ab10, ab11 and so on, so index 1 is ab10.
  QCoreApplication::sendEvent(h.list->getItems()[1], &press);
  ASSERT_EQ(h.table->requests.size(), 1u);
  EXPECT_EQ(h.table->requests.back().query, "ab10");
  EXPECT_EQ(h.edit->text(), QStringLiteral("ab10"));
  // An entry searched again moves to the front of the history.
  EXPECT_EQ(h.sessionHistory.front(), QStringLiteral("ab10"));
}

TEST(SearchField, AnyButtonOnAnEntrySearchesIt) {
  // Pressed through the window system, as the user does: the right button
  // then also asks the pressed row for its context menu.
  for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
    SearchHost h;
    ASSERT_TRUE(h.ok);
    h.sessionHistory = QStringList{"ab1", "ab2"};
    h.edit->setText(QStringLiteral("ab"));
    ASSERT_TRUE(h.list->isVisible());
    ASSERT_EQ(h.list->getItems().size(), 2u);
    QWidget* row = h.list->getItems()[1];
    QWidget* window = row->window();
    // The press goes to the native window, so the point inside the row has to be translated into
    // the window's coordinates first.
    QTest::mousePress(window->windowHandle(), button, Qt::NoModifier, row->mapTo(window, QPoint(5, 5)));
    // Exactly one: the context menu request that follows a right press must not start a second
    // search.
    ASSERT_EQ(h.table->requests.size(), 1u) << button;
    EXPECT_EQ(h.table->requests.back().query, "ab2") << button;
    EXPECT_EQ(h.edit->text(), QStringLiteral("ab2")) << button;
  }
}

// One continuous session in which each block starts from the state the last one left, so the order
// of the keys matters.
TEST(SearchField, KeysInTheField) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  h.sessionHistory = QStringList{"ab1", "ab2", "ab3"};
  h.edit->setText(QStringLiteral("ab"));
  ASSERT_TRUE(h.list->isVisible());

  // Up or Down with the list shown move its row; the text follows in history.
  release(h.edit, Qt::Key_Down);
  EXPECT_EQ(h.list->getCurrentIndex(), 0);
  release(h.edit, Qt::Key_Down);
  EXPECT_EQ(h.list->getCurrentIndex(), 1);
  // Moving to a row puts its entry in the field but does not filter the list by it. Otherwise
  // "ab2" would leave one row, and the rows checked next would be gone.
  EXPECT_EQ(h.edit->text(), QStringLiteral("ab2"));
  EXPECT_TRUE(h.list->getItems()[1]->isSelected());
  EXPECT_FALSE(h.list->getItems()[0]->isSelected());
  // Two steps up from row 1: the first reaches row 0, the second stays there and does not wrap
  // round to the end.
  release(h.edit, Qt::Key_Up);
  release(h.edit, Qt::Key_Up);
  EXPECT_EQ(h.list->getCurrentIndex(), 0) << "nothing above the first row";
  EXPECT_TRUE(h.list->isVisible());

  // Escape with the list shown only hides it.
  release(h.edit, Qt::Key_Escape);
  EXPECT_FALSE(h.list->isVisible());
  // The text taken from the row is kept; only a second Escape, with the list hidden, clears it.
  EXPECT_EQ(h.edit->text(), QStringLiteral("ab1"));
  // Hidden, Up and Down are swallowed.
  release(h.edit, Qt::Key_Down);
  // If the hidden list still reacted, Down would have moved it to row 1.
  EXPECT_EQ(h.list->getCurrentIndex(), 0);
  EXPECT_FALSE(h.list->isVisible());
  // Escape with the list hidden cancels and clears.
  release(h.edit, Qt::Key_Escape);
  EXPECT_TRUE(h.edit->text().isEmpty());
  EXPECT_FALSE(h.list->isVisible());
}

// The tool tips start short, with a hint, and the detailed help comes only after the mouse has
// rested on the button for a while.
TEST(SearchField, HoverGivesTheDetailedHelp) {
  SearchHost h;
  ASSERT_TRUE(h.ok);
  auto* button = h.child<QPushButton>("searchButton");
  auto* cancel = h.child<QPushButton>("cancelButton");
  const QString hint = QStringLiteral("\n\n(Hold mouse position for more information)");
  EXPECT_EQ(button->toolTip(), QStringLiteral("Search for parts") + hint);
  EXPECT_EQ(cancel->toolTip(), QStringLiteral("Close search results") + hint);

  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(button, &enter);
  // The detailed text comes after a delay, so it is polled for and not read at once.
  ASSERT_TRUE(SearchHost::until([&] { return button->toolTip().contains(QStringLiteral("Advanced search")); }));
  // A placeholder of the help text must not reach the user in its raw form.
  EXPECT_FALSE(cancel->toolTip().contains(QStringLiteral("$NON_CONSULT_TASK$")));

  // Leaving stops the wait; the next enter gives the short texts back.
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(button, &leave);
  QCoreApplication::sendEvent(button, &enter);
  EXPECT_EQ(button->toolTip(), QStringLiteral("Search for parts") + hint);
  // Leaves once more so that the wait started by the second enter does not outlast the test.
  QCoreApplication::sendEvent(button, &leave);
}

} // namespace
