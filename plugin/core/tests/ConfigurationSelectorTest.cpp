/*
 * Exercises the widget with which a user picks the active configurations of a build, either one by
 * one from the available list or as a group authorized by the active task. A selection travels
 * from the list to the session's settings and to the context's configuration context, and the
 * tests read both ends. The main fixture therefore needs a strict order: the build's database,
 * then a session and context that load from it, then the selector connected to them. Changes made
 * directly in the configuration context are shown after onConfcontextChanged. Two smaller groups
 * cover a session without configurations and the compiled-in pictures.
 */
#include "ContextFixture.h"
#include "ViewerWithBuild.h"

#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/ConfigurationSelectorWidget.h>
#include <LumerisPlugin/ConsultationTask.h>

#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::client::ApplicableConf;
using kv::client::ConfigurationList;
using kv::client::ConfigurationSelectorWidget;

// Keeps the order of the list, because the tests compare the order of application as well as the
// ids.
std::vector<std::string> ids(const ConfigurationList& list) {
  std::vector<std::string> result;
  for (const ConfigurationList::Entry& entry : list) result.push_back(entry.id);
  return result;
}

// The search hides rows instead of removing them, so visibleOnly separates what the user sees from
// what the list holds.
QStringList texts(const QListWidget* list, bool visibleOnly = false) {
  QStringList result;
  for (int row = 0; row < list->count(); ++row)
    if (!visibleOnly || !list->item(row)->isHidden()) result << list->item(row)->text();
  return result;
}

QList<bool> selectedRows(const QListWidget* list) {
  QList<bool> result;
  for (int row = 0; row < list->count(); ++row) result << list->item(row)->isSelected();
  return result;
}

// The selector over a plug-in whose build declares "option 1" (c1),
// "Option 2" (c2) and "Option 10" (c10), with a task active whose applicable
// configuration is bound.
class ConfigurationSelector : public lumerisplugintest::BuildWithConfigurations {
protected:
  void SetUp() override {
    BuildWithConfigurations::SetUp();
    // The base set-up may have failed fatally and returned early; going on would use a viewer that
    // is not there.
    if (HasFatalFailure()) return;
    // The start's opening ran the plug-in's session's first new session
    // before this database was connected: a session and context of the
    // test's own, on the same application, read the configurations.
    ownSession = std::make_unique<kv::client::Session>();
    ownSession->initialize(mViewer->application());
    ownContext = std::make_unique<kv::client::Context>(mViewer->application(), ownSession.get(), nullptr);
    session = ownSession.get();
    context = ownContext.get();
    // The session is started after the context exists on it, and the pending events are then run
    // so that their effects are in place before the context is examined.
    session->newSession();
    QCoreApplication::processEvents();
    // If the new session brought no configuration context, a visual context is created and made
    // active to supply one.
    if (!context->getConfContext()) {
      ASSERT_TRUE(context->createVisualContext("selector"));
      context->setActiveVisualContextId("selector");
    }
    ASSERT_NE(context->getConfContext(), nullptr);
    selector = std::make_unique<ConfigurationSelectorWidget>(nullptr, nullptr);
    selector->connectSession(session, context);
    // findChild returns null for an unknown name, and the tests use both lists without checking,
    // so the set-up stops here if either is missing.
    available = selector->findChild<QListWidget*>("configurationList");
    authorized = selector->findChild<QListWidget*>("taskConfigurationList");
    ASSERT_TRUE(available && authorized);
  }
  // The reverse of the creation order: the selector was connected to the session and context, and
  // the context was built on the session.
  void TearDown() override {
    selector.reset();
    ownContext.reset();
    ownSession.reset();
    BuildWithConfigurations::TearDown();
  }

