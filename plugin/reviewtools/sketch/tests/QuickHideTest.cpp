/*
 * Drives the quick hide action inside a started plug-in and checks what it does to the hidden ids,
 * the selections and the undo stack. Each test builds its own viewer, sets the hidden and selected
 * ids directly, triggers the action or calls the overlay, then compares the display's hidden set
 * with the expected one. One action serves several targets, so the tests also pin which target
 * wins: a selected sketch primitive goes before the 3D selection. One test leaves the action out
 * and runs the undo command by hand, even after its display is destroyed.
 */
#include "SketchViewer.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/UpdateHiddenSelectionCommand.h>

#include <KalKernel/kalAction.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using sketchtest::SketchViewer;

// Fills only the BuildSource list, which is also the only one sortedIds() reads back.
kv::tGIIDVector idsOf(std::vector<std::uint32_t> values) {
  kv::tGIIDVector ids;
  ids.editList(kv::BuildSource) = std::move(values);
  return ids;
}

// Sorts a copy, so the comparisons do not depend on the order in which the display or the
// selection keeps ids. Expected lists must therefore be written in ascending order.
std::vector<std::uint32_t> sortedIds(const kv::tGIIDVector& ids) {
  std::vector<std::uint32_t> values = ids.getList(kv::BuildSource);
  std::sort(values.begin(), values.end());
  return values;
}

// Adds the display, the selection and the action to the started viewer, all borrowed. The base
// start may fail, so the plug-in is tested for null and ok is only ever narrowed; tests must
// assert ok before they use the pointers.
struct QuickHideViewer : SketchViewer {
  QuickHideViewer() {
    display = plugin ? plugin->editKevraneDisplay() : nullptr;
    selection = plugin ? plugin->editSelection() : nullptr;
    action = viewer.getActionManager()->getActionByName("quickhideaction");
    ok = ok && display && selection && action;
  }
  kv::client::KevraneDisplay* display = nullptr;
  kv::client::Selection* selection = nullptr;
  kal::kalAction* action = nullptr;
};

