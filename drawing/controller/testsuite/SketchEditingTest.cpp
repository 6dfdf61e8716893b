// Binding, selection, style, deletion and mouse edits of a sketch through
// the controller, on a real action manager and undo stack.
#include "SketchFixture.h"

#include <Drawing/CornerGrabber.h>
#include <Drawing/PrimitiveRectangle.h>

#include "QzLogCapture.h"

#include <QBuffer>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSignalSpy>
#include <QTest>

namespace kv::drawing::controller::testing {
namespace {

using Editing = SketchFixture;

int itemCount(const QGraphicsScene& scene) {
  QSet<QObject*> items;
  for (QGraphicsItem* graphics : scene.items())
    if (QObject* item = graphics->data(DrawingItem::sKey).value<QObject*>()) items.insert(item);
  return items.size();
}

TEST_F(Editing, BindingMakesOneItemPerPrimitiveAndFollowsTheModel) {
  add(rectangleAt(0, 0));
  add({{"type", "Line"}, {"line", QVariantList{0, 0, 10, 10}}});
  add({{"type", "Text"}, {"pos", QVariantList{0, 0}}, {"width", 100}, {"html", "t"}});
  EXPECT_EQ(itemCount(scene), 3);
  controller.setModel(&sketch, &resources);  // the bound one: nothing happens
  EXPECT_EQ(itemCount(scene), 3);
  sketch.removePrimitive(0);
  EXPECT_EQ(itemCount(scene), 2);

  model::PrimitiveModel other;
  other.addPrimitive(rectangleAt(1, 1));
  controller.setVisible(true, true);
  controller.setModel(&other, nullptr);
  EXPECT_EQ(itemCount(scene), 1);
  EXPECT_FALSE(controller.isVisible());  // a new sketch starts dimmed at once
  EXPECT_EQ(controller.rootOpacity(), 0.5);

  {
    model::PrimitiveModel legend;
    legend.addPrimitive(rectangleAt(2, 2));
    controller.setLegendModel(&legend);
    EXPECT_EQ(itemCount(scene), 2);
  }  // a model destroyed while bound takes its items with it
  EXPECT_EQ(itemCount(scene), 1);
}

// A primitive deleted outside the model leaves the sketch and the scene at
// once: the model drops its entry (the later ones move down) and the
// controller its item, and neither keeps a pointer to it (the model's
// destruction at the end of the test used to reach the dangling entry).
TEST_F(Editing, APrimitiveDeletedOutsideTheModelLeavesBoth) {
  for (int i = 0; i < 3; ++i) add(rectangleAt(10.0 * i, 0));
  model::PrimitiveInterface* last = sketch.get(2);
  itemAt(1)->graphicsItem()->setSelected(true);
  QSignalSpy modified(&sketch, &model::PrimitiveModel::modified);
  delete sketch.get(1);
  EXPECT_EQ(sketch.count(), 2);
  EXPECT_EQ(sketch.get(1), last);
  EXPECT_EQ(last->z(), 1);
  EXPECT_EQ(sketch.indexOf(last), 1);
  EXPECT_GE(modified.count(), 1);
  EXPECT_EQ(itemCount(scene), 2);
  EXPECT_TRUE(controller.activePrimitives().empty());
  EXPECT_NE(itemAt(1), nullptr);
  QVariantMap written;
  EXPECT_TRUE(sketch.toQVariantMap(written));
  EXPECT_EQ(written.value("primitives").toList().size(), 2);
}

TEST_F(Editing, SelectionKeepsEditedOrderAndMergesParameters) {
  add(rectangleAt(0, 0));  // A, index 0 after the others are added in front
  add(rectangleAt(200, 0));
  add({{"type", "Line"}, {"line", QVariantList{0, 200, 100, 200}}});
  sketch.get(0)->setParameters({{"borderColor", "#ff0000"}, {"borderSize", 3}});
  sketch.get(1)->setParameters({{"borderColor", "#00ff00"}, {"borderSize", 3}});
  DrawingItem* a = itemAt(0);
  DrawingItem* b = itemAt(1);
  DrawingItem* c = itemAt(2);
  ASSERT_TRUE(a && b && c);

  a->graphicsItem()->setSelected(true);
  b->graphicsItem()->setSelected(true);
  EXPECT_EQ(controller.activePrimitives(), (std::vector{a->primitive(), b->primitive()}));
  QVariantMap second;
  sketch.get(1)->getParameters(second);
  EXPECT_EQ(controller.parameters().value("borderColor"), second.value("borderColor"));  // the later wins
  EXPECT_TRUE(a->isActive() && b->isActive() && !c->isActive());

  {  // A and B edited, the selection becomes B and C in one change
    const QSignalBlocker quiet(&scene);
    a->graphicsItem()->setSelected(false);
    c->graphicsItem()->setSelected(true);
  }
  QMetaObject::invokeMethod(&controller, "onSelectionChanged");
  EXPECT_EQ(controller.activePrimitives(), (std::vector{b->primitive(), c->primitive()}));
  EXPECT_FALSE(a->isActive());
  // Every key of every edited item, the line's arrow heads included.
  EXPECT_TRUE(controller.parameters().contains("arrowHeadEnd"));
  EXPECT_TRUE(controller.parameters().contains("fillColor"));

  scene.clearSelection();
  EXPECT_TRUE(controller.activePrimitives().empty());
}

TEST_F(Editing, ParametersRestyleTheEditedItemsAsOneStep) {
  add(rectangleAt(0, 0));
  add(rectangleAt(200, 0));
  itemAt(0)->graphicsItem()->setSelected(true);
  itemAt(1)->graphicsItem()->setSelected(true);
  QSignalSpy changed(&controller, &DrawingController::parametersChanged);

  controller.setParameters(controller.parameters());  // equal: nothing
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(stack().count(), 0);

  QVariantMap style = controller.parameters();
  style["borderSize"] = 7;
  controller.setParameters(style);
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().command(0)->text(), "Update sketch parameters");
  EXPECT_EQ(stack().command(0)->childCount(), 2);
  QVariantMap read;
  sketch.get(1)->getParameters(read);
  EXPECT_EQ(read.value("borderSize").toInt(), 7);