  /// An active task holding an applicable configuration with `groups`,
  /// bound to the selector.
  ApplicableConf* bindTask(const std::vector<std::vector<std::string>>& groups) {
    auto* task = new kv::asset::Container();
    task->setApplicationType(QStringLiteral("AnnotationTask"));
    // The steps depend on each other: the task joins the session before its id is made active, and
    // the applicable configuration joins the task before the selector is bound to its id. A
    // refused step returns null, which the callers assert on.
    if (!session->editAssetSession()->addContainer(task, -1)) return nullptr;
    auto* applicable = new ApplicableConf();
    applicable->setApplicableConf(groups);
    if (!task->addContent(applicable, nullptr, true)) return nullptr;
    context->setActiveTask(task->getContainerId());
    selector->setApplicableConfId(applicable->getContentId());
    return applicable;
  }

  // Reads what the session's settings keep, as opposed to what the configuration context has
  // active.
  std::vector<std::string> storedIds() const { return ids(session->getSessionSettingsModel()->getActiveConfigurations()); }

  std::unique_ptr<kv::client::Session> ownSession;
  std::unique_ptr<kv::client::Context> ownContext;
  // Plain views of the two owned objects above, valid from SetUp until TearDown.
  kv::client::Session* session = nullptr;
  kv::client::Context* context = nullptr;
  std::unique_ptr<ConfigurationSelectorWidget> selector;
  QListWidget* available = nullptr;
  QListWidget* authorized = nullptr;
};

TEST_F(ConfigurationSelector, ASelectionIsStoredByNameAndAppliedInThatOrder) {
  // Names are ordered without regard to case and with their numbers compared as numbers. By bytes,
  // "Option 10" would come before "Option 2", and both before "option 1".
  EXPECT_EQ(texts(available), (QStringList{"option 1", "Option 2", "Option 10"}));
  EXPECT_EQ(available->item(2)->toolTip(), "ten");

  // Row 2 is selected before row 0, yet the result is c1 then c10: the order of the list counts,
  // not the order of the clicks.
  available->item(2)->setSelected(true);
  available->item(0)->setSelected(true);
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c1", "c10"}));
  EXPECT_EQ(context->getConfContext()->getActiveConfs(), (std::vector<std::string>{"c1", "c10"}));

  // Each active id selects one item; an unknown one selects none.
  context->editConfContext()->setActiveConfs({"c2", "gone"});
  // Called directly, so the list takes up the new active ids at once.
  selector->onConfcontextChanged();
  EXPECT_EQ(selectedRows(available), (QList<bool>{false, true, false}));
}

TEST_F(ConfigurationSelector, SelectAllAppliesOnceAndTheOtherCommandsFollow) {
  // Counts the immediate updates the configuration context asks for. Three rows applied one at a
  // time would give 3 instead of 1.
  QSignalSpy applied(context->editConfContext(), &kv::client::AsyncDocument::asyncDocumentStartImmediateUpdate);
  selector->applyAvailableCommand(ConfigurationSelectorWidget::AvailableCommand::SelectAll);
  EXPECT_EQ(applied.count(), 1) << "one application for the whole list";
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c1", "c2", "c10"}));

  // Leaves c1 and c10 selected, so the inversion has to give c2 alone.
  available->item(1)->setSelected(false);
  selector->applyAvailableCommand(ConfigurationSelectorWidget::AvailableCommand::Invert);
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c2"}));
  selector->applyAvailableCommand(ConfigurationSelectorWidget::AvailableCommand::DeselectAll);
  EXPECT_TRUE(storedIds().empty());
  EXPECT_TRUE(context->getConfContext()->getActiveConfs().empty());
}

TEST_F(ConfigurationSelector, TheContextMenuSelectsAllOrChangesNothingWhenDismissed) {
  // Picks the menu's entry at `row` (-1: dismisses it) once it is shown.
  const auto chooseInMenu = [this](int row) {
    // The timer is set before the event is sent, because the menu is answered while the event is
    // still being handled. The lambda then finds it as the active popup.
    QTimer::singleShot(0, [row] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      if (row < 0) {
        menu->close();
        return;
      }
      // Highlights the entry and presses Return, which triggers it as a keyboard user would.
      menu->setActiveAction(menu->actions().at(row));
      QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), selector->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(selector.get(), &event);
  };
  selector->show();
  chooseInMenu(-1);
  EXPECT_TRUE(storedIds().empty());
  // Entry 0 selects the whole list and entry 2 inverts it, so three selected rows become none.
  chooseInMenu(0);
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c1", "c2", "c10"}));
  chooseInMenu(2);
  EXPECT_TRUE(storedIds().empty()) << "inverted";
}

