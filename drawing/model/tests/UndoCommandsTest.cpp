/*
 * Runs the undo commands on small models and checks that undo() restores what redo() changed. Most
 * tests push a command on a QUndoStack, which takes ownership and calls redo() at once, so the
 * effect is visible right after push(). Models are declared before their stacks, so that the stack
 * and its commands go first.
 */
#include "SignalLog.h"

#include <Drawing/CreateCommand.h>
#include <Drawing/DeleteCommand.h>
#include <Drawing/PrimitiveLine.h>
#include <Drawing/PrimitiveModel.h>
#include <Drawing/PrimitiveRectangle.h>
#include <Drawing/ReorganizeCommand.h>
#include <Drawing/UpdateCommand.h>
#include <Drawing/UpdateParametersCommand.h>

#include <QUndoStack>

#include <gtest/gtest.h>

using namespace kv::drawing::model;

namespace {

// The colours are written alpha first, so "#80445566" is a half-transparent 44, 55, 66. All three
// style values are set so that a lost one shows after an undo.
QVariantMap rectangleMap(double x) {
  return {{"type", "Rectangle"},
          {"rect", QVariantList{x, 0.0, 10.0, 10.0}},
          {"parameters", QVariantMap{{"borderColor", "#ff112233"}, {"fillColor", "#80445566"}, {"borderSize", 2}}}};
}

/// [A, B, C] as rectangles at x = 0, 1, 2.
void fillAbc(PrimitiveModel& model) {
  for (int i = 0; i < 3; ++i) model.addPrimitive(rectangleMap(i));
}

QList<double> order(const PrimitiveModel& model) {
  QList<double> xs;
  for (int i = 0; i < model.count(); ++i) xs << static_cast<const PrimitiveRectangle*>(model.get(i))->rect().x();
  return xs;
}

PrimitiveRectangle* rectangle(PrimitiveModel& model, int index) {
  return static_cast<PrimitiveRectangle*>(model.get(index));
}

} // namespace

TEST(UndoCommands, CreateRecordsIndicesAndUndoesLastFirst) {
  PrimitiveModel model;
  fillAbc(model);
  QUndoStack stack;
  // The stack owns the command once pushed; the pointer kept here is only for reading the indices.
  auto* create = new CreateCommand(&model, {rectangleMap(3), rectangleMap(4)});
  stack.push(create);
  EXPECT_EQ(create->indices(), (QList<int>{3, 4}));
  EXPECT_EQ(create->text(), "Create primitive");
  drawingtest::SignalLog log;
  log.watchModel(&model);
  stack.undo();
  // Removal goes from the last index to the first: taking out 3 before 4 would shift the other one
  // down and leave index 4 naming nothing.
  EXPECT_EQ(log.take(), (QStringList{"removed 4", "modified", "removed 3", "modified"}));
  EXPECT_EQ(order(model), (QList<double>{0, 1, 2}));
  stack.redo();
  EXPECT_EQ(create->indices(), (QList<int>{3, 4}));
  EXPECT_EQ(order(model), (QList<double>{0, 1, 2, 3, 4}));

  auto* partly = new CreateCommand(&model, {rectangleMap(5), {{"type", "Circle"}}});
  stack.push(partly);
  // The refused map keeps its place in the list as -1, so that indices line up with the maps
  // given; undo must skip it and remove only index 5.
  EXPECT_EQ(partly->indices(), (QList<int>{5, -1}));
  stack.undo();
  EXPECT_EQ(model.count(), 5);
}

TEST(UndoCommands, DeleteThenUndoMakesANewEqualPrimitive) {
  PrimitiveModel model;
  fillAbc(model);
  QVariantMap before;
  // The state is compared as a map, because undo builds a new primitive and pointers cannot be
  // compared.
  model.get(1)->toQVariantMap(before);
  QUndoStack stack;
  stack.push(new DeleteCommand(&model, 1));
  EXPECT_EQ(order(model), (QList<double>{0, 2}));
  drawingtest::SignalLog log;
  log.watchModel(&model);
  stack.undo();
  // The rectangle at x = 2 had dropped to z 1 on deletion and moves back to 2 before the restored
  // one is announced.
  EXPECT_EQ(log.take(), (QStringList{"z 2", "added 1", "modified"}));
  QVariantMap after;
  model.get(1)->toQVariantMap(after);
  EXPECT_EQ(after, before);

  // An index that names nothing saves nothing and restores nothing.
  stack.push(new DeleteCommand(&model, 7));
  stack.undo();
  EXPECT_EQ(model.count(), 3);
}

