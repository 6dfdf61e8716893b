// The drawing actions on a real action manager and undo stack.
#include <Drawing/BringToFrontAction.h>
#include <Drawing/CopyAction.h>
#include <Drawing/CreateAction.h>
#include <Drawing/DeleteAction.h>
#include <Drawing/PrimitiveInterface.h>
#include <Drawing/PrimitiveModel.h>
#include <Drawing/SendToBackAction.h>
#include <Drawing/UpdateAction.h>
#include <Drawing/UpdateParametersAction.h>

#include <KalKernel/kalActionManager.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRectF>
#include <QUndoStack>

#include <memory>

namespace kv::drawing::controller {
namespace {

// The x value also serves as a tag: tests give each rectangle its own and read it back with xOf()
// to see which primitive sits at an index.
QVariantMap rectangle(double x) {
  return {{"type", "Rectangle"}, {"rect", QVariantList{x, 0.0, 10.0, 10.0}}};
}

struct ActionsOnManager : ::testing::Test {
  kal::kalActionManager manager{nullptr};  // no application: no widget to add to
  model::PrimitiveModel sketch;
  const QUndoStack& stack() const { return manager.getUndoStack(); }
  // Reads the primitive through its stored form, where the first entry of "rect" is x. The index
  // must be a valid one.
  double xOf(int index) const {
    QVariantMap map;
    sketch.get(index)->toQVariantMap(map);
    return map.value("rect").toList().value(0).toDouble();
  }
};

TEST_F(ActionsOnManager, NamesTextsAndIcons) {
  const std::unique_ptr<kal::kalAction> actions[] = {
      std::make_unique<CreateAction>(&manager), std::make_unique<BringToFrontAction>(&manager),
      std::make_unique<SendToBackAction>(&manager), std::make_unique<DeleteAction>(&manager),
      std::make_unique<UpdateAction>(&manager), std::make_unique<UpdateParametersAction>(&manager),
      std::make_unique<CopyAction>(&manager)};
  const struct {
    const char* name;
    const char* text;
    bool icon;
  } expected[] = {{"DrawingCreateAction", "Create primitive", false},
                  {"DrawingBringToFrontAction", "Bring to front", true},
                  {"DrawingSendToBackAction", "Send to back", true},
                  {"DrawingDeleteAction", "Delete", true},
                  {"DrawingUpdateAction", "Update primitive property", false},
                  {"DrawingUpdateParametersAction", "Update primitive parameters", false},
                  {"DrawingCopyAction", "Copy", true}};
  // Actions and expectations are paired by position, so both arrays must keep the same order, and
  // the count here must follow when an action is added.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(actions[i]->getActionStdName(), expected[i].name);
    EXPECT_EQ(actions[i]->text(), expected[i].text);
    // Compares whether there is an icon, not which one.
    EXPECT_EQ(!actions[i]->icon().isNull(), expected[i].icon) << expected[i].name;
    EXPECT_TRUE(actions[i]->shortcut().isEmpty());
    EXPECT_TRUE(actions[i]->isEnabled());
  }
}

TEST_F(ActionsOnManager, CreateIsOneUndoStepOrNoneWhenNotUndoable) {
  CreateAction create(&manager);
  // Two definitions in one request make one command, so a single undo removes both.
  create.setData(&sketch, {rectangle(1), rectangle(2)}, true);
  create.trigger();
  ASSERT_EQ(sketch.count(), 2);
  EXPECT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().text(0), "Create primitive");
  manager.editUndoStack().undo();
  EXPECT_EQ(sketch.count(), 0);

  // With undoable false, runCommand() runs the command once and deletes it, and the stack is not
  // touched.
  create.setData(&sketch, {rectangle(3)}, false);
  create.trigger();
  create.trigger();  // the data stays: the change repeats
  EXPECT_EQ(sketch.count(), 2);
  EXPECT_EQ(stack().count(), 1);  // only the undone step, nothing new
  // The index is what settles it: a push would discard the undone step and leave the count at 1
  // again, but the index would then be 1.
  EXPECT_EQ(stack().index(), 0);
}