  style["borderSize"] = 9;
  controller.setParameters(style, false);  // stored only
  EXPECT_EQ(stack().count(), 1);
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(controller.parameters().value("borderSize").toInt(), 9);
}

TEST_F(Editing, DeletionsTakeEachIndexAtTheirTurn) {
  for (double x : {0.0, 1.0, 2.0}) add(rectangleAt(x, 0));
  model::PrimitiveInterface* last = sketch.get(2);
  // Indexes worked out beforehand (0, 1) would delete the last one second.
  EXPECT_TRUE(controller.deletePrimitives({sketch.get(0), sketch.get(1)}));
  ASSERT_EQ(sketch.count(), 1);
  EXPECT_EQ(sketch.get(0), last);
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().command(0)->text(), "Delete sketch items");
  EXPECT_EQ(stack().command(0)->childCount(), 2);
  manager.editUndoStack().undo();
  EXPECT_EQ(sketch.count(), 3);
}

TEST_F(Editing, LaterDeletionSkipsWhatVanishedMeanwhile) {
  for (double x : {0.0, 1.0, 2.0}) add(rectangleAt(x, 0));
  model::PrimitiveInterface* kept = sketch.get(1);
  controller.deletePrimitiveLater(sketch.get(0));
  controller.deletePrimitiveLater(sketch.get(2));
  sketch.removePrimitive(0);  // an undo or a new sketch got there first
  const int fresh = add(rectangleAt(9, 9));  // may reuse the freed address
  ASSERT_EQ(sketch.count(), 3);
  QTest::qWait(0);
  QCoreApplication::processEvents();
  ASSERT_EQ(sketch.count(), 2);
  EXPECT_EQ(sketch.indexOf(kept), 0);
  EXPECT_EQ(stored(1, "rect").toList().value(0).toDouble(), 9.0) << fresh;
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().command(0)->childCount(), 1);

  controller.deletePrimitiveLater(sketch.get(0));
  sketch.clear();
  QTest::qWait(0);
  EXPECT_EQ(stack().count(), 1);  // nothing left: no empty step
}