TEST(UndoCommands, ReorganizeAndBack) {
  // Covers a move to the front by the kFront constant, one to the back and one between neighbours;
  // undo has to find where the primitive ended up, which for kFront is index 2 of three.
  const struct {
    int source, target;
    QList<double> moved;
  } cases[] = {{0, ReorganizeCommand::kFront, {1, 2, 0}}, {2, 0, {2, 0, 1}}, {0, 1, {1, 0, 2}}};
  for (const auto& c : cases) {
    PrimitiveModel model;
    fillAbc(model);
    QUndoStack stack;
    stack.push(new ReorganizeCommand(&model, c.source, c.target));
    EXPECT_EQ(order(model), c.moved) << c.source << " to " << c.target;
    stack.undo();
    EXPECT_EQ(order(model), (QList<double>{0, 1, 2})) << c.source << " to " << c.target;
  }
}

TEST(UndoCommands, UpdatePropertyCapturesTheOldValue) {
  PrimitiveModel model;
  model.addPrimitive({{"type", "Rectangle"}, {"rect", QVariantList{0, 0, 1, 1}}, {"parameters", QVariantMap{{"borderSize", 1}}}});
  model.addPrimitive({{"type", "Line"}, {"line", QVariantList{0, 0, 1, 1}}});
  drawingtest::SignalLog log;
  log.watch(rectangle(model, 0), &PrimitiveRectangle::borderSizeChanged, "borderSize");
  log.watch(rectangle(model, 0), &PrimitiveInterface::modified, "own modified");
  log.watch(&model, &PrimitiveModel::modified, "model modified");
  QUndoStack stack;
  // The old value 1 is read while the command is constructed, before push() writes 4.
  stack.push(new UpdateCommand(&model, 0, "borderSize", 4));
  EXPECT_EQ(rectangle(model, 0)->borderSize(), 4);
  stack.undo();
  EXPECT_EQ(rectangle(model, 0)->borderSize(), 1);
  // Undo goes through the same setter as redo, so listeners get the same three signals both times.
  EXPECT_EQ(log.take(), (QStringList{"borderSize", "model modified", "own modified", "borderSize", "model modified",
                                     "own modified"}));

  auto* line = static_cast<PrimitiveLine*>(model.get(1));
  stack.push(new UpdateCommand(&model, 1, "arrowHeadEnd", 7));
  // The line refuses 7 and keeps 1, so the command changes nothing; undo then writes 1 over 1.
  EXPECT_EQ(line->arrowHeadEnd(), 1);
  stack.undo();
  EXPECT_EQ(line->arrowHeadEnd(), 1);
}

TEST(UndoCommands, UpdateParametersReplacesTheWholeStyle) {
  PrimitiveModel model;
  fillAbc(model);
  QUndoStack stack;
  stack.push(new UpdateParametersCommand(&model, 1, {{"borderSize", 3}}));
  EXPECT_EQ(rectangle(model, 1)->borderSize(), 3);
  // The new map names only the border size; the colours it leaves out are reset to invalid and not
  // kept from before.
  EXPECT_FALSE(rectangle(model, 1)->borderColor().isValid());
  EXPECT_FALSE(rectangle(model, 1)->fillColor().isValid());
  stack.undo();
  EXPECT_EQ(rectangle(model, 1)->borderSize(), 2);
  EXPECT_EQ(rectangle(model, 1)->borderColor(), QColor(0x11, 0x22, 0x33, 0xff));
  EXPECT_EQ(rectangle(model, 1)->fillColor(), QColor(0x44, 0x55, 0x66, 0x80));
}

TEST(UndoCommands, CommandsWithoutModelOrPrimitiveDoNothing) {
  // No stack here, so the vector owns the commands and redo() and undo() are called by hand.
  std::vector<std::unique_ptr<QUndoCommand>> commands;
  commands.emplace_back(new CreateCommand(nullptr, {rectangleMap(0)}));
  commands.emplace_back(new DeleteCommand(nullptr, 0));
  commands.emplace_back(new ReorganizeCommand(nullptr, 0, -1));
  commands.emplace_back(new UpdateCommand(nullptr, 0, "borderSize", 3));
  commands.emplace_back(new UpdateParametersCommand(nullptr, 0, {}));
  for (auto& command : commands) {
    command->redo();
    command->undo();
  }
  // A model destroyed before the commands that name it.
  auto gone = std::make_unique<PrimitiveModel>();
  fillAbc(*gone);
  QUndoStack stack;
  stack.push(new DeleteCommand(gone.get(), 1));
  stack.push(new UpdateParametersCommand(gone.get(), 0, {{"borderSize", 3}}));
  // Both commands still name this model; the undo and redo calls below must notice that it is
  // gone. Reaching the end without a crash is the check.
  gone.reset();
  stack.undo();
  stack.undo();
  stack.redo();

  PrimitiveModel model;
  // The model exists but index 4 names nothing, so there is no old value to read and nothing to
  // write to.
  UpdateCommand absent(&model, 4, "borderSize", 3);
  absent.redo();
  absent.undo();
  UpdateParametersCommand absentParameters(&model, 4, {});
  absentParameters.redo();
  EXPECT_EQ(model.count(), 0);
}
