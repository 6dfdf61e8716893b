/*
 * Checks how PrimitiveModel keeps its list, the z of its primitives and its signals in step. Tests
 * fill a model with rectangles told apart by their x, attach a SignalLog, run an operation and
 * compare both the recorded signals and the resulting order. Further tests cover setters that must
 * stay silent, destruction, a receiver that calls back into the model, and a large load.
 */
#include "SignalLog.h"

#include <Drawing/PrimitiveLine.h>
#include <Drawing/PrimitiveModel.h>
#include <Drawing/PrimitiveRectangle.h>
#include <Drawing/PrimitiveText.h>

#include <gtest/gtest.h>

#include <functional>

using kv::drawing::model::PrimitiveInterface;
using kv::drawing::model::PrimitiveLine;
using kv::drawing::model::PrimitiveModel;
using kv::drawing::model::PrimitiveRectangle;
using kv::drawing::model::PrimitiveText;

namespace {

QVariantMap rectangleMap(double x) {
  return {{"type", "Rectangle"}, {"rect", QVariantList{x, 0.0, 10.0, 10.0}}};
}

/// A model holding rectangles at x = 0, 1, 2 ... (the x tells them apart).
void fill(PrimitiveModel& model, int count) {
  for (int i = 0; i < count; ++i) model.addPrimitive(rectangleMap(i));
}

/// The x of each listed rectangle, back to front, and whether every z
/// holds its index.
QList<double> order(const PrimitiveModel& model, bool* zConsistent = nullptr) {
  QList<double> xs;
  bool consistent = true;
  for (int i = 0; i < model.count(); ++i) {
    // The cast is unchecked, so this helper may only be given models that hold nothing but
    // rectangles.
    const auto* rectangle = static_cast<const PrimitiveRectangle*>(model.get(i));
    xs << rectangle->rect().x();
    // Position in the list and z must agree after every operation; the expected order alone would
    // not show a missed renumbering.
    consistent = consistent && rectangle->z() == i;
  }
  if (zConsistent) *zConsistent = consistent;
  return xs;
}

// One operation on a model of `before` rectangles, with the signals it must emit and the x values
// left, back to front.
struct SignalCase {
  const char* name;
  int before;
  std::function<void(PrimitiveModel&)> operation;
  QStringList emitted;
  QList<double> after;
};

} // namespace