TEST(LumerisQuickHide, HidesOrShowsTheSelectionAsOneUndoStep) {
  QuickHideViewer v;
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.action->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)}));

  struct Row {
    const char* what;
    std::vector<std::uint32_t> hiddenBefore;
    std::vector<std::uint32_t> selected;
    bool hiddenSpace;
    std::vector<std::uint32_t> hiddenAfter;
  };
  // Hiding is a union: {9} with {5, 9} selected gives {5, 9}, with 9 held once. In the hidden
  // space the same action subtracts: {5, 9} with {9} selected leaves {5}.
  const Row rows[] = {
      {"nothing selected", {9}, {}, false, {9}},
      {"joins the hidden set once", {9}, {5, 9}, false, {5, 9}},
      {"the hidden space shows the selection again", {5, 9}, {9}, true, {5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    v.display->setHiddenGeometricIds(idsOf(row.hiddenBefore));
    v.display->setIsHiddenVisibleSpace(row.hiddenSpace);
    ASSERT_EQ(v.display->isHiddenVisibleSpace(), row.hiddenSpace);
    if (row.selected.empty())
      v.selection->clearSelection(nullptr);
    else
      v.selection->setSelection(idsOf(row.selected), kv::client::Selection::Replace, nullptr);
    // The index is compared, not the count: undo() at the end of a row moves the index back but
    // leaves the command on the stack. The next push replaces that command, so the count would not
    // grow although a step was made.
    const int before = v.stack().index();
    v.action->trigger();
    EXPECT_EQ(sortedIds(v.display->getHiddenGeometricIds()), row.hiddenAfter);
    EXPECT_TRUE(v.selection->isEmpty());
    if (row.selected.empty()) {
      EXPECT_EQ(v.stack().index(), before);
      continue;
    }
    ASSERT_EQ(v.stack().index(), before + 1);
    EXPECT_EQ(v.stack().text(before), QStringLiteral("Update quick hidden selection"));
    // stack() gives a const reference and undo() changes the stack, hence the cast.
    const_cast<QUndoStack&>(v.stack()).undo();
    EXPECT_EQ(sortedIds(v.display->getHiddenGeometricIds()), row.hiddenBefore);
  }
}

TEST(LumerisQuickHide, ASelectedSketchPrimitiveIsDeletedInstead) {
  QuickHideViewer v;
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  ASSERT_TRUE(v.drawing->createPrimitive({{"type", "Rectangle"}, {"rect", QVariantList{0.0, 0.0, 100.0, 50.0}}}));
  ASSERT_TRUE(v.drawing->createPrimitive({{"type", "Rectangle"}, {"rect", QVariantList{300.0, 0.0, 100.0, 50.0}}}));
  v.display->setHiddenGeometricIds(idsOf({9}));
  v.selection->setSelection(idsOf({5}), kv::client::Selection::Replace, nullptr);
  // Index 1 is the second rectangle. The 3D selection {5} stays in place beside it, so the action
  // has two possible targets.
  v.select(1);
  ASSERT_TRUE(v.editor->hasPrimitivesToDelete());
  EXPECT_TRUE(v.bar->property("deleteIsVisible").toBool());
  // Remembered by address to prove that the primitive left over is the first one, not merely that
  // one is left.
  const kv::drawing::model::PrimitiveInterface* kept = v.sketch()->get(0);

  // Read after the sketch is set up, so that steps made by creating the rectangles are not
  // counted.
  const int before = v.stack().count();
  v.action->trigger();
  ASSERT_EQ(v.sketch()->count(), 1);
  EXPECT_EQ(v.sketch()->get(0), kept);
  EXPECT_EQ(sortedIds(v.selection->getSelection()), (std::vector<std::uint32_t>{5}));
  EXPECT_EQ(sortedIds(v.display->getHiddenGeometricIds()), (std::vector<std::uint32_t>{9}));
  ASSERT_EQ(v.stack().count(), before + 1);
  EXPECT_EQ(v.stack().text(before), QStringLiteral("Delete sketch items"));

  // Nothing selected in the sketch: the 3D selection is hidden again.
  EXPECT_FALSE(v.editor->hasPrimitivesToDelete());
  // With the primitive gone, the same action falls through to the 3D selection: {9} and {5} give
  // {5, 9}.
  v.action->trigger();
  EXPECT_EQ(sortedIds(v.display->getHiddenGeometricIds()), (std::vector<std::uint32_t>{5, 9}));
}

TEST(LumerisQuickHide, TheOverlayShowsEverythingAsOneUndoStep) {
  QuickHideViewer v;
  ASSERT_TRUE(v.ok);
  v.display->setHiddenGeometricIds(idsOf({3, 7}));
  const int before = v.stack().count();
  // Called by name, so a renamed QML function still compiles; the expectations below are what
  // would then fail.
  QMetaObject::invokeMethod(v.overlay->getOverlayItem()->rootObject(), "clearHiddenGeometries");
  EXPECT_TRUE(v.display->getHiddenGeometricIds().isAllEmpty());
  ASSERT_EQ(v.stack().count(), before + 1);
  EXPECT_EQ(v.stack().text(before), QStringLiteral("Update quick hidden selection"));
  const_cast<QUndoStack&>(v.stack()).undo();
  EXPECT_EQ(sortedIds(v.display->getHiddenGeometricIds()), (std::vector<std::uint32_t>{3, 7}));
}

TEST(LumerisQuickHide, TheCommandChangesNothingForAnEqualSetOrOnceTheDisplayIsGone) {
  // Declared outside the block so that the command outlives the viewer. No undo stack owns it,
  // otherwise it would be destroyed with the stack.
  std::unique_ptr<kv::client::UpdateHiddenSelectionCommand> kept;
  {
    QuickHideViewer v;
    ASSERT_TRUE(v.ok);
    v.display->setHiddenGeometricIds(idsOf({4}));
    // The spy starts after the set {4} is in place, so it counts only what the commands change.
    QSignalSpy changed(v.display, &kv::client::KevraneDisplay::hiddenGeometricChanged);
    kv::client::UpdateHiddenSelectionCommand same(QStringLiteral("same"), v.display, idsOf({4}));
    same.redo();
    same.undo();
    EXPECT_EQ(changed.count(), 0);

    kept = std::make_unique<kv::client::UpdateHiddenSelectionCommand>(QStringLiteral("kept"), v.display, idsOf({6}));
    kept->redo();
    EXPECT_EQ(sortedIds(v.display->getHiddenGeometricIds()), (std::vector<std::uint32_t>{6}));
    EXPECT_EQ(changed.count(), 1);
  }
  // The viewer, and its display with it, is gone.
  kept->undo();
  kept->redo();

  // A command without a display must survive both calls. There is nothing to compare; getting
  // through is the test.
  kv::client::UpdateHiddenSelectionCommand without(QStringLiteral("none"), nullptr, idsOf({1}));
  without.redo();
  without.undo();
}

TEST(LumerisQuickHide, TheSelectedAnnotationsAreHiddenToo) {
  QuickHideViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::AnnotationViewManager* annotations = v.plugin->editAnnotationViewManager();
  ASSERT_NE(annotations, nullptr);

  struct Row {
    const char* what;
    std::vector<std::uint32_t> selectedInstances;
    std::vector<std::uint32_t> selectedAnnotations;
    std::vector<std::uint32_t> hiddenAnnotations;
    int steps;
  };
  // The rows build on each other: 17 and 41 stay hidden from the first, so hiding 8 gives {8, 17,
  // 41} in the second. The hidden annotations are compared unsorted, so they must come back
  // ascending although 41 is selected before 17.
  const Row rows[] = {
      {"annotations only: no command", {}, {41, 17}, {17, 41}, 0},
      {"with instances: one command", {5}, {8}, {8, 17, 41}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.selectedInstances.empty())
      v.selection->clearSelection(nullptr);
    else
      v.selection->setSelection(idsOf(row.selectedInstances), kv::client::Selection::Replace, nullptr);
    // Toggling selects only because the annotation selection is empty at the start of each row;
    // the check after the trigger guards that for the next one.
    for (std::uint32_t id : row.selectedAnnotations) annotations->toggleSelection(id);
    ASSERT_TRUE(annotations->hasSelection());
    const int before = v.stack().count();
    v.action->trigger();
    EXPECT_EQ(annotations->getHiddenAnnotations(), row.hiddenAnnotations);
    EXPECT_FALSE(annotations->hasSelection());
    EXPECT_EQ(v.stack().count(), before + row.steps);
  }
  EXPECT_EQ(sortedIds(v.display->getHiddenGeometricIds()), (std::vector<std::uint32_t>{5}));
}

} // namespace