TEST_F(Editing, MovingThreeItemsIsOneMacroWithOneUpdateEach) {
  add(rectangleAt(-300, -100));
  add({{"type", "Line"}, {"line", QVariantList{0, -100, 100, -50}}});
  add({{"type", "FreeForm"}, {"pos", QVariantList{200, -100}}, {"polygon", QVariantList{0, 0, 50, 0, 50, 50}}});
  for (int i = 0; i < 3; ++i) itemAt(i)->graphicsItem()->setSelected(true);
  ASSERT_EQ(controller.activePrimitives().size(), 3u);

  drag({-250, -75}, {-250 + 96, -75 + 48});  // the rectangle's centre, 40 by 20 pixels
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stack().command(0)->text(), "Move sketch items");
  EXPECT_EQ(stack().command(0)->childCount(), 3);
  EXPECT_EQ(stored(0, "rect").toList().value(0).toDouble(), -300 + 96);
  EXPECT_EQ(stored(1, "line").toList().value(0).toDouble(), 96);
  EXPECT_EQ(stored(2, "pos").toList().value(1).toDouble(), -100 + 48);

  // Press and release without a move commits nothing.
  mouse(QEvent::MouseButtonPress, at({-250 + 96, -75 + 48}), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, at({-250 + 96, -75 + 48}), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(stack().count(), 1);
}

view::CornerGrabber* handle(const QGraphicsScene& scene, int corner) {
  for (QGraphicsItem* item : scene.items())
    if (auto* grabber = dynamic_cast<view::CornerGrabber*>(item); grabber && grabber->isVisible() &&
                                                                   grabber->corner() == corner)
      return grabber;
  return nullptr;
}

TEST_F(Editing, ResizePastTheOppositeCornerNormalisesAndSwapsHandles) {
  add(rectangleAt(0, 0, 96, 48));
  itemAt(0)->graphicsItem()->setSelected(true);
  view::CornerGrabber* bottomRight = handle(scene, 3);
  ASSERT_NE(bottomRight, nullptr);
  EXPECT_EQ(bottomRight->pos(), QPointF(96, 48));

  drag({96, 48}, {-48, -48});
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(stored(0, "rect").toList(), (QVariantList{-48.0, -48.0, 48.0, 48.0}));
  EXPECT_EQ(bottomRight->corner(), 0);  // it goes on as the top-left one
  EXPECT_EQ(bottomRight->pos(), QPointF(-48, -48));
}

int shownHandles(const QGraphicsScene& scene) {
  int shown = 0;
  for (QGraphicsItem* item : scene.items())
    if (dynamic_cast<view::CornerGrabber*>(item) && item->isVisible()) ++shown;
  return shown;
}

// Handles of lines, pictures and free forms: the line's corner 0 moves its
// end point, a picture scales by the horizontal distance alone, and a free
// form that lost vertices hides the handles it has too many.
TEST_F(Editing, HandlesOfLinesPicturesAndFreeForms) {
  add({{"type", "Line"}, {"line", QVariantList{0, 0, 96, 48}}});
  itemAt(0)->graphicsItem()->setSelected(true);
  ASSERT_EQ(handle(scene, 0)->pos(), QPointF(96, 48));
  drag({96, 48}, {192, 48});
  EXPECT_EQ(stored(0, "line").toList(), (QVariantList{0.0, 0.0, 192.0, 48.0}));
  sketch.clear();

  QImage picture(240, 96, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "png");
  resources.addResource("img_test.png", png);
  add({{"type", "Image"}, {"center", QVariantList{0, 0}}, {"scale", 1.0}, {"resourceid", "img_test.png"}});
  itemAt(0)->graphicsItem()->setSelected(true);
  // The pixmap item's bounds are half a unit wider than its pixels.
  ASSERT_EQ(handle(scene, 3)->pos(), QPointF(120.5, 48.5));
  drag({120.5, 48.5}, {240.5, 288.5});
  EXPECT_NEAR(stored(0, "scale").toDouble(), 2.0, 0.01);
  sketch.clear();

  add({{"type", "FreeForm"}, {"pos", QVariantList{0, 0}}, {"polygon", QVariantList{0, 0, 96, 0, 96, 96, 0, 96}}});
  itemAt(0)->graphicsItem()->setSelected(true);
  EXPECT_EQ(shownHandles(scene), 4);
  sketch.get(0)->setProperty("polygon", QVariantList{0, 0, 96, 0, 96, 96});
  EXPECT_EQ(shownHandles(scene), 3);
  drag({96, 96}, {192, 96});
  EXPECT_EQ(stored(0, "polygon").toList(), (QVariantList{0.0, 0.0, 96.0, 0.0, 192.0, 96.0}));
}