// Renumbering comes before the announcement on insertion, but after it on removal. Inserting at 0
// before three first moves the old ones to z 1, 2 and 3, then emits "added 0". Removing index 1 of
// three emits "removed 1", then the last one drops to z 1. Clearing goes from the back, so no
// remaining primitive ever changes its z. Calls that change nothing emit nothing, not even
// "modified".
TEST(PrimitiveModel, OperationsEmitTheirSignalsInOrder) {
  const SignalCase cases[] = {
      {"add to empty", 0, [](PrimitiveModel& m) { EXPECT_EQ(m.addPrimitive(rectangleMap(7)), 0); },
       {"added 0", "modified"}, {7}},
      {"insert at 0 before three", 3, [](PrimitiveModel& m) { m.insertPrimitive(rectangleMap(7), 0); },
       {"z 1", "z 2", "z 3", "added 0", "modified"}, {7, 0, 1, 2}},
      {"insert past the end is clamped", 2, [](PrimitiveModel& m) { m.insertPrimitive(rectangleMap(7), 9); },
       {"added 2", "modified"}, {0, 1, 7}},
      {"insert before the start is clamped", 1, [](PrimitiveModel& m) { m.insertPrimitive(rectangleMap(7), -4); },
       {"z 1", "added 0", "modified"}, {7, 0}},
      {"clear of three", 3, [](PrimitiveModel& m) { m.clear(); },
       {"removed 2", "modified", "removed 1", "modified", "removed 0", "modified"}, {}},
      {"remove the middle", 3, [](PrimitiveModel& m) { m.removePrimitive(1); }, {"removed 1", "z 1", "modified"}, {0, 2}},
      {"remove count", 3, [](PrimitiveModel& m) { m.removePrimitive(3); }, {}, {0, 1, 2}},
      {"remove -1", 3, [](PrimitiveModel& m) { m.removePrimitive(-1); }, {}, {0, 1, 2}},
      {"front of 0", 3, [](PrimitiveModel& m) { m.moveToFront(0); }, {"z 0", "z 1", "z 2", "modified"}, {1, 2, 0}},
      {"back of 2", 3, [](PrimitiveModel& m) { m.moveToBack(2); }, {"z 0", "z 1", "z 2", "modified"}, {2, 0, 1}},
      {"move past the end is clamped", 3, [](PrimitiveModel& m) { m.moveTo(0, 7); },
       {"z 0", "z 1", "z 2", "modified"}, {1, 2, 0}},
      {"move from outside", 3, [](PrimitiveModel& m) { m.moveTo(3, 0); }, {}, {0, 1, 2}},
      {"unknown type", 1, [](PrimitiveModel& m) { EXPECT_EQ(m.addPrimitive({{"type", "rectangle"}}), -1); }, {}, {0}},
      {"absent type", 1, [](PrimitiveModel& m) { m.insertPrimitive({{"rect", QVariantList{1, 2, 3, 4}}}, 0); }, {},
       {0}},
      {"rejected form", 1, [](PrimitiveModel& m) { EXPECT_EQ(m.addPrimitive({{"type", "Rectangle"}}), -1); }, {},
       {0}},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    PrimitiveModel model;
    fill(model, c.before);
    drawingtest::SignalLog log;
    // Attached only after fill(), so that the signals of the setup stay out of the comparison.
    log.watchModel(&model);
    c.operation(model);
    EXPECT_EQ(log.take(), c.emitted);
    bool zConsistent = false;
    EXPECT_EQ(order(model, &zConsistent), c.after);
    EXPECT_TRUE(zConsistent);
  }
}

TEST(PrimitiveModel, ListedPrimitiveChangesReachTheModelOnce) {
  PrimitiveModel model;
  fill(model, 2);
  auto* rectangle = static_cast<PrimitiveRectangle*>(model.get(1));
  drawingtest::SignalLog log;
  log.watch(rectangle, &PrimitiveRectangle::borderSizeChanged, "borderSize");
  log.watch(rectangle, &PrimitiveInterface::modified, "own modified");
  log.watch(&model, &PrimitiveModel::modified, "model modified");
  rectangle->setBorderSize(4);
  // The model hears the primitive's modified() through a connection made
  // before the test's, so it is recorded first.
  EXPECT_EQ(log.take(), (QStringList{"borderSize", "model modified", "own modified"}));
  // Setting the value it already has must emit nothing.
  rectangle->setBorderSize(4);
  // A change of z does not count as a modification; otherwise each reordering would report
  // "modified" once per moved primitive.
  rectangle->setZ(9);
  EXPECT_EQ(log.take(), QStringList{});

  // A removed primitive no longer speaks for the model.
  model.removePrimitive(1);
  // Discards the signals of the removal, which are not the subject here.
  log.take();
  EXPECT_EQ(model.indexOf(rectangle), -1);
  EXPECT_EQ(model.get(1), nullptr);
}

