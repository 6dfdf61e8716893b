/*
 * Tests how the annotation tool turns clicks, buttons and its properties dialog into selection
 * changes and undo steps. The fixture serves a presentation task, takes the annotation model of
 * its first slide, fills it to five annotations and points the tool at it. Tests then act on the
 * tool or its child widgets and read the outcome from the model or the undo stack. The last test
 * uses the tool in the task's own panel, which watches the same model.
 */
#include <LumerisTasks/AnnotationTool.h>
#include <LumerisTasks/PresentationContainer.h>

#include <TaskCore/AddRemoveAnnotationAction.h>
#include <TaskCore/AnnotationModel.h>

#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include "support/PresentationFixture.h"

#include <QApplication>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUndoStack>

namespace {

using kv::client::AnnotationModel;
using kv::client::AnnotationTool;

// Builds the view as a scene-graph object and converts it in two steps, first to the library's own
// variant map and then to the Qt map that the model takes.
QVariantMap TextView(const char* name) {
  auto* text = new qz::qzAnnotationText();
  text->SetName(name);
  text->setText(name);
  qz::qzAnnotationView view;
  view.mNormal = Wm4::Vector3<float>(1, 0, 0);
  view.mAxis = Wm4::Vector3<float>(0, 1, 0);
  view.mAnnotations = {qz::qzPointer<qz::qzAnnotationInterface>(text)};
  qz::qzVariant::qzVariantMapImpl form;
  view.toVariantMap(form);
  QVariantMap map;
  form.toQVariantMap(map);
  return map;
}

// Tests may rely on indices 0 to 4 being present and on mTool following mModel. GoogleTest builds
// a new fixture for each test, so no selection anchor carries over from one test to the next.
class AnnotationToolTest : public tasklibtest::PresentationFixture {
protected:
  void SetUp() override {
    PresentationFixture::SetUp();
    ASSERT_TRUE(mCommon.mManager.addAction(&mRemove));
    mTask = serve();
    const QByteArray slideId = slides(*mTask).front();
    auto* slide = mTask->editContainer()->getContent<kv::client::SlideModel>(slideId);
    mModel = mTask->editContainer()->getContent<AnnotationModel>(slide->getAnnotationId());
    ASSERT_TRUE(mModel);
    grow(5);
    mTool.setActiveAnnotationId(&mSession, mTask->editContainer()->getContainerId(),
                                slide->getAnnotationId());
  }
  // The tool is a member and outlives this call, so it is detached before the base fixture takes
  // down what the tool was pointed at.
  void TearDown() override {
    mTool.setActiveAnnotationId(nullptr, QByteArray(), QByteArray());
    PresentationFixture::TearDown();
  }
  // Tops the model up to count, appending each annotation at the current end; a model that already
  // has that many is left alone.
  void grow(std::size_t count) {
    while (mModel->getAnnotationCount() < count)
      mModel->addAnnotation(TextView("A"), static_cast<int>(mModel->getAnnotationCount()));
  }
  std::vector<std::size_t> selected() const {
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < mModel->getAnnotationCount(); ++i)
      if (mModel->isAnnotationSelected(i)) indices.push_back(i);
    return indices;
  }
  // Replaces the selection: the first call clears the old one, the second sets the given indices.
  // An empty list therefore just deselects.
  void select(const std::vector<std::size_t>& indices) {
    mModel->setAnnotationSelected({}, false, true);
    mModel->setAnnotationSelected({indices.begin(), indices.end()}, true, false);
    // The 3D view announces its selection through the model; the fake GUI
    // services do not, so the entries are refreshed here.
    mTool.updateAnnotationSelection();
  }
  // Counts hidden entries too, so a pooled entry can still be reached by its index. Null when
  // there are fewer than k + 1 entries.
  QWidget* entry(int k) {
    std::vector<QWidget*> entries;
    for (QWidget* widget : mTool.findChildren<QWidget*>("AnnotationWidget")) entries.push_back(widget);
    return k < static_cast<int>(entries.size()) ? entries[k] : nullptr;
  }
  QUndoStack& stack() { return const_cast<QUndoStack&>(mCommon.mManager.getUndoStack()); }

  // Members of this class are destroyed before those of the base, so the action and the tool are
  // gone before the manager and bundle they were given.
  kv::client::AddRemoveAnnotationAction mRemove{&mCommon.mManager, &mBundle};
  kv::client::PresentationTask* mTask = nullptr;
  AnnotationModel* mModel = nullptr;
  AnnotationTool mTool{&mBundle, "Annotation", "annotation"};
};