TEST_F(ConfigurationSelector, WithoutAConfigurationContextClicksApplyNothingUntilAMenuCommand) {
  // Kept so that the visual context in force at the start can be put back at the end.
  const QByteArray followed = context->getActiveVisualContextId();
  available->item(0)->setSelected(true);
  ASSERT_EQ(storedIds(), (std::vector<std::string>{"c1"}));

  // An unknown id leaves the context without a configuration context, which is the state under
  // test.
  context->setActiveVisualContextId("no such visual context");
  ASSERT_EQ(context->getConfContext(), nullptr);
  // The list and the stored selection now differ: rows 0 and 1 are selected while the settings
  // still hold c1.
  available->item(1)->setSelected(true);
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c1"})) << "a click applies nothing";
  EXPECT_EQ(selectedRows(available), (QList<bool>{true, true, false})) << "the list keeps its selection";

  // A menu command applies its own result and lets clicks apply again.
  selector->applyAvailableCommand(ConfigurationSelectorWidget::AvailableCommand::Invert);
  // Inversion starts from what the list shows, not from what is stored: with c1 and c2 selected it
  // leaves c10. Starting from the stored c1 would have given c2 and c10.
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c10"}));
  available->item(0)->setSelected(true);
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c1", "c10"}));
  context->setActiveVisualContextId(followed);
}

TEST_F(ConfigurationSelector, AGroupMatchesOnlyInTheSameOrderAndShowsMissingIds) {
  // The first two groups hold the same ids in opposite orders, and the third names an id the build
  // does not declare.
  ASSERT_NE(bindTask({{"c2", "c10"}, {"c10", "c2"}, {"c1", "gone"}}), nullptr);
  // A group's text is its configuration names, each followed by a space, with an unknown id shown
  // between asterisks.
  EXPECT_EQ(texts(authorized), (QStringList{"Option 2 Option 10 ", "Option 10 Option 2 ", "option 1 *gone* "}));
  // The tooltip puts each description on its own line. One missing id replaces the whole tooltip
  // with a warning, even though c1 is known.
  EXPECT_EQ(authorized->item(0)->toolTip(), "two\nten\n");
  EXPECT_EQ(authorized->item(2)->toolTip(), "Missing configuration");

  context->editConfContext()->setActiveConfs({"c2", "c10"});
  selector->onConfcontextChanged();
  EXPECT_EQ(selectedRows(authorized), (QList<bool>{true, false, false}));
  context->editConfContext()->setActiveConfs({"c10", "c2"});
  selector->onConfcontextChanged();
  EXPECT_EQ(selectedRows(authorized), (QList<bool>{false, true, false}));

  // Choosing a group applies its known ids; the missing one is skipped.
  authorized->item(2)->setSelected(true);
  // The group is c1 and gone, so c1 alone reaches the settings.
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c1"}));
}

