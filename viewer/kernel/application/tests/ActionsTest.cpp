/*
 * Tests the action manager, the undo and redo actions and the id types. The action tests share a
 * fixture that builds an application around a test GUI plugin, and they observe the manager
 * through two helpers: an action whose state is plain text and a command that counts how often it
 * is applied. The last test needs no application and checks id arithmetic and ordering on raw
 * words.
 */
#include "TestHost.h"

#include <KalKernel/BaseId.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalMenu.h>
#include <KalKernel/kalRedoAction.h>
#include <KalKernel/kalUndoAction.h>

#include <QUndoCommand>
#include <QUndoStack>

#include <gtest/gtest.h>

using kaltest::TestApplication;
using kaltest::TestGuiPlugin;

namespace {

// An action whose state is a text and that belongs in the project when
// `saved` says so.
class StateAction : public kal::kalAction {
public:
  StateAction(const QString& name, kal::kalActionManager* manager, bool saved)
      : kal::kalAction(name, name + QStringLiteral(" gui"), manager), mSaved(saved) {}
  // Counting the calls lets a test tell a reset from a state that merely reads "initial".
  void reset() override {
    state = QStringLiteral("initial");
    ++resets;
  }
  bool shouldBeSavedInProject() const override { return mSaved; }
  QString stateToString() const override { return state; }
  void setStateFromString(const QString& text) override { state = text; }