TEST_F(AnnotationToolTest, ClickGestures) {
  struct Case {
    const char* name;
    std::vector<std::size_t> before;
    // Entry clicked without modifiers beforehand to set the anchor; -1 skips that click.
    int anchorClick;
    unsigned int clicked;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::size_t> after;
  };
  // A plain click clears the selection only when the clicked entry is all of it: {2} becomes
  // empty, but {0, 2, 4} becomes {2}. Ctrl adds and does not toggle, so {0, 3} stays as it is.
  // Shift selects the whole range, 1 to 3 giving {1, 2, 3}.
  const Case cases[] = {
      {"plain on unselected", {1}, -1, 3, Qt::NoModifier, {3}},
      {"plain on the only selected", {2}, -1, 2, Qt::NoModifier, {}},
      {"plain on one of several", {0, 2, 4}, -1, 2, Qt::NoModifier, {2}},
      {"ctrl on unselected", {0}, -1, 3, Qt::ControlModifier, {0, 3}},
      {"ctrl on selected", {0, 3}, -1, 3, Qt::ControlModifier, {0, 3}},
      {"shift on the anchor", {}, 2, 2, Qt::ShiftModifier, {2}},
      {"shift from the anchor", {}, 1, 3, Qt::ShiftModifier, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.anchorClick >= 0) {
      // Cleared first, because a plain click on the only selected entry would deselect it.
      select({});
      mTool.itemClicked(static_cast<unsigned int>(c.anchorClick), Qt::NoModifier);
    }
    // With an empty list this drops what the anchor click selected but not the anchor itself, so a
    // shift result can come only from the remembered anchor.
    select(c.before);
    if (c.anchorClick >= 0 && c.before.empty()) select({});
    mTool.itemClicked(c.clicked, c.modifiers);
    EXPECT_EQ(selected(), c.after);
  }
}

// A press and a release in place are a click when they come within the
// platform's drag time on the tool's clock, however loaded the machine.
TEST_F(AnnotationToolTest, AnEntryPressHeldPastTheDragTimeIsNoClick) {
  // Time moves only by the additions to now. With a drag time of 500, the first press comes at
  // 1000 and its release at 1501, one too late; the second pair comes at 1501 and 2001, exactly on
  // the limit, and still counts as a click.
  std::int64_t now = 1000;
  mTool.setClock([&now] { return now; });
  QWidget* frame = entry(2)->findChild<QWidget*>("mainFrame");
  ASSERT_TRUE(frame);
  for (const int held : {QApplication::startDragTime() + 1, QApplication::startDragTime()}) {
    SCOPED_TRACE(held);
    select({});
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &press);
    now += held;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &release);
    EXPECT_EQ(selected(), held > QApplication::startDragTime() ? std::vector<std::size_t>{}
                                                               : std::vector<std::size_t>{2});
  }
}

TEST_F(AnnotationToolTest, ShiftClickBeforeAnyPlainClickTakesTheClickedEntryAsAnchor) {
  mTool.itemClicked(3, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (std::vector<std::size_t>{3}));
}

// Double clicks with Ctrl or Shift must leave the selection alone, while a plain release below the
// entries clears it.
TEST_F(AnnotationToolTest, FreeSpaceAndDoubleClicksInTheList) {
  QWidget* list = mTool.findChild<QWidget*>("annotationContainer");
  ASSERT_TRUE(list);
  mTool.resize(400, 600);
  select({0, 1});
  for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                          Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    modifiers);
    QApplication::sendEvent(list, &dbl);
    EXPECT_EQ(selected(), (std::vector<std::size_t>{0, 1}));
  }
  // Made taller so that y = 999 lies inside the list, on its last row.
  list->resize(400, 1000);
  QMouseEvent below(QEvent::MouseButtonRelease, QPointF(5, 999), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(list, &below);
  EXPECT_TRUE(selected().empty());
}