TEST_F(ConfigurationSelector, SearchIgnoresCaseAnywhereInBothLists) {
  ASSERT_NE(bindTask({{"c2"}, {"c1", "c10"}}), nullptr);
  auto* edit = selector->findChild<QLineEdit*>("searchEdit");
  struct Case {
    const char* text;
    QStringList availableShown;
    QStringList authorizedShown;
  };
  // A group is searched through its joined text: "0" finds the second group through "Option 10".
  // "OPTION 1" also finds "Option 10", since a match may be part of a name.
  const Case cases[] = {
      {"OPTION 1", {"option 1", "Option 10"}, {"option 1 Option 10 "}},
      {"tion 2", {"Option 2"}, {"Option 2 "}},
      {"0", {"Option 10"}, {"option 1 Option 10 "}},
      {"nothing", {}, {}},
      {"", {"option 1", "Option 2", "Option 10"}, {"Option 2 ", "option 1 Option 10 "}},
  };
  // The cases share one selector, so each text has to undo the previous filter; the empty text,
  // coming after one that hid every row, brings them all back.
  for (const Case& c : cases) {
    edit->setText(c.text);
    EXPECT_EQ(texts(available, true), c.availableShown) << c.text;
    EXPECT_EQ(texts(authorized, true), c.authorizedShown) << c.text;
  }
}

TEST_F(ConfigurationSelector, EditorModeAddsAByteSortedGroupAndRemovesTheChosenOne) {
  ApplicableConf* applicable = bindTask({{"c1"}});
  ASSERT_NE(applicable, nullptr);
  selector->setEditorMode(true);
  auto* editorFrame = selector->findChild<QFrame*>("editorWidgetFrame");
  // isVisibleTo tells whether a widget would show if the selector did, which works although the
  // selector itself is not shown here.
  EXPECT_TRUE(editorFrame->isVisibleTo(selector.get()));
  EXPECT_TRUE(available->isVisibleTo(selector.get()) && authorized->isVisibleTo(selector.get()));
  // The two lists are moved into the editor's frame, not duplicated, so pointers to them stay
  // valid across the change of mode.
  EXPECT_TRUE(editorFrame->isAncestorOf(available) && editorFrame->isAncestorOf(authorized));
  EXPECT_EQ(selector->windowTitle(), "Configuration editor");

  auto* add = selector->findChild<QPushButton*>("addConfButton");
  auto* remove = selector->findChild<QPushButton*>("removeConfButton");
  available->clearSelection();
  add->click();
  EXPECT_EQ(applicable->getApplicableConf().size(), 1u) << "nothing selected, nothing added";

  // "Option 2" sorts before "Option 10" by name, "c10" before "c2" by byte.
  available->item(1)->setSelected(true);
  available->item(2)->setSelected(true);
  add->click();
  // The new group goes after the existing one, and its ids are compared by character: "c10"
  // precedes "c2" because 1 precedes 2. The authorized list shows the names in that same stored
  // order.
  EXPECT_EQ(applicable->getApplicableConf(), (ApplicableConf::tApplicableConf{{"c1"}, {"c10", "c2"}}));
  EXPECT_EQ(texts(authorized), (QStringList{"option 1 ", "Option 10 Option 2 "}));

  authorized->clearSelection();
  remove->click();
  EXPECT_EQ(applicable->getApplicableConf().size(), 2u) << "no group chosen, nothing removed";
  authorized->item(0)->setSelected(true);
  remove->click();
  // Removal changes the applicable configuration itself, and the list follows.
  EXPECT_EQ(applicable->getApplicableConf(), (ApplicableConf::tApplicableConf{{"c10", "c2"}}));
  EXPECT_EQ(texts(authorized), (QStringList{"Option 10 Option 2 "}));

  // Back in selector mode the lists return to the main column.
  selector->setEditorMode(false);
  EXPECT_FALSE(editorFrame->isVisibleTo(selector.get()));
  EXPECT_FALSE(editorFrame->isAncestorOf(available));
  EXPECT_EQ(selector->windowTitle(), "Configuration selector");
}