TEST_F(ActionsOnManager, ReorderAndDeleteByIndex) {
  CreateAction create(&manager);
  // Created without undo so that the stack starts empty and the count below covers the reordering
  // steps alone.
  create.setData(&sketch, {rectangle(0), rectangle(1), rectangle(2)}, false);
  create.trigger();
  BringToFrontAction front(&manager);
  SendToBackAction back(&manager);
  DeleteAction remove(&manager);

  // The x values go from 0, 1, 2 to 1, 2, 0.
  front.setData(&sketch, 0, true);
  front.trigger();
  EXPECT_EQ(xOf(2), 0.0);
  // Index 2 now holds x = 0; sending it back restores the order 0, 1, 2, which the next two steps
  // do not change.
  back.setData(&sketch, 2, true);
  back.trigger();
  EXPECT_EQ(xOf(0), 0.0);
  // Already at the front or back: still one command each.
  front.setData(&sketch, 2, true);
  front.trigger();
  back.setData(&sketch, 0, true);
  back.trigger();
  // Two real moves and two that change nothing: the stack neither merges nor drops any of them.
  EXPECT_EQ(stack().count(), 4);

  remove.setData(&sketch, 1, true);
  remove.trigger();
  EXPECT_EQ(sketch.count(), 2);
  manager.editUndoStack().undo();
  ASSERT_EQ(sketch.count(), 3);
  // The undo puts the primitive back at its old index, between its neighbours, and not at the end.
  EXPECT_EQ(xOf(1), 1.0);
}

TEST_F(ActionsOnManager, UpdatesUndoToTheGivenOrReadPreviousValue) {
  sketch.addPrimitive(rectangle(5));
  UpdateAction update(&manager);
  // 7 is neither the present x of 5 nor the new one of 9, so the undo shows which source the
  // command used.
  const QVariant given = QRectF(7, 0, 10, 10);
  update.setData(&sketch, 0, "rect", QRectF(9, 0, 10, 10), true, &given);
  update.trigger();
  EXPECT_EQ(xOf(0), 9.0);
  manager.editUndoStack().undo();
  EXPECT_EQ(xOf(0), 7.0);  // the value the caller gave, not the one read
  // No previous value this time. The sketch holds 7 from the undo before, so that is what the
  // command has to find for itself.
  update.setData(&sketch, 0, "rect", QRectF(11, 0, 10, 10), true, nullptr);
  update.trigger();
  manager.editUndoStack().undo();
  EXPECT_EQ(xOf(0), 7.0);  // read by the command before the change

  UpdateParametersAction style(&manager);
  QVariantMap before;
  sketch.get(0)->getParameters(before);
  QVariantMap changed = before;
  ASSERT_FALSE(changed.isEmpty());
  // Replaces the value of whichever key sorts first and leaves the other parameters as they were
  // read.
  changed.first() = QStringLiteral("#ff00ff00");
  style.setData(&sketch, 0, changed, true);
  style.trigger();
  QVariantMap now;
  sketch.get(0)->getParameters(now);
  // Without this check the comparison after the undo would also pass if the trigger had changed
  // nothing.
  EXPECT_NE(now, before);
  manager.editUndoStack().undo();
  // Emptied first so that no entry of the changed map can survive into the comparison.
  now.clear();
  sketch.get(0)->getParameters(now);
  EXPECT_EQ(now, before);
}

TEST_F(ActionsOnManager, CopyPutsOneCompactJsonArray) {
  sketch.addPrimitive(rectangle(1));
  sketch.addPrimitive(rectangle(2));
  // The action is given finished definitions, not a model and an index, so the test collects them
  // itself.
  QVariantList copied;
  for (int i = 0; i < sketch.count(); ++i) {
    QVariantMap map;
    sketch.get(i)->toQVariantMap(map);
    copied.append(map);
  }
  // Puts plain text on the clipboard first, so that the format check below can show that it was
  // replaced and not added to.
  QApplication::clipboard()->setText("before");
  CopyAction copy(&manager);
  copy.setData(copied);
  copy.trigger();
  const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  // The sketch format alone replaces what was there.
  EXPECT_EQ(data->formats(), QStringList{"application/x-com.3davavi:drawing"});
  const QByteArray text = data->data("application/x-com.3davavi:drawing");
  EXPECT_TRUE(text.startsWith('[')) << text.constData();
  EXPECT_FALSE(text.contains('\n'));
  // Two matches mean that both primitives are in the one array; the pattern has no space after the
  // colon, so it also requires the compact form.
  EXPECT_EQ(text.count("\"type\":\"Rectangle\""), 2) << text.constData();

  // An empty list still replaces the clipboard, with an empty array, so the two rectangles copied
  // before are gone.
  copy.setData({});
  copy.trigger();
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data("application/x-com.3davavi:drawing"), "[]");
}

} // namespace
} // namespace kv::drawing::controller
