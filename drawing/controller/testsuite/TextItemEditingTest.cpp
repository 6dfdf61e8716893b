// The text controller item: frame resizes, in-place typing, rich texts and
// the frame's looks, driven by mouse and keyboard on a shown view.
#include "SketchFixture.h"

#include <Drawing/CornerGrabber.h>
#include <Drawing/PrimitiveText.h>
#include <Drawing/Rectangle.h>
#include <Drawing/Text.h>

#include <QGraphicsTextItem>
#include <QTest>

namespace kv::drawing::controller::testing {
namespace {

class TextController : public SketchFixture {
protected:
  void SetUp() override {
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  }
  model::PrimitiveText* addText(bool rich) {
    add({{"type", "Text"}, {"pos", QVariantList{0, 0}}, {"width", 200}, {"html", "note"}, {"isRichText", rich}});
    auto* text = qobject_cast<model::PrimitiveText*>(sketch.get(0));
    EXPECT_NE(text, nullptr);
    if (text) text->setIsRichText(rich);
    return text;
  }
  view::Text* textItem() const { return dynamic_cast<view::Text*>(itemAt(0)->graphicsItem()); }
  // The frame: the rectangle half a unit below the text.
  view::Rectangle* frame() const {
    DrawingItem* item = itemAt(0);
    for (QGraphicsItem* graphics : scene.items())
      if (auto* r = dynamic_cast<view::Rectangle*>(graphics);
          r && r->data(DrawingItem::sKey).value<QObject*>() == item && r->zValue() == item->graphicsItem()->zValue() - 0.5)
        return r;
    return nullptr;
  }
  view::CornerGrabber* shownHandle(int corner) const {
    for (QGraphicsItem* graphics : scene.items())
      if (auto* h = dynamic_cast<view::CornerGrabber*>(graphics); h && h->isVisible() && h->corner() == corner)
        return h;
    return nullptr;
  }
  QString lastUpdateOf(const char* key) const { return stored(0, key).toString(); }
};

TEST_F(TextController, ResizeCommitsPositionThenWidth) {
  addText(false);
  textItem()->setSelected(true);
  view::CornerGrabber* bottomRight = shownHandle(3);
  ASSERT_NE(bottomRight, nullptr);
  const QPointF from = bottomRight->pos();
  EXPECT_EQ(from.x(), 200 + 12.0);
  drag(from, from + QPointF(96, 0));
  ASSERT_EQ(stack().count(), 2);  // "pos", then "width"
  EXPECT_EQ(stack().command(0)->text(), "Update property");
  EXPECT_EQ(stored(0, "pos").toList(), (QVariantList{0.0, 0.0}));
  EXPECT_FLOAT_EQ(stored(0, "width").toFloat(), 200 + 96);

  // Across the opposite side: a width below zero, committed as it is.
  const QPointF right = shownHandle(1)->pos();
  drag(right, right - QPointF(360, 0));
  EXPECT_LT(stored(0, "width").toFloat(), 0.0f);
}

TEST_F(TextController, TypingCommitsOnceAtFocusOut) {
  model::PrimitiveText* text = addText(false);
  textItem()->setSelected(true);
  ASSERT_TRUE(textItem()->hasFocus());
  textItem()->clearFocus();  // left without typing
  EXPECT_EQ(stack().count(), 0);

  scene.clearSelection();
  textItem()->setSelected(true);
  ASSERT_TRUE(textItem()->hasFocus());
  QTest::keyClicks(view.viewport(), "s!");
  EXPECT_EQ(stack().count(), 0);  // nothing while typing
  scene.clearSelection();  // the item stops being edited, which ends the editing
  ASSERT_EQ(stack().count(), 1);
  EXPECT_EQ(text->html(), "notes!");
  EXPECT_FALSE(text->isRichText());
}

TEST_F(TextController, RichTextIsNeverEditedAndSelectedByItsFrame) {
  addText(true);
  EXPECT_FALSE(textItem()->flags() & QGraphicsItem::ItemIsSelectable);
  EXPECT_FALSE(textItem()->hasCursor());
  frame()->setSelected(true);
  ASSERT_TRUE(itemAt(0)->isActive());
  EXPECT_EQ(textItem()->textInteractionFlags(), Qt::NoTextInteraction);
}

TEST_F(TextController, FrameLooksFollowTheState) {
  struct Look {
    qreal width;
    Qt::PenStyle style;
    int penAlpha;
    int fillAlpha;
  };
  const auto look = [this] {
    const QPen pen = frame()->border();
    return Look{pen.widthF(), pen.style(), pen.color().alpha(), frame()->fill().color().alpha()};
  };
  const auto expect = [&](Look want, const char* state) {
    const Look got = look();
    EXPECT_EQ(got.style, want.style) << state;  // a width of 0 draws no pen at all
    if (want.style != Qt::NoPen) {
      EXPECT_EQ(got.width, want.width) << state;
      EXPECT_EQ(got.penAlpha, want.penAlpha) << state;
    }
    EXPECT_EQ(got.fillAlpha, want.fillAlpha) << state;
  };
  addText(false);
  expect({0, Qt::NoPen, 0, 0}, "idle");
  textItem()->setSelected(true);
  expect({1, Qt::DashLine, 187, 0}, "editing");
  frame()->setSelected(true);  // the frame selected: active, not editing
  expect({2, Qt::SolidLine, 255, 0}, "active");

  const QPointF corner = shownHandle(3)->pos();
  mouse(QEvent::MouseButtonPress, at(corner), Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseMove, at(corner + QPointF(48, 0)), Qt::NoButton, Qt::LeftButton);
  expect({2, Qt::SolidLine, 255, 128}, "resizing");
  mouse(QEvent::MouseButtonRelease, at(corner + QPointF(48, 0)), Qt::LeftButton, Qt::NoButton);
}

TEST_F(TextController, ActiveFrameJoinsAMultipleSelection) {
  addText(false);
  add(rectangleAt(400, 0));  // index 0 now; the text is index 1
  DrawingItem* text = itemAt(1);
  text->graphicsItem()->setSelected(true);
  itemAt(0)->graphicsItem()->setSelected(true);
  ASSERT_EQ(controller.activePrimitives().size(), 2u);
  int selectedFrames = 0;
  for (QGraphicsItem* graphics : scene.selectedItems())
    if (dynamic_cast<view::Rectangle*>(graphics) && graphics->data(DrawingItem::sKey).value<QObject*>() == text)
      ++selectedFrames;
  EXPECT_EQ(selectedFrames, 1);

  // The edited text goes while its frame is still selected: its graphics
  // leave the selection as it dies, and nothing reaches for it.
  sketch.removePrimitive(1);
  EXPECT_EQ(controller.activePrimitives(), std::vector{sketch.get(0)});
}

} // namespace
} // namespace kv::drawing::controller::testing