// A stored picture whose header declares far more pixels than a sketch
// shows (here 100000 x 100000, 40 GB decoded, in a few bytes) is refused
// before decoding, with a warning; one that fits shows.
TEST_F(Editing, AnOversizedStoredPictureIsNotDecoded) {
  QByteArray huge = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000186a0000186a00806000000a8520bc8");
  huge += QByteArray::fromHex("0000000c49444154789c6360a00c000000400001b7347cef0000000049454e44ae426082");
  resources.addResource("img_huge.png", huge);
  QImage picture(24, 12, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(picture.save(&buffer, "png"));
  resources.addResource("img_fits.png", png);
  struct Case {
    const char* id;
    QSizeF bounds;
    int warnings;
  };
  for (const Case& c : {Case{"img_huge.png", QSizeF(0, 0), 1}, Case{"img_fits.png", QSizeF(24, 12), 0}}) {
    qztest::LogCapture log;
    add({{"type", "Image"}, {"center", QVariantList{0, 0}}, {"resourceid", c.id}});
    ASSERT_NE(itemAt(0), nullptr);
    const auto* pixmap = dynamic_cast<const QGraphicsPixmapItem*>(itemAt(0)->graphicsItem());
    ASSERT_NE(pixmap, nullptr);
    EXPECT_EQ(pixmap->pixmap().size(), c.bounds.toSize()) << c.id;
    int warnings = 0;
    for (const auto& line : log.lines())
      warnings += line.type == qz::WARNING && line.message.find("Sketch picture not loaded: resource " +
                                                                std::string(c.id)) != std::string::npos;
    EXPECT_EQ(warnings, c.warnings) << c.id;
    sketch.clear();
  }
}

TEST_F(Editing, ModeDragCreatesAndSelectsThePrimitive) {
  QSignalSpy complete(&controller, &DrawingController::creationComplete);
  controller.setMode("Ellipse");
  drag({0, 0}, {96, 48});
  ASSERT_EQ(sketch.count(), 1);
  EXPECT_EQ(sketch.get(0)->type(), "Ellipse");
  EXPECT_EQ(complete.count(), 1);
  EXPECT_EQ(controller.mode(), "");
  EXPECT_EQ(controller.activePrimitives(), std::vector{sketch.get(0)});
  EXPECT_EQ(stack().count(), 1);

  controller.setEditable(false);
  EXPECT_TRUE(controller.activePrimitives().empty());
  EXPECT_FALSE(controller.createPrimitive(rectangleAt(0, 0)));
}

// The scene goes first, or deletes everything it holds, with items shown
// and being edited; the sketch lives on and keeps changing, the controller
// is still driven, then it goes.
TEST(EditingLifetime, SceneMayGoOrClearWhileItemsAreEdited) {
  for (const bool cleared : {false, true}) {
    SCOPED_TRACE(cleared ? "scene cleared" : "scene destroyed");
    kal::kalActionManager manager{nullptr};
    CreateAction create(&manager);
    manager.addAction(&create);
    model::PrimitiveModel sketch;
    sketch.addPrimitive(rectangleAt(0, 0));
    sketch.addPrimitive({{"type", "Text"}, {"pos", QVariantList{0, 0}}, {"width", 100}, {"html", "t"}});
    auto scene = std::make_unique<QGraphicsScene>();
    auto controller = std::make_unique<DrawingController>(scene.get(), &manager);
    controller->setModel(&sketch, nullptr);
    controller->setEditable(true);
    for (QGraphicsItem* item : scene->items())
      if (item->flags() & QGraphicsItem::ItemIsSelectable) item->setSelected(true);
    ASSERT_EQ(controller->activePrimitives().size(), 2u);
    if (cleared)
      scene->clear();
    else
      scene.reset();
    EXPECT_TRUE(controller->activePrimitives().empty());
    sketch.get(0)->setProperty("rect", QRectF(1, 1, 5, 5));
    sketch.get(1)->setProperty("html", QString("u"));
    sketch.addPrimitive(rectangleAt(2, 2));
    sketch.removePrimitive(0);
    controller->setMode("Rectangle");
    controller->setEditable(false);
    controller->updateSize({800, 600});
    controller->setVisible(false, true);
    EXPECT_EQ(controller->mode(), "");
    controller.reset();
    EXPECT_EQ(sketch.count(), 2);
  }
}

TEST(EditingWithoutManager, OnlyDisplays) {
  QGraphicsScene scene;
  model::PrimitiveModel sketch;
  sketch.addPrimitive(rectangleAt(0, 0));
  DrawingController controller(&scene, nullptr);
  controller.setModel(&sketch, nullptr);
  controller.setEditable(true);
  EXPECT_FALSE(controller.createPrimitive(rectangleAt(1, 1)));
  EXPECT_FALSE(controller.deletePrimitives({sketch.get(0)}));
  EXPECT_FALSE(controller.updateModel(sketch.get(0), "rect", QRectF(0, 0, 1, 1)));
  controller.setParameters({{"borderSize", 4}});
  EXPECT_EQ(controller.parameters().value("borderSize").toInt(), 4);
  EXPECT_EQ(sketch.count(), 1);
}

} // namespace
} // namespace kv::drawing::controller::testing

