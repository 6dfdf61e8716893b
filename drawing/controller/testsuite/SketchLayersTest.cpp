// The invisible layers: context menus asked on items or on empty space, the
// wheel let through, areas announced once per change; and picture ids.
#include <Drawing/EventHandler.h>
#include <Drawing/ImageResourceId.h>
#include <Drawing/RubberSurface.h>
#include <Drawing/Scene.h>

#include <gtest/gtest.h>

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneWheelEvent>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>

namespace kv::drawing::controller {
namespace {

// The layer is installed as event filter on its own child, so an event sent to the rectangle
// passes through the layer first.
TEST(SketchLayers, SceneFilterTakesTheMenuAndPassesTheWheel) {
  QGraphicsScene graphics;
  auto* layer = new Scene();
  graphics.addItem(layer);
  auto* item = new QGraphicsRectItem(0, 0, 10, 10, layer);
  // Qt accepts a scene event filter only between items of the same scene, so the layer has to be
  // added before this call.
  item->installSceneEventFilter(layer);
  QSignalSpy asked(layer, &Scene::contextMenuRequested);

  QGraphicsSceneContextMenuEvent menu(QEvent::GraphicsSceneContextMenu);
  // A new event starts out accepted; clearing that first means the acceptance checked below comes
  // from the delivery.
  menu.ignore();
  graphics.sendEvent(item, &menu);
  EXPECT_TRUE(menu.isAccepted());
  ASSERT_EQ(asked.size(), 1);
  // The signal carries the item the menu was asked on, not the layer that caught it.
  EXPECT_EQ(asked[0][0].value<QGraphicsItem*>(), item);

  QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
  // The reverse start: accepted beforehand, so the delivery itself must clear the flag.
  wheel.accept();
  graphics.sendEvent(item, &wheel);
  // The rectangle item takes no wheel itself; ignored, it reaches the view.
  EXPECT_FALSE(wheel.isAccepted());
  EXPECT_EQ(asked.size(), 1);
}

TEST(SketchLayers, EventHandlerReportsEmptySpace) {
  QGraphicsScene graphics;
  auto* handler = new EventHandler();
  graphics.addItem(handler);
  QSignalSpy asked(handler, &EventHandler::contextMenuRequested);
  QGraphicsSceneContextMenuEvent menu(QEvent::GraphicsSceneContextMenu);
  graphics.sendEvent(handler, &menu);
  ASSERT_EQ(asked.size(), 1);
  // With no item under the menu, the handler passes itself as the argument.
  EXPECT_EQ(asked[0][0].value<QGraphicsItem*>(), handler);

  QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
  press.setButton(Qt::LeftButton);
  graphics.sendEvent(handler, &press);
  // The press was accepted when built, so this shows that the handler lets it go on to whatever
  // lies beneath.
  EXPECT_FALSE(press.isAccepted());
}

// Three calls give two signals: the first area counts, its repeat does not, and the null rectangle
// counts as a change again.
template <typename Layer> void expectOneRectChangePerValue() {
  Layer layer;
  QSignalSpy changed(&layer, &Layer::rectChanged);
  layer.setRect(QRectF(-960, -540, 1920, 1080));
  layer.setRect(QRectF(-960, -540, 1920, 1080));
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(layer.boundingRect(), QRectF(-960, -540, 1920, 1080));
  layer.setRect(QRectF());
  EXPECT_EQ(changed.size(), 2);
}

TEST(SketchLayers, AreaIsAnnouncedOncePerChange) {
  expectOneRectChangePerValue<RubberSurface>();
  expectOneRectChangePerValue<EventHandler>();
}

TEST(ImageResourceIds, MatchTheRecipeAndRepeat) {
  // Reference values worked out apart from this code.
  EXPECT_EQ(ImageResourceId::fromBase64Png(""), "img_2jmj7l5rSw0yVb/vlWAYkK/YBwkAAAAA.png");
  EXPECT_EQ(ImageResourceId::fromBase64Png("iVBORw0KGgo="), "img_4VVUOunAvQBQE/OJurr4f8yGZC4MAAAA.png");

  QImage image(16, 8, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const QPixmap pixmap = QPixmap::fromImage(image);
  const QByteArray id = ImageResourceId::fromPixmap(pixmap);
  // 4 characters of "img_", 32 of digest text and 4 of ".png" make 40.
  EXPECT_EQ(id.size(), 40);
  EXPECT_TRUE(id.startsWith("img_"));
  EXPECT_TRUE(id.endsWith(".png"));
  // A copy is a separate pixmap with equal pixels, so the id has to follow from content, not from
  // object identity.
  EXPECT_EQ(ImageResourceId::fromPixmap(pixmap.copy()), id);
  image.fill(Qt::blue);
  EXPECT_NE(ImageResourceId::fromPixmap(QPixmap::fromImage(image)), id);
}

} // namespace
} // namespace kv::drawing::controller
