// Drag feedback of a reorderable list: drag events are handed to the
// objects' event filters directly (a drag needs a real drag-and-drop
// session to be routed by the application), the pointer is placed with
// QCursor::setPos.

#include <LumerisWidgets/GenericMoveEmitter.h>
#include <LumerisWidgets/GenericMoveReceiver.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QMimeData>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// The drop signals carry the event; the spies record it.
Q_DECLARE_METATYPE(QDropEvent*)

namespace {

using kv::client::GenericMoveEmitter;
using kv::client::GenericMoveReceiver;

// The type the emitters and receivers below are built with. A drag counts for them only when its
// mime data holds this type, whatever bytes are stored under it.
const QString cRowType = QStringLiteral("application/x-com.3davavi:objectGroup");

/// Opens the protected filter and step to the tests.
class Emitter : public GenericMoveEmitter {
public:
  using GenericMoveEmitter::GenericMoveEmitter;
  using GenericMoveEmitter::eventFilter;
  using GenericMoveEmitter::testCursorPositionOnScroll;
};

// Makes the filter of the list side callable from the tests, as Emitter does for the row side.
class Receiver : public GenericMoveReceiver {
public:
  using GenericMoveReceiver::GenericMoveReceiver;
  using GenericMoveReceiver::eventFilter;
};

// The caller must keep the result alive as long as the event built on it, because a drop event
// holds only a plain pointer to its mime data.
std::unique_ptr<QMimeData> Data(const QString& type) {
  auto data = std::make_unique<QMimeData>();
  data->setData(type, "payload");
  return data;
}

// Keeps the event loop turning for at least this time, so timers such as the one behind
// auto-scroll can fire. A plain sleep would block them.
void Wait(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// A scroll area of 200 x 300 over a 1000-pixel list, with one 40-pixel row
/// at y 100 whose own layout has a spacing of 6.
class DragFixture : public ::testing::Test {
protected:
  void SetUp() override {
    // QSignalSpy stores arguments as QVariant, which needs the pointer type registered before a
    // spy is set on the drop signal.
    qRegisterMetaType<QDropEvent*>();
    mArea.resize(200, 300);
    mArea.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget();
    // A scroll area leaves its widget's size alone by default. With 1000 pixels of list behind
    // about 300 visible ones the bar reaches roughly 700, so the values 30 and 500 used below are
    // in range.
    list->resize(180, 1000);
    mArea.setWidget(list);
    mRow = new QWidget(list);
    mRow->setGeometry(0, 100, 180, 40);
    (new QVBoxLayout(mRow))->setSpacing(6);
    // Leaves room above the area: a pointer 40 pixels over its top edge is still on the screen, at
    // about y 10.
    mArea.move(50, 50);
    mArea.show();
    QCoreApplication::processEvents();
    mEmitter = std::make_unique<Emitter>(cRowType, mRow, Qt::Vertical);
    // Without a scroll area the emitter neither subtracts an offset nor scrolls; the scroll step
    // test shows the latter with a second emitter.
    mEmitter->setScrollArea(&mArea);
  }

  /// The pointer `offset` pixels below the area's top edge (negative: above).
  void pointerFromTop(int offset) { QCursor::setPos(mArea.mapToGlobal(QPoint(100, offset))); }
  QScrollBar& bar() { return *mArea.verticalScrollBar(); }

  /// The position a drag move at `y` in the row announces; -2 for none.
  int shownAt(int y, const QString& type = cRowType, bool* accepted = nullptr) {
    // A fresh spy for each call, so only what this one drag move announces is seen. The -2 stays
    // distinct from -1, the value that hides the line.
    QSignalSpy shown(mEmitter.get(), &GenericMoveEmitter::showDropFrame);
    const auto data = Data(type);
    QDragMoveEvent event(QPoint(10, y), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // The row's filter reports the drag move as not handled, so the event would still go on to the
    // row.
    EXPECT_FALSE(mEmitter->eventFilter(mRow, &event));
    if (accepted) *accepted = event.isAccepted();
    return shown.isEmpty() ? -2 : shown.last().at(0).toInt();
  }

  // Declared before the emitter and so destroyed after it: the area owns the list and, through it,
  // the row the emitter works on.
  QScrollArea mArea;
  QWidget* mRow = nullptr;
  std::unique_ptr<Emitter> mEmitter;
};

TEST_F(DragFixture, DropLineFollowsTheRowHalfAndTheScrollOffset) {
  // Half way down the area no auto-scroll starts, which would otherwise move the bar while
  // positions are compared.
  pointerFromTop(150);
  struct Case {
    int scroll;
    int y;
    int expected;
  };
  // The lower half gives the place after the row, 100 + 40 + 6 = 146, the upper half its top, 100.
  // The scroll offset is then taken off: 146 - 30 = 116 and 100 - 30 = 70.
  for (const Case& c : {Case{0, 30, 146}, Case{0, 10, 100}, Case{30, 30, 116}, Case{30, 10, 70}}) {
    bar().setValue(c.scroll);
    ASSERT_EQ(bar().value(), c.scroll);
    bool accepted = false;
    EXPECT_EQ(shownAt(c.y, cRowType, &accepted), c.expected) << c.scroll << " " << c.y;
    EXPECT_TRUE(accepted);
  }
}

TEST_F(DragFixture, OtherTypesAreNeitherShownNorAccepted) {
  // Starts as true, so the false below can only have come from the event.
  bool accepted = true;
  EXPECT_EQ(shownAt(30, QStringLiteral("text/plain"), &accepted), -2);
  EXPECT_FALSE(accepted);

  QWidget container;
  container.resize(200, 200);
  container.show();
  Receiver receiver(cRowType, &container, Qt::Vertical);
  const auto data = Data(QStringLiteral("text/plain"));
  QDragMoveEvent event(QPoint(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  EXPECT_FALSE(receiver.eventFilter(&container, &event));
  EXPECT_FALSE(event.isAccepted());
  EXPECT_FALSE(receiver.getDropFrame()->isVisible());
}

TEST_F(DragFixture, DropTellsTheHalfAndHidesTheLine) {
  struct Case {
    int y;
    int secondHalf;
  };
  // The row is 40 pixels high and y 20 is its exact middle, which still counts as the first half.
  for (const Case& c : {Case{30, 1}, Case{20, 0}, Case{5, 0}}) {
    QSignalSpy shown(mEmitter.get(), &GenericMoveEmitter::showDropFrame);
    QSignalSpy dropped(mEmitter.get(), &GenericMoveEmitter::drop);
    const auto data = Data(cRowType);
    QDropEvent event(QPointF(10, c.y), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    EXPECT_FALSE(mEmitter->eventFilter(mRow, &event));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped.at(0).at(1).toInt(), c.secondHalf) << c.y;
    // A drop hides the line through the same signal that shows it, with -1 as the position.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0).at(0).toInt(), -1);
  }
}

TEST_F(DragFixture, ScrollStepByDistanceToTheEdges) {
  struct Case {
    int fromTop;
    int step;
  };
  // The area is 300 pixels high: its far edge is at 299.
  for (const Case& c : {Case{10, -6}, Case{31, -6}, Case{32, 0}, Case{-10, -6}, Case{-40, -12},
                        Case{150, 0}, Case{299 - 10, 6}, Case{299 - 32, 0}, Case{299 + 40, 12}}) {
    pointerFromTop(c.fromTop);
    EXPECT_EQ(mEmitter->testCursorPositionOnScroll(), c.step) << c.fromTop;
  }
  // The pointer is near the top edge again, but this emitter was given no scroll area, so there is
  // nothing to step.
  Emitter unscrolled(cRowType, mRow, Qt::Vertical);
  pointerFromTop(10);
  EXPECT_EQ(unscrolled.testCursorPositionOnScroll(), 0);
}

TEST_F(DragFixture, AutoScrollStopsWhenTheDragLeavesOrDrops) {
  for (const QEvent::Type end : {QEvent::DragLeave, QEvent::Drop}) {
    // Far enough from both ends that the bar can move up for the whole wait without being stopped
    // by its minimum.
    bar().setValue(500);
    pointerFromTop(10);
    // Only the drag move starts the scrolling; the position it announces is of no interest here.
    shownAt(10);
    Wait(150);
    const int scrolled = bar().value();
    EXPECT_LT(scrolled, 500) << "the drag near the top scrolls up";

    const auto data = Data(cRowType);
    QDragLeaveEvent leave;
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Both events are built in each round and one is sent. The bar is read straight afterwards, so
    // a single further timer tick during the wait would show.
    mEmitter->eventFilter(mRow, end == QEvent::DragLeave ? static_cast<QEvent*>(&leave) : &drop);
    const int stopped = bar().value();
    Wait(150);
    EXPECT_EQ(bar().value(), stopped) << "event " << end;
  }
}

TEST_F(DragFixture, AutoScrollStopsAtItsNextTickOnceThePointerIsAway) {
  bar().setValue(500);
  pointerFromTop(10);
  shownAt(10);
  Wait(100);
  pointerFromTop(150);
  // Long enough for a tick to find the pointer in the middle and end the scrolling. Moving the
  // pointer back to the edge then has no effect, as no tick is left to notice it.
  Wait(80);
  const int stopped = bar().value();
  pointerFromTop(10);
  Wait(150);
  EXPECT_EQ(bar().value(), stopped) << "only a new drag move near an edge starts it again";
}

class ReceiverFixture : public ::testing::Test {
protected:
  void SetUp() override {
    qRegisterMetaType<QDropEvent*>();
    mContainer.resize(200, 300);
    mLayout = new QVBoxLayout(&mContainer);
    mLayout->setSpacing(4);
    mContainer.show();
    QCoreApplication::processEvents();
  }
  QFrame& line() { return *mReceiver.getDropFrame(); }

  QWidget mContainer;
  QVBoxLayout* mLayout = nullptr;
  // Built with the fixture, before SetUp gives the container its layout, so the spacing of 4 has
  // to be looked up when a drag arrives.
  Receiver mReceiver{cRowType, &mContainer, Qt::Vertical};
};

TEST_F(ReceiverFixture, LinePositions) {
  EXPECT_FALSE(line().isVisible());
  EXPECT_EQ(line().objectName(), QStringLiteral("DropFrame"));
  struct Case {
    int position;
    int y;
  };
  // The line is three pixels thick and starts one pixel above the position, but not above the
  // container: 50 gives 49, while 1 and 0 both give 0. One pixel stays free at each side, 200 - 2
  // = 198.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{50, 49}}) {
    mReceiver.setDropFramePosition(c.position);
    ASSERT_TRUE(line().isVisible());
    EXPECT_EQ(line().geometry(), QRect(1, c.y, 198, 3)) << c.position;
  }
  mReceiver.setDropFramePosition(-1);
  EXPECT_FALSE(line().isVisible());
}

TEST_F(ReceiverFixture, DragOverTheEmptyListShowsTheLineAfterTheLastRow) {
  const auto data = Data(cRowType);
  QDragMoveEvent empty(QPoint(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  // Unlike the row's filter, the list's filter consumes the drag move.
  EXPECT_TRUE(mReceiver.eventFilter(&mContainer, &empty));
  EXPECT_TRUE(empty.isAccepted());
  ASSERT_TRUE(line().isVisible());
  // With no rows the end is 0; the spacing of 4 less the one pixel the line is raised gives 3.
  EXPECT_EQ(line().y(), 3);

  // Hidden rows count too.
  auto* row = new QWidget(&mContainer);
  // The row is a child of the container but not in its layout, so this geometry stays. The line
  // follows at 20 + 40 + 4 - 1 = 63.
  row->setGeometry(0, 20, 200, 40);
  row->hide();
  QDragMoveEvent after(QPoint(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  EXPECT_TRUE(mReceiver.eventFilter(&mContainer, &after));
  EXPECT_EQ(line().y(), 63);

  QSignalSpy dropped(&mReceiver, &GenericMoveReceiver::drop);
  QDropEvent drop(QPointF(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  // The drop itself is passed on to the container after the signal, while drag moves and leaves
  // are kept.
  EXPECT_FALSE(mReceiver.eventFilter(&mContainer, &drop));
  EXPECT_EQ(dropped.size(), 1);
  EXPECT_FALSE(line().isVisible());

  // A grid with different spacings per direction answers -1 for its
  // spacing, which counts as none.
  QWidget grid;
  grid.resize(200, 300);
  auto* gridLayout = new QGridLayout(&grid);
  gridLayout->setHorizontalSpacing(2);
  gridLayout->setVerticalSpacing(5);
  ASSERT_EQ(gridLayout->spacing(), -1);
  grid.show();
  Receiver gridReceiver(cRowType, &grid, Qt::Vertical);
  QDragMoveEvent overGrid(QPoint(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
  EXPECT_TRUE(gridReceiver.eventFilter(&grid, &overGrid));
  ASSERT_TRUE(gridReceiver.getDropFrame()->isVisible());
  EXPECT_EQ(gridReceiver.getDropFrame()->y(), 0);

  // Shows the line again first, as the drop has hidden it and the leave would have nothing to
  // hide.
  mReceiver.setDropFramePosition(10);
  QDragLeaveEvent leave;
  EXPECT_TRUE(mReceiver.eventFilter(&mContainer, &leave));
  EXPECT_FALSE(line().isVisible());
}

} // namespace

namespace {

// The owner of a row or list may rebuild it while it handles the drop. The
// event then goes on only to a widget that is still there: a row deleted at
// once must not receive it, one deleted later still does.
TEST(DropHandlerDeletesTheTarget, EventReachesOnlyALivingWidget) {
  qRegisterMetaType<QDropEvent*>();
  const auto data = Data(cRowType);
  // A filter result of true stops the event there. It is expected just when the handler deleted
  // the widget at once.
  for (const bool later : {false, true}) {
    auto* list = new QWidget();
    auto* row = new QWidget(list);
    row->resize(180, 40);
    // The row is the emitter's parent, so deleting the row also deletes the emitter in the middle
    // of its own signal. The filter must not touch its members after that.
    auto* emitter = new Emitter(cRowType, row, Qt::Vertical, row);
    QObject::connect(emitter, &GenericMoveEmitter::drop, [row, later](QDropEvent*, int) {
      if (later)
        row->deleteLater();
      else
        delete row;
    });
    QDropEvent onRow(QPointF(10, 30), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QPointer<QWidget> watchedRow(row);
    EXPECT_EQ(emitter->eventFilter(row, &onRow), !later) << "row deleted later: " << later;
    EXPECT_EQ(watchedRow.isNull(), !later);

    // Has no parent, and its handler deletes it in both rounds, so the answer has to depend on the
    // list alone and not on the receiver still being there.
    auto* receiver = new Receiver(cRowType, list, Qt::Vertical);
    QObject::connect(receiver, &GenericMoveReceiver::drop, [list, receiver, later](QDropEvent*) {
      delete receiver;
      if (later)
        list->deleteLater();
      else
        delete list;
    });
    QPointer<QWidget> watchedList(list);
    QDropEvent onList(QPointF(10, 10), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(receiver->eventFilter(list, &onList), !later) << "list deleted later: " << later;
    EXPECT_EQ(watchedList.isNull(), !later);
    // Nothing here returns to an event loop that would carry out deleteLater, so the pending
    // deletions are run by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watchedRow.isNull());
    EXPECT_TRUE(watchedList.isNull());
  }
}

} // namespace