namespace kv::drawing::controller::testing {
namespace {

// A pattern of opaque colours, as the 3D view's frame under the sketch.
QImage pattern(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  for (int y = 0; y < height; y += 8)
    for (int x = 0; x < width; x += 8) painter.fillRect(x, y, 8, 8, QColor((x * 3) % 256, (y * 7) % 256, 90));
  return image;
}

// What the scene shows over the pattern.
QImage shown(QGraphicsScene& scene, int width, int height) {
  QImage image = pattern(width, height);
  QPainter painter(&image);
  scene.render(&painter, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
  return image;
}

// An empty, dimmed sketch leaves the view as it was; a primitive added
// between two paints shows, tinted, in the next one; a shape being drawn on
// an empty sketch shows while it is drawn.
TEST_F(Editing, ADimmedSketchShowsWhatItHoldsFromTheNextPaintAndNothingWhenEmpty) {
  const QImage background = pattern(kWidth, kHeight);
  controller.setEditable(false);
  controller.setVisible(false, true);
  EXPECT_EQ(shown(scene, kWidth, kHeight), background);

  add(rectangleAt(-200, -100, 400, 200));
  const QImage dimmed = shown(scene, kWidth, kHeight);
  EXPECT_NE(dimmed, background);
  controller.setVisible(true, true);
  EXPECT_NE(shown(scene, kWidth, kHeight), dimmed);

  sketch.removePrimitive(0);
  controller.setVisible(false, true);
  EXPECT_EQ(shown(scene, kWidth, kHeight), background);
  controller.setEditable(true);
  controller.setMode(QStringLiteral("Rectangle"));
  mouse(QEvent::MouseButtonPress, at(QPointF(-100, -100)), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, at(QPointF(100, 100)), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(itemCount(scene), 0);
  EXPECT_NE(shown(scene, kWidth, kHeight), background);
  mouse(QEvent::MouseButtonRelease, at(QPointF(100, 100)), Qt::LeftButton, Qt::NoButton);
}

} // namespace
} // namespace kv::drawing::controller::testing