  QString state = QStringLiteral("initial");
  int resets = 0;

private:
  bool mSaved;
};

// The counter shows how many commands are applied at present. QUndoStack::push() calls redo()
// itself, so the value rises by one as soon as a command is pushed.
class CountingCommand : public QUndoCommand {
public:
  CountingCommand(const QString& text, int& value) : QUndoCommand(text), mValue(value) {}
  void redo() override { ++mValue; }
  void undo() override { --mValue; }

private:
  int& mValue;
};

// Member order matters: the plugin is declared before the application that takes its address, so
// it is built first and destroyed last. The manager pointer is borrowed from the application.
struct ActionsFixture : ::testing::Test {
  ActionsFixture() : app(&plugin) {
    plugin.createGuiWidget();
    manager = app.getActionManager();
  }
  TestGuiPlugin plugin;
  TestApplication app;
  kal::kalActionManager* manager;
};

TEST_F(ActionsFixture, SecondActionOfOneNameIsRefused) {
  StateAction first(QStringLiteral("Open"), manager, false);
  StateAction second(QStringLiteral("Open"), manager, false);
  EXPECT_TRUE(manager->addAction(&first));
  // Both objects carry the name "Open", so the name decides, not the address.
  EXPECT_FALSE(manager->addAction(&second));
  EXPECT_FALSE(manager->addAction(nullptr));
  EXPECT_EQ(manager->getActionByName(QStringLiteral("Open")), &first);
  EXPECT_EQ(manager->getActionByName("Open"), &first);
  // Lookup is case-sensitive, unlike that of the metadata engines.
  EXPECT_EQ(manager->getActionByName(QStringLiteral("open")), nullptr);
  // The plugin's widget must follow the registry: it gets the accepted action, and the refused one
  // does not slip in.
  EXPECT_TRUE(plugin.widget->actions().contains(&first));
  EXPECT_FALSE(plugin.widget->actions().contains(&second));
  // Removing through another object of the same name removes the one registered.
  manager->removeAction(&second);
  EXPECT_EQ(manager->getActionByName(QStringLiteral("Open")), nullptr);
  EXPECT_FALSE(plugin.widget->actions().contains(&first));
  EXPECT_EQ(first.getActionGuiName(), QStringLiteral("Open gui"));
  EXPECT_EQ(first.shortcutContext(), Qt::ApplicationShortcut);
}

TEST_F(ActionsFixture, MenusRegisterByName) {
  kal::kalMenu menu(QStringLiteral("File"), QStringLiteral("&File"));
  kal::kalMenu twin(QStringLiteral("File"), QStringLiteral("Other"));
  EXPECT_TRUE(manager->addMenu(&menu));
  EXPECT_FALSE(manager->addMenu(&twin));
  EXPECT_EQ(manager->getMenuByName(QStringLiteral("File")), &menu);
  EXPECT_EQ(menu.getMenuGuiName(), QStringLiteral("&File"));
  manager->removeMenu(&menu);
  EXPECT_EQ(manager->getMenuByName(QStringLiteral("File")), nullptr);
}

// An empty map is refused for a plain action. For a checkable one, several states must include 0
// and 1, while further states such as 5 may follow.
TEST_F(ActionsFixture, StateVisualisationMapRules) {
  using tMap = kal::kalAction::tStateVisualizationMap;
  struct Case {
    const char* name;
    bool checkable;
    std::vector<int> keys;
    bool accepted;
  };
  const Case cases[] = {
      {"empty", false, {}, false},
      {"checkable 0 and 1", true, {0, 1}, true},
      {"checkable 0 and 2", true, {0, 2}, false},
      {"checkable -1 and 0 (unsigned -1 is large)", true, {-1, 0}, false},
      {"plain 0 and 2", false, {0, 2}, true},
      {"checkable three states", true, {0, 1, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StateAction action(QStringLiteral("A"), manager, false);
    action.setCheckable(c.checkable);
    tMap previous;
    // A map is installed first so that a refusal can be seen to empty it: the size must then be 0,
    // not the 1 of the old map. The lone key 7 is accepted on checkable actions too.
    previous.insert(7, {QStringLiteral("old"), QIcon()});
    ASSERT_TRUE(action.setStateVisualizationMap(previous));
    tMap map;
    for (int key : c.keys) map.insert(key, {QString::number(key), QIcon()});
    EXPECT_EQ(action.setStateVisualizationMap(map), c.accepted);
    EXPECT_EQ(action.getStateVisualizationMap().size(), c.accepted ? map.size() : 0);
  }
}

// Saving skips an action that does not belong in the project. Restoring resets the registered
// actions and then applies the entries that fit.
TEST_F(ActionsFixture, StatesSaveAndRestoreOnlyProjectActions) {
  StateAction saved(QStringLiteral("B.saved"), manager, true);
  StateAction transient(QStringLiteral("A.transient"), manager, false);
  StateAction other(QStringLiteral("C.saved"), manager, true);
  manager->addAction(&saved);
  manager->addAction(&transient);
  manager->addAction(&other);
  saved.state = QStringLiteral("on");
  other.state = QStringLiteral("7");
  const auto states = manager->getActionsState();
  ASSERT_EQ(states.size(), 2);
  EXPECT_EQ(states[0], qMakePair(QStringLiteral("B.saved"), QStringLiteral("on")));
  EXPECT_EQ(states[1], qMakePair(QStringLiteral("C.saved"), QStringLiteral("7")));

  // Set to something other than "initial", so that the check below proves a reset took place and
  // that the entry "x" for this action was ignored.
  transient.state = QStringLiteral("dirty");
  manager->setActionsState({{QStringLiteral("A.transient"), QStringLiteral("x")},
                            {QStringLiteral("B.saved"), QStringLiteral("off")},
                            {QStringLiteral("Missing"), QStringLiteral("y")}});
  EXPECT_EQ(transient.state, QStringLiteral("initial"));
  EXPECT_EQ(saved.state, QStringLiteral("off"));
  // No entry names this action, so it falls back from "7" to its initial state.
  EXPECT_EQ(other.state, QStringLiteral("initial"));
  EXPECT_EQ(transient.resets, 1);
  manager->removeAction(&saved);
  manager->removeAction(&transient);
  manager->removeAction(&other);
}

// These two live on the heap so that they can be deleted while still registered. The manager must
// then drop them by itself; a pointer left behind would be followed by the walks below.
TEST_F(ActionsFixture, ActionsAndMenusDeletedWithoutRemovalAreForgotten) {
  auto* gone = new StateAction(QStringLiteral("B.gone"), manager, true);
  StateAction kept(QStringLiteral("A.kept"), manager, true);
  auto* goneMenu = new kal::kalMenu(QStringLiteral("Gone"), QStringLiteral("&Gone"));
  ASSERT_TRUE(manager->addAction(gone));
  ASSERT_TRUE(manager->addAction(&kept));
  ASSERT_TRUE(manager->addMenu(goneMenu));
  delete gone;
  delete goneMenu;
  // The list and the lookups by name must agree that the deleted objects are gone.
  EXPECT_EQ(manager->actions(), QList<kal::kalAction*>{&kept});
  EXPECT_EQ(manager->getActionByName(QStringLiteral("B.gone")), nullptr);
  EXPECT_EQ(manager->getMenuByName(QStringLiteral("Gone")), nullptr);
  // Every walk over the registry passes the gone ones by.
  kept.state = QStringLiteral("on");
  const auto states = manager->getActionsState();
  ASSERT_EQ(states.size(), 1);
  EXPECT_EQ(states[0].first, QStringLiteral("A.kept"));
  manager->setActionsState({{QStringLiteral("B.gone"), QStringLiteral("x")}});
  // One reset shows that the restore walked on to the living action although the entry named a
  // deleted one.
  EXPECT_EQ(kept.resets, 1);
  // The names are free again.
  StateAction again(QStringLiteral("B.gone"), manager, false);
  kal::kalMenu menuAgain(QStringLiteral("Gone"), QStringLiteral("&Gone"));
  // Registration would be refused here if the old entry still held the name.
  EXPECT_TRUE(manager->addAction(&again));
  EXPECT_TRUE(manager->addMenu(&menuAgain));
  EXPECT_EQ(manager->getActionByName(QStringLiteral("B.gone")), &again);
  // The registry's walk: by name, the gone action left out.
  EXPECT_EQ(manager->actions(), (QList<kal::kalAction*>{&kept, &again}));
  manager->removeAction(&again);
  manager->removeAction(&kept);
  manager->removeMenu(&menuAgain);
}

// Checks both sides of the length limit. The registered name stays "Undo" while the displayed text
// follows the top command.
TEST_F(ActionsFixture, UndoTextIsCutAfterTwentyEightCharacters) {
  manager->initializeActions();
  kal::kalUndoAction* undo = manager->getUndoAction();
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(manager->getActionByName(QStringLiteral("Undo")), undo);
  EXPECT_EQ(manager->getActionByName(QStringLiteral("Redo")), manager->getRedoAction());
  EXPECT_EQ(undo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
  EXPECT_EQ(manager->getRedoAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Y")));
  // Nothing has been pushed yet, so there is nothing to undo.
  EXPECT_FALSE(undo->isEnabled());

  int value = 0;
  struct Case {
    QString command;
    QString shown;
  };
  // "Undo " is five characters.
  const Case cases[] = {
      {QString(23, QLatin1Char('a')), QStringLiteral("Undo ") + QString(23, QLatin1Char('a'))},
      {QString(24, QLatin1Char('b')), QStringLiteral("Undo ") + QString(20, QLatin1Char('b')) + QStringLiteral("...")},
  };
  for (const Case& c : cases) {
    manager->pushCommand(new CountingCommand(c.command, value));
    EXPECT_EQ(undo->text(), c.shown);
    // The tooltip keeps the whole text even where the label is cut.
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo ") + c.command);
    EXPECT_TRUE(undo->isEnabled());
  }
  // Each of the two pushes ran redo() once, and nothing was undone.
  EXPECT_EQ(value, 2);
  // Finalizing both unregisters the actions and lets go of them, so the name lookup and the getter
  // return null.
  manager->finalizeActions();
  EXPECT_EQ(manager->getActionByName(QStringLiteral("Undo")), nullptr);
  EXPECT_EQ(manager->getUndoAction(), nullptr);
}

// A trigger in another status must leave the counter and the stack index alone; the same trigger
// works again once the status is idle.
TEST_F(ActionsFixture, UndoAndRedoActOnlyWhileIdle) {
  manager->initializeActions();
  int value = 0;
  manager->pushCommand(new CountingCommand(QStringLiteral("step"), value));
  ASSERT_EQ(value, 1);
  app.setApplicationStatus(kal::qzDMIApplication::AppStatusImporting, QString());
  // The pushed command leaves the action enabled, so it is the status check that stops this
  // trigger.
  manager->getUndoAction()->trigger();
  EXPECT_EQ(value, 1);
  EXPECT_EQ(manager->getUndoStack().index(), 1);

  app.setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  manager->getUndoAction()->trigger();
  EXPECT_EQ(value, 0);
  EXPECT_EQ(manager->getRedoAction()->text(), QStringLiteral("Redo step"));
  app.setApplicationStatus(kal::qzDMIApplication::AppStatusExporting, QString());
  manager->getRedoAction()->trigger();
  EXPECT_EQ(value, 0);
  app.setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  manager->getRedoAction()->trigger();
  EXPECT_EQ(value, 1);

  // A macro undoes as one; the limit keeps 30 commands.
  manager->beginCommandMacro(QStringLiteral("both"));
  manager->pushCommand(new CountingCommand(QStringLiteral("x"), value));
  manager->pushCommand(new CountingCommand(QStringLiteral("y"), value));
  manager->endCommandMacro();
  // The two commands inside the macro raise the value from 1 to 3; a single undo takes both back.
  EXPECT_EQ(value, 3);
  manager->getUndoAction()->trigger();
  EXPECT_EQ(value, 1);
  manager->clearUndoStack();
  for (int i = 0; i < 40; ++i) manager->pushCommand(new CountingCommand(QString::number(i), value));
  // Of 40 pushes the stack keeps the last 30 and drops the 10 oldest.
  EXPECT_EQ(manager->getUndoStack().count(), 30);
  manager->finalizeActions();
}

// The top two bits of a word hold the kind and the low 30 the value. Arithmetic changes the value
// modulo 2^30 and leaves the kind of the left operand as it was.
TEST(KalKernelIds, BaseIdArithmeticKeepsTheKind) {
  struct Case {
    std::uint32_t word;
    std::uint32_t addend; // 0: increment
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0x40000005u, 0, 0x40000006u},
      {0xFFFFFFFFu, 0, 0xC0000000u}, // the value wraps, the kind stays
      {0x3FFFFFFFu, 0, 0x00000000u},
      {0x80000010u, 0x40000001u, 0x80000011u}, // the other's kind bits fall out
      {0xC0000001u, 0x3FFFFFFFu, 0xC0000000u},
  };
  for (const Case& c : cases) {
    kal::BaseId id(c.word);
    // A zero addend selects the increment, so adding an id of zero is not among the cases.
    if (c.addend == 0)
      ++id;
    else
      id += kal::BaseId(c.addend);
    EXPECT_EQ(id.mId, c.expected) << std::hex << c.word;
  }
  // Equality on the word, order on the value.
  EXPECT_NE(kal::BaseId(0x40000001u), kal::BaseId(0x00000001u));
  // Both values are 1, so neither id is less than the other, yet they are unequal. Code that takes
  // "neither is less" for equality would merge them.
  EXPECT_FALSE(kal::BaseId(0x40000001u) < kal::BaseId(0x00000001u));
  // Compared as whole words the first would be larger; by value, 1 is less than 2.
  EXPECT_TRUE(kal::BaseId(0xC0000001u) < kal::BaseId(0x00000002u));
  // Here too the top bit is left out of the order but counts for equality.
  EXPECT_TRUE(kal::qzDMGeometricInstanceId(0x80000001u) < kal::qzDMGeometricInstanceId(2u));
  EXPECT_NE(kal::qzDMGeometricInstanceId(0x80000001u), kal::qzDMGeometricInstanceId(1u));
  // Material ids order by the whole word: without the top bit the right side would be 0 and the
  // test would fail.
  EXPECT_TRUE(kal::MaterialId(1u) < kal::MaterialId(0x80000000u));
  EXPECT_EQ(kal::MaterialId::defaultMaterial.mId, 1u);
  EXPECT_EQ(kal::MaterialId::null.mId, 0u);
  // The id must stay one 32-bit word, with no room for a separate kind member.
  EXPECT_EQ(sizeof(kal::BaseId), 4u);
}

} // namespace
