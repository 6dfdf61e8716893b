/*
 * Checks the geometry that two custom Qt layouts give their widgets: one fills rows and wraps, the
 * other centres a single widget at a fixed ratio. Most tests call setGeometry directly and read
 * the positions back, so no event loop is needed. Spacing comes from the layout at run time, and
 * expected positions are computed from it rather than written as fixed pixels. Block supplies
 * widgets of known size, and Flow bundles a shown host with a layout and deletes both together.
 */
#include <qzGlView/qzAspectRatioLayout.h>
#include <qzGlView/qzFlowLayout.h>

#include <QPointer>
#include <QSpacerItem>
#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A widget that asks for a fixed size.
class Block : public QWidget {
public:
  Block(QSize hint, QWidget* parent = nullptr) : QWidget(parent), mHint(hint) {}
  QSize sizeHint() const override { return mHint; }
  // Equal to the size hint, so the layout has no smaller size to fall back on.
  QSize minimumSizeHint() const override { return mHint; }

private:
  QSize mHint;
};

struct Flow {
  QWidget host;
  // The host is the parent, so it deletes the layout and the blocks.
  qz::qzFlowLayout* layout = new qz::qzFlowLayout(0, &host);
  Flow() {
    host.resize(100, 200);
    host.show();
  }
  Block* add(int width, int height = 20) {
    auto* block = new Block(QSize(width, height), &host);
    layout->addWidget(block);
    // A child created after its parent was shown stays hidden until told otherwise, and this
    // layout gives hidden widgets no place.
    block->show();
    return block;
  }
  void place() { layout->setGeometry(QRect(0, 0, 100, 200)); }
};

TEST(FlowLayout, WrapsWhenAWidgetWouldReachTheLastColumn) {
  Flow probe;
  const int s = probe.layout->horizontalSpacing();
  const int v = probe.layout->verticalSpacing();
  ASSERT_GE(s, 0);
  // With a spacing of 6 the second block starts at x = 46. A width of 53 covers columns 46 to 98
  // and stays; 54 would reach column 99, the last one, and wraps.
  struct Case {
    int secondWidth;
    QPoint secondAt;
  } cases[] = {
      {60 - s - 1, QPoint(40 + s, 0)},  // ends one short of the last column
      {60 - s, QPoint(0, 20 + v)},      // would end on the last column: wraps
      {150, QPoint(0, 20 + v)},         // wider than the layout: alone on its row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondWidth);
    Flow flow;
    flow.add(40);
    Block* second = flow.add(c.secondWidth);
    flow.place();
    EXPECT_EQ(second->geometry(), QRect(c.secondAt, QSize(c.secondWidth, 20)));
  }
  // A first widget wider than the layout does not wrap either.
  Flow wide;
  Block* first = wide.add(150);
  wide.place();
  EXPECT_EQ(first->pos(), QPoint(0, 0));
}

TEST(FlowLayout, HiddenWidgetsLeaveNoGapAndInsertionComesFirst) {
  Flow flow;
  const int s = flow.layout->horizontalSpacing();
  Block* a = flow.add(20);
  Block* b = flow.add(20);
  Block* c = flow.add(20);
  b->hide();
  flow.place();
  // The hidden block costs neither its width nor its spacing; otherwise this would be 2 * (20 +
  // s).
  EXPECT_EQ(c->pos(), QPoint(20 + s, 0));
  b->show();
  flow.place();
  EXPECT_EQ(c->pos(), QPoint(2 * (20 + s), 0));

  auto* front = new Block(QSize(10, 10), &flow.host);
  flow.layout->insertWidget(front, 0);
  auto* back = new Block(QSize(10, 10), &flow.host);
  // An index past the end appends, so the block becomes item 4 of five.
  flow.layout->insertWidget(back, 99);
  front->show();
  back->show();
  flow.place();
  EXPECT_EQ(flow.layout->itemAt(0)->widget(), front);
  EXPECT_EQ(flow.layout->itemAt(4)->widget(), back);
  EXPECT_EQ(front->pos(), QPoint(0, 0));
  EXPECT_EQ(a->pos(), QPoint(10 + s, 0));

  // takeAt hands the item over; out of range gives none.
  EXPECT_EQ(flow.layout->takeAt(7), nullptr);
  QLayoutItem* taken = flow.layout->takeAt(0);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->widget(), front);
  // The caller owns the item after takeAt. Deleting it leaves the widget alive, since that belongs
  // to the host.
  delete taken;
  EXPECT_EQ(flow.layout->count(), 4);
}