TEST(PrimitiveModel, SettersStoreAndSignalOnlyChanges) {
  PrimitiveLine line;
  drawingtest::SignalLog log;
  log.watch(&line, &PrimitiveLine::arrowHeadEndChanged, "arrowHeadEnd");
  log.watch(&line, &PrimitiveLine::arrowHeadStartSizeChanged, "arrowHeadStartSize");
  log.watch(&line, &PrimitiveLine::lineChanged, "line");
  log.watch(&line, &PrimitiveInterface::zChanged, "z");
  log.watch(&line, &PrimitiveInterface::modified, "modified");
  // 6 is refused and 5, further down, accepted; a refused value leaves the old one in place and
  // emits nothing.
  line.setArrowHeadEnd(6);
  line.setArrowHeadStartSize(-1);
  line.setLine(QLineF(0, 0, 1e-13, 0)); // within Qt's fuzzy equality of points
  EXPECT_EQ(log.take(), QStringList{});
  EXPECT_EQ(line.arrowHeadEnd(), 1);
  EXPECT_EQ(line.arrowHeadStartSize(), 9);
  line.setArrowHeadEnd(5);
  line.setZ(2);
  EXPECT_EQ(log.take(), (QStringList{"arrowHeadEnd", "modified", "z"}));

  PrimitiveText text;
  log.watch(&text, &PrimitiveText::htmlChanged, "html");
  log.watch(&text, &PrimitiveText::widthChanged, "width");
  // A null QString compares equal to an empty one, so this is no change to a new text.
  text.setHtml(QString());
  EXPECT_EQ(log.take(), QStringList{});
  // NaN is unequal to itself, so the second call counts as a change too and signals again.
  text.setWidth(std::numeric_limits<float>::quiet_NaN());
  text.setWidth(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(log.take(), (QStringList{"width", "width"}));
}

// The model is held by pointer so that it can be destroyed while the log still lives to record it.
// Receivers hear of each removal, last first, before "destroyed".
TEST(PrimitiveModel, DestructionClearsThenAnnounces) {
  auto model = std::make_unique<PrimitiveModel>();
  fill(*model, 2);
  drawingtest::SignalLog log;
  log.watchModel(model.get());
  log.watch(model.get(), &PrimitiveModel::modelDestroyed, "destroyed");
  model.reset();
  EXPECT_EQ(log.take(), (QStringList{"removed 1", "modified", "removed 0", "modified", "destroyed"}));
}

// A receiver of primitiveRemoved that removes the same primitive itself
// must not make the model delete it twice.
TEST(PrimitiveModel, ReentrantRemovalDeletesOnce) {
  PrimitiveModel model;
  fill(model, 3);
  bool reentered = false;
  QObject::connect(&model, &PrimitiveModel::primitiveRemoved, &model, [&model, &reentered](int index) {
    // Stops the recursion, as the removal below can emit the same signal again.
    if (reentered) return;
    reentered = true;
    model.removePrimitive(index);
  });
  model.removePrimitive(1);
  // The inner call takes out x = 1, after which index 1 names x = 2; the outer call must not go on
  // to remove that one as well.
  EXPECT_EQ(order(model), (QList<double>{0, 2}));
}

// Loading is linear in the number of primitives: only positions from the
// change on are renumbered, and a rejected map costs no search among the
// model's children.
TEST(PrimitiveModel, WideSketchLoads) {
  QVariantList primitives;
  for (int i = 0; i < 100000; ++i) primitives << rectangleMap(i);
  QVariantMap rejected = rectangleMap(0);
  rejected["rect"] = QVariantList{1.0, 2.0, 3.0};
  // The rejected maps come after the accepted ones, so each is tried while the model already holds
  // 100000 primitives, where a search per rejection would cost most.
  for (int i = 0; i < 100000; ++i) primitives << rejected;
  PrimitiveModel model;
  ASSERT_TRUE(model.fromQVariantMap({{"drawingVersion", 2}, {"primitives", primitives}}));
  ASSERT_EQ(model.count(), 100000);
  EXPECT_EQ(model.get(99999)->z(), 99999.0);
  model.moveToBack(99999);
  // This is another primitive than above: the one with x = 99998 has moved up from z 99998, as the
  // move to the back shifts every other one by a place.
  EXPECT_EQ(model.get(99999)->z(), 99999.0);
  EXPECT_EQ(static_cast<PrimitiveRectangle*>(model.get(0))->rect().x(), 99999.0);
}