TEST_F(AnnotationToolTest, RemoveScaleAndPropertiesAreUndoSteps) {
  // An unselected entry's remove button removes only its own annotation.
  select({0, 1});
  entry(4)->findChild<QPushButton*>("removeButton")->click();
  EXPECT_EQ(mModel->getAnnotationCount(), 4u);
  stack().undo();
  ASSERT_EQ(mModel->getAnnotationCount(), 5u);
  // QUndoStack counts undone commands until the next push deletes them. Left there, the undone
  // removal would be part of before and then be replaced, and the count would not reach before +
  // 1.
  mCommon.mManager.clearUndoStack();

  // One increase with three selected: one step, factor 1.1 for each.
  select({0, 2, 3});
  const int before = stack().count();
  entry(2)->findChild<QPushButton*>("pushButtonIncreaseFontSize")->click();
  // The font step is pushed from a timer, so the event loop has to run before the stack is
  // checked.
  QApplication::processEvents();
  EXPECT_EQ(stack().count(), before + 1);
  EXPECT_TRUE(stack().text(stack().count() - 1).isEmpty());
  // Increase then decrease before the timer: nothing.
  entry(2)->findChild<QPushButton*>("pushButtonIncreaseFontSize")->click();
  entry(2)->findChild<QPushButton*>("pushButtonDecreaseFontSize")->click();
  QApplication::processEvents();
  EXPECT_EQ(stack().count(), before + 1);

  // Properties of three selected: three steps of three commands; one undo
  // gives each annotation its own ignore-Z value back.
  mModel->setIgnoreZTest(0, true);
  mModel->setIgnoreZTest(2, false);
  mModel->setIgnoreZTest(3, true);
  const int steps = stack().count();
  // Queued before the dialog opens, because execAnnotationProperties blocks in the dialog's own
  // event loop and nothing after it would run to close it.
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  mTool.execAnnotationProperties();
  ASSERT_EQ(stack().count(), steps + 3);
  for (int k = steps; k < steps + 3; ++k) {
    EXPECT_EQ(stack().text(k), "Update annotation(s)");
    EXPECT_EQ(stack().command(k)->childCount(), 3);
  }
  // Accepting the dialog gave annotation 2 the value that 0 and 3 already had. One undo must bring
  // its false back, so the ignore-Z step has to be the last of the three pushed.
  EXPECT_TRUE(mModel->isIgnoreZTest(2));
  stack().undo();
  EXPECT_TRUE(mModel->isIgnoreZTest(0));
  EXPECT_FALSE(mModel->isIgnoreZTest(2));
  EXPECT_TRUE(mModel->isIgnoreZTest(3));
}

// Removing annotations 2 to 4 hides their entries instead of deleting them. Undo shows the same
// widgets again, so the pointer taken at the start still matches and the total stays at five.
TEST_F(AnnotationToolTest, EntriesArePooledAndThePopupAddsAMargin) {
  QWidget* third = entry(2);
  std::vector<unsigned int> indices{2, 3, 4};
  // The action works on the data set here, so this must come before trigger.
  mRemove.setDataForRemove(mTask->editContainer(), mModel->getContentId(), indices);
  mRemove.trigger();
  ASSERT_EQ(mModel->getAnnotationCount(), 2u);
  for (int k = 2; k < 5; ++k) EXPECT_TRUE(entry(k)->isHidden()) << k;
  stack().undo();
  EXPECT_EQ(entry(2), third);
  EXPECT_FALSE(entry(2)->isHidden());
  EXPECT_EQ(mTool.findChildren<QWidget*>("AnnotationWidget").size(), 5);

  QWidget* empty = mTool.findChild<QWidget*>("emptyStateFrame");
  mTool.setIsInPopupToolContainer(true);
  EXPECT_EQ(empty->layout()->contentsMargins().right(), 32);
  EXPECT_EQ(empty->layout()->contentsMargins().top(), 9);
  mTool.setIsInPopupToolContainer(false);
  EXPECT_EQ(empty->layout()->contentsMargins().right(), 0);
}

} // namespace

namespace {

TEST_F(AnnotationToolTest, TheTaskOffersPropertiesWhileThePanelToolHasASelection) {
  mTask->setTaskActive(true);
  ASSERT_TRUE(mTask->getPanel());
  AnnotationTool* tool = mTask->getPanel()->getAnnotationTool();
  ASSERT_TRUE(tool);
  tool->setActiveAnnotationId(&mSession, mTask->editContainer()->getContainerId(),
                              mModel->getContentId());
  QMenu none;
  mTask->addContextMenuActions(&none, QPoint());
  EXPECT_TRUE(none.actions().isEmpty());
  // The helper refreshes mTool only. The panel's tool is a different object and has to see the
  // selection through the shared model.
  select({1});
  QMenu offered;
  mTask->addContextMenuActions(&offered, QPoint());
  ASSERT_EQ(offered.actions().size(), 2);
  EXPECT_EQ(offered.actions()[0]->text(), "Edit annotation properties");
  EXPECT_TRUE(offered.actions()[1]->isSeparator());
  // TearDown detaches mTool alone, so the panel's tool is detached here, while the task is still
  // active.
  tool->setActiveAnnotationId(nullptr, QByteArray(), QByteArray());
  mTask->setTaskActive(false);
}

} // namespace