TEST(FlowLayout, AnItemWithoutAWidgetTakesNoRoom) {
  Flow flow;
  const int s = flow.layout->horizontalSpacing();
  flow.add(20);
  flow.layout->addItem(new QSpacerItem(30, 30));
  Block* after = flow.add(20);
  flow.place();
  EXPECT_EQ(after->pos(), QPoint(20 + s, 0));
  // Measuring the height must also cope with an item whose widget is null.
  EXPECT_GT(flow.layout->heightForWidth(100), 0);
}

TEST(FlowLayout, HeightFollowsTheWidth) {
  QWidget host;
  auto* layout = new qz::qzFlowLayout(5, &host);
  // An empty layout still needs its two margins of 5.
  EXPECT_EQ(layout->heightForWidth(100), 10);
  EXPECT_EQ(layout->minimumSize(), QSize(9, 9));
  host.show();
  const int v = layout->verticalSpacing();
  for (int i = 0; i < 3; ++i) layout->addWidget(new Block(QSize(40, 20), &host));
  for (QWidget* child : host.findChildren<Block*>()) child->show();
  // 90 pixels inside the margins hold two blocks a row.
  EXPECT_EQ(layout->heightForWidth(100), 5 + 20 + v + 20 + 5);
  EXPECT_EQ(layout->heightForWidth(300), 5 + 20 + 5);
  // One block plus both margins: 40 + 10 by 20 + 10.
  EXPECT_EQ(layout->minimumSize(), QSize(50, 30));
}

// At namespace scope because Qt takes the message handler as a plain function, which has no object
// to store into.
std::vector<QString> gMessages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message) { gMessages.push_back(message); }

TEST(AspectRatioLayout, KeepsTheRatioCentred) {
  // Ratio is width over height. For 2.0 in 800 x 800 the width fills and the height becomes 400,
  // leaving 200 above. For 1.0 in 300 x 101 the spare 199 columns halve to 99, rounded down. Zero
  // or a negative ratio fills the space inside the margin.
  struct Case {
    float ratio;
    QSize space;
    int margin;
    QRect expected;
  } cases[] = {
      {2.0f, QSize(800, 800), 0, QRect(0, 200, 800, 400)},
      {0.5f, QSize(800, 600), 0, QRect(250, 0, 300, 600)},
      {0.0f, QSize(800, 600), 10, QRect(10, 10, 780, 580)},
      {-1.0f, QSize(800, 600), 0, QRect(0, 0, 800, 600)},
      {4.0f / 3.0f, QSize(800, 600), 0, QRect(0, 0, 800, 600)},
      {1.0f, QSize(300, 101), 0, QRect(99, 0, 101, 101)},
      {1.0f, QSize(300, 0), 0, QRect(150, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    QWidget host;
    auto* layout = new qz::qzAspectRatioLayout(c.ratio, c.margin);
    host.setLayout(layout);
    auto* central = new QWidget;
    layout->addWidget(central);
    layout->setGeometry(QRect(QPoint(0, 0), c.space));
    EXPECT_EQ(central->geometry(), c.expected);
    // The hint repeats the last space given to the layout, not the size of the widget.
    EXPECT_EQ(layout->sizeHint(), c.space);
  }
}

TEST(AspectRatioLayout, ChangesAtOnceAndPlacesOneWidgetOnly) {
  QWidget host;
  auto* layout = new qz::qzAspectRatioLayout(0.0f, 0);
  EXPECT_EQ(layout->sizeHint(), QSize(0, 0));
  host.setLayout(layout);
  auto* central = new QWidget;
  layout->addWidget(central);
  layout->setGeometry(QRect(0, 0, 800, 800));
  // Goes through Qt's property system; the widget must be placed again without another setGeometry
  // call.
  layout->setProperty("aspectRatio", QVariant::fromValue(2.0f));
  EXPECT_FLOAT_EQ(layout->getCentralWidgetAspectRatio(), 2.0f);
  EXPECT_EQ(central->geometry(), QRect(0, 200, 800, 400));

  gMessages.clear();
  const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
  QPointer<QWidget> second = new QWidget;
  // An unusual geometry, so any attempt by the layout to place this widget would show.
  second->setGeometry(1, 2, 3, 4);
  layout->addWidget(second);
  qInstallMessageHandler(previous);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "Too many items ( 2 ) into qzAspectRatioLayout");
  layout->setGeometry(QRect(0, 0, 400, 400));
  EXPECT_EQ(second->geometry(), QRect(1, 2, 3, 4));
  // The surplus widget is still stored and counted, though it is not placed.
  EXPECT_EQ(layout->count(), 2);
  EXPECT_EQ(layout->itemAt(2), nullptr);
  EXPECT_EQ(layout->itemAt(-1), nullptr);
  central->setMinimumSize(50, 60);
  EXPECT_EQ(layout->minimumSize(), QSize(50, 60));
}

} // namespace