TEST_F(ConfigurationSelector, TheSwitchShowsTheAuthorizedGroupsWhileATaskIsInForce) {
  auto* switchMode = selector->findChild<QCheckBox*>("switchMode");
  auto* modeLabel = selector->findChild<QLabel*>("modeLabel");
  QWidget* top = selector.get();
  EXPECT_FALSE(switchMode->isEnabled()) << "no task yet";
  EXPECT_TRUE(available->isVisibleTo(top));
  EXPECT_FALSE(authorized->isVisibleTo(top));

  // Binding a task enables the switch and turns the display to the authorized groups without a
  // click.
  ASSERT_NE(bindTask({{"c1"}}), nullptr);
  EXPECT_TRUE(switchMode->isEnabled());
  EXPECT_EQ(modeLabel->text(), "Authorized");
  EXPECT_FALSE(available->isVisibleTo(top));
  EXPECT_TRUE(authorized->isVisibleTo(top));
  // The menu's commands act on the hidden available list all the same.
  selector->applyAvailableCommand(ConfigurationSelectorWidget::AvailableCommand::SelectAll);
  EXPECT_EQ(storedIds(), (std::vector<std::string>{"c1", "c2", "c10"}));

  switchMode->setChecked(false);
  EXPECT_EQ(modeLabel->text(), "Available");
  EXPECT_TRUE(available->isVisibleTo(top));
  EXPECT_FALSE(authorized->isVisibleTo(top));

  // The consultation task is no task in force.
  switchMode->setChecked(true);
  context->setActiveTask(session->getConsultationTask()->getContainerId());
  EXPECT_FALSE(switchMode->isEnabled());
  EXPECT_TRUE(available->isVisibleTo(top));
}

TEST_F(ConfigurationSelector, TheAutomaticSwitchIsTheCheckBox) {
  auto* box = selector->findChild<QCheckBox*>("automaticalyLoadTaskConf");
  EXPECT_TRUE(selector->isAutoSwitchEnabled());
  QSignalSpy changed(selector.get(), &ConfigurationSelectorWidget::autoSwitchChanged);
  // One click must change the state and send the signal once, carrying the new value, false.
  box->click();
  EXPECT_FALSE(selector->isAutoSwitchEnabled());
  ASSERT_EQ(changed.count(), 1);
  EXPECT_FALSE(changed.at(0).at(0).toBool());
}

// A build without configurations: the session is never loaded from one.
class ConfigurationSelectorWithoutBuild : public lumerisplugintest::ContextFixture {};

TEST_F(ConfigurationSelectorWithoutBuild, ShowsNoAvailableConfiguration) {
  ConfigurationSelectorWidget selector(nullptr, nullptr);
  selector.connectSession(session.get(), context.get());
  // A name without a widget counts as not shown. Visibility is asked relative to the selector,
  // which stays hidden itself.
  const auto shown = [&selector](const char* name) {
    auto* widget = selector.findChild<QWidget*>(name);
    return widget && widget->isVisibleTo(&selector);
  };
  EXPECT_TRUE(shown("emptyConfigurationFrame"));
  EXPECT_EQ(selector.findChild<QLabel*>("emptyConfLabel")->text(), "No available configuration");
  for (const char* hidden : {"searchFrame", "frame", "configurationList", "taskConfigurationList"})
    EXPECT_FALSE(shown(hidden)) << hidden;
  EXPECT_TRUE(shown("widget_2"));
  EXPECT_TRUE(shown("quitButton"));
  // Connecting a session does not open the window; showing it is left to the caller.
  EXPECT_TRUE(selector.isHidden());
  EXPECT_TRUE(selector.windowFlags().testFlag(Qt::FramelessWindowHint));
}

// The icon-only buttons and the list items show pictures that the build
// compiles in; a missing resource leaves a blank button.
TEST(ConfigurationSelectorIcons, EveryPictureTheSelectorNamesIsCompiledIn) {
  ConfigurationSelectorWidget selector(nullptr, nullptr);
  for (const char* name : {"searchButton", "addConfButton", "removeConfButton"}) {
    auto* button = selector.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    // An icon made from a missing resource still exists as an object, so the test asks for its
    // pixmap, which is null in that case.
    EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << name;
  }
  for (const char* path : {":/configurations/configurations/staticConf.png", ":/icons/icons/information.png",
                           ":/logo/Logo/miniLogo.png"})
    EXPECT_FALSE(QPixmap(QString::fromLatin1(path)).isNull()) << path;
}

} // namespace
