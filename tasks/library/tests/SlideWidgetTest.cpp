/*
 * Sends hand-built mouse and drop events to one slide card and checks the signals, selection,
 * names, icons and undo steps that result. The fixture prepares a presentation task and binds the
 * card to the task's panel; each test then lends the card a slide through show() and works on the
 * card or on the slide's model. The card's clock reads a number kept in the fixture, so the test
 * decides how long a press lasts. Order matters at both ends: the panel is set before a slide is
 * shown, and the card lets go of its slide before the task is deactivated.
 */
#include <LumerisTasks/PresentationContainer.h>
#include <LumerisTasks/SlideWidget.h>

#include <LumerisWidgets/DragPayload.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/LegendModel.h>
#include <TaskCore/UpdateCameraModelAction.h>

#include "support/PresentationFixture.h"

#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QUndoStack>

namespace {

using kv::client::DragPayload;
using kv::client::PresentationContainer;
using kv::client::SlideModel;
using kv::client::SlideWidget;

class SlideWidgetTest : public tasklibtest::PresentationFixture {
protected:
  void SetUp() override {
    PresentationFixture::SetUp();
    ASSERT_TRUE(mCommon.mManager.addAction(&mUpdateCamera));
    mTask = serve();
    mTask->setTaskActive(true);
    mPanel = mTask->getPanel();
    ASSERT_TRUE(mPanel);
    // The tests index mIds from 0 to 2 without a check, so these two slides and what the task
    // already holds must give at least three ids.
    addSlide(*mTask);
    addSlide(*mTask);
    mIds = slides(*mTask);
    mCard.setContentContainerInterface(mPanel);
    // Gestures take no time unless a test says so.
    mCard.setClock([this] { return mNow; });
  }
  // The card is a member and outlives this method, so it lets go of its slide first, before the
  // task is deactivated and the base tears down.
  void TearDown() override {
    mCard.setSlideModelId(nullptr, QByteArray(), QByteArray());
    mTask->setTaskActive(false);
    PresentationFixture::TearDown();
  }
  void show(int index) {
    mCard.setSlideModelId(&mSession, mTask->editContainer()->getContainerId(), mIds[index]);
  }
  SlideModel* slide(int index) {
    return mTask->editContainer()->getContent<SlideModel>(mIds[index]);
  }
  // sendEvent() delivers at once and does not take the event over, so it can live on the stack and
  // its effects can be checked on return. The position is in the target's own coordinates.
  void mouse(QWidget* target, QEvent::Type type, QPoint at = QPoint(5, 5)) {
    QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  void clickOn(QWidget* target, QPoint at = QPoint(5, 5)) {
    mouse(target, QEvent::MouseButtonPress, at);
    mouse(target, QEvent::MouseButtonRelease, at);
  }
  // Calls the card's drop handler directly, so no drag has to run. The event merely points to the
  // MIME data, which must live until onDrop() returns. lowerHalf is 0 for a drop before the card
  // and 1 for a drop after it.
  void dropBytes(const QByteArray& bytes, Qt::DropAction action, int lowerHalf,
                 const QString& type = PresentationContainer::cSlideMimeType) {
    QMimeData data;
    data.setData(type, bytes);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                     Qt::NoModifier);
    // Qt replaces an action the event does not offer with its default one, so the constructor has
    // to offer both copy and move.
    event.setDropAction(action);
    mCard.onDrop(&event, lowerHalf);
  }
  template <class T> T* child(const char* name) { return mCard.findChild<T*>(name); }

  kv::client::UpdateCameraModelAction mUpdateCamera{&mBundle, &mCommon.mManager};
  kv::client::PresentationTask* mTask = nullptr;
  PresentationContainer* mPanel = nullptr;
  std::vector<QByteArray> mIds;
  SlideWidget mCard{&mBundle};
  // In milliseconds, since the card's press times are held against QApplication::startDragTime().
  std::int64_t mNow = 1000;
};

// A move reports target plus lowerHalf, less one if the dragged slide stood before the target: 0
// onto the lower half of 2 gives 2 + 1 - 1 = 2, onto the upper half 2 + 0 - 1 = 1. Slide 1 on its
// own lower half is not before itself and gives 2. A clone takes nothing out, so 2 copied onto the
// lower half of 1 gives 1 + 1 = 2.
TEST_F(SlideWidgetTest, DropsMoveOrCloneBeforeOrAfterTheCard) {
  struct Case {
    int dragged, target;
    Qt::DropAction action;
    int lowerHalf;
    const char* signal;
    int from, to;
  };
  const Case cases[] = {
      {0, 2, Qt::MoveAction, 1, "move", 0, 2}, {0, 2, Qt::MoveAction, 0, "move", 0, 1},
      {2, 0, Qt::MoveAction, 0, "move", 2, 0}, {0, 1, Qt::CopyAction, 0, "clone", -1, 1},
      {2, 1, Qt::CopyAction, 1, "clone", -1, 2}, {1, 1, Qt::MoveAction, 1, "move", 1, 2},
      {1, 1, Qt::MoveAction, 0, "move", 1, 1},
  };
  // The rows share one presentation and need its order unchanged: the second row expects slide 0
  // at index 0 again after the first row's move signal.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dragged << " on " << c.target << " half " << c.lowerHalf);
    show(c.target);
    QSignalSpy moves(&mCard, &SlideWidget::move);
    QSignalSpy clones(&mCard, &SlideWidget::clone);
    dropBytes(DragPayload::Write({mIds[c.dragged]}), c.action, c.lowerHalf);
    if (QString(c.signal) == "move") {
      ASSERT_EQ(moves.count(), 1);
      EXPECT_TRUE(clones.isEmpty());
      EXPECT_EQ(moves[0][0].toInt(), c.from);
      EXPECT_EQ(moves[0][1].toInt(), c.to);
    } else {
      ASSERT_EQ(clones.count(), 1);
      EXPECT_TRUE(moves.isEmpty());
      EXPECT_EQ(clones[0][0].toByteArray(), mIds[c.dragged]);
      EXPECT_EQ(clones[0][1].toInt(), c.to);
    }
  }
}

TEST_F(SlideWidgetTest, CutForeignOrHugeLengthPayloadsAreIgnored) {
  show(1);
  QSignalSpy moves(&mCard, &SlideWidget::move);
  QSignalSpy clones(&mCard, &SlideWidget::clone);
  const QByteArray whole = DragPayload::Write({mIds[0]});
  // Stops one byte short of the whole payload, so each of these drops is cut, the first to no
  // bytes at all.
  for (int length = 0; length < whole.size(); ++length)
    dropBytes(whole.left(length), Qt::MoveAction, 1);
  dropBytes(QByteArray::fromHex("7ffffff069643132"), Qt::MoveAction, 1);
  dropBytes(whole + "x", Qt::CopyAction, 1);
  // The payload is well formed here; its MIME type alone must get it ignored.
  dropBytes(whole, Qt::MoveAction, 1, "text/plain");
  EXPECT_TRUE(moves.isEmpty());
  EXPECT_TRUE(clones.isEmpty());
}

TEST_F(SlideWidgetTest, ClicksSelectOpenAndRename) {
  show(1);
  auto* edit = child<QLineEdit>("slideNameEdit");
  slide(1)->setName("Overview");
  // A double click opens the slide without toggling the selection back.
  mouse(&mCard, QEvent::MouseButtonPress);
  mouse(&mCard, QEvent::MouseButtonRelease);
  ASSERT_TRUE(slide(1)->isSelected());
  // Qt reports a double click as press, release, double click, release, so the last release must
  // not count as one more selecting click.
  mouse(&mCard, QEvent::MouseButtonDblClick);
  mouse(&mCard, QEvent::MouseButtonRelease);
  EXPECT_TRUE(slide(1)->isSelected());
  EXPECT_EQ(mTask->getEditingSlideId(), mIds[1]);
  mTask->setActiveSlide(QByteArray());

  // On the name: the first click selects another slide, a click beyond
  // the text and its 16-pixel margin does not rename, one on the text does.
  show(2);
  slide(2)->setName("Details");
  clickOn(edit);
  ASSERT_TRUE(slide(2)->isSelected());
  EXPECT_FALSE(edit->isEnabled());
  const int textWidth = QFontMetrics(edit->font()).boundingRect(edit->text()).width();
  // Two pixels past the margin: for a name 40 pixels wide the margin ends at 56 and the click
  // lands at 58.
  clickOn(edit, QPoint(textWidth + 18, 5));
  EXPECT_FALSE(edit->isEnabled());
  clickOn(edit, QPoint(2, 5));
  ASSERT_TRUE(edit->isEnabled());
  const int before = undoSteps();
  edit->setText("Renamed");
  // setText() does not emit editingFinished, so the slot is called by hand to end the rename.
  mCard.on_slideNameEdit_editingFinished();
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_EQ(slide(2)->getName(), "Renamed");
  EXPECT_EQ(undoSteps(), before + 1);
}

// A press and a release in place are a click within the platform's drag
// time on the card's clock, however loaded the machine; held longer, no.
TEST_F(SlideWidgetTest, APressHeldPastTheDragTimeIsNoClick) {
  show(1);
  ASSERT_FALSE(slide(1)->isSelected());
  mouse(&mCard, QEvent::MouseButtonPress);
  // With a drag time of 500 the first press lasts from 1000 to 1501, one too long. The second
  // lasts from 1501 to 2001, exactly the limit, and still counts as a click.
  mNow += QApplication::startDragTime() + 1;
  mouse(&mCard, QEvent::MouseButtonRelease);
  EXPECT_FALSE(slide(1)->isSelected());
  mouse(&mCard, QEvent::MouseButtonPress);
  mNow += QApplication::startDragTime();
  mouse(&mCard, QEvent::MouseButtonRelease);
  EXPECT_TRUE(slide(1)->isSelected());
}

// A card given back to the pool with its rename open, then lent for
// another slide, starts idle: ending the edit renames nothing. Lent again for
// the slide it showed, it refills its tool tips.
TEST_F(SlideWidgetTest, APooledCardCarriesNothingToItsNextSlide) {
  show(2);
  auto* edit = child<QLineEdit>("slideNameEdit");
  auto* commentary = child<QPushButton>("commentaryButton");
  slide(2)->setName("Details");
  slide(1)->setName("Overview");
  clickOn(edit);
  clickOn(edit, QPoint(2, 5));
  ASSERT_TRUE(edit->isEnabled());
  edit->setText("Typed");
  // The edit is still open and its text not yet stored, so the return has to close it without
  // applying "Typed".
  mCard.onWidgetReturnedToBuilder();
  EXPECT_FALSE(edit->isEnabled());
  mCard.setContentContainerInterface(mPanel);
  const int before = undoSteps();
  show(1);
  EXPECT_FALSE(edit->isEnabled());
  mCard.on_slideNameEdit_editingFinished();
  EXPECT_EQ(slide(1)->getName(), "Overview");
  EXPECT_EQ(slide(2)->getName(), "Details");
  EXPECT_EQ(undoSteps(), before);

  slide(1)->setDescription("<p>Look here</p>");
  mCard.onWidgetReturnedToBuilder();
  // The slide lent next is the one shown last, so the card must read the name again even though
  // the id has not changed.
  slide(1)->setName("Renamed while pooled");
  mCard.setContentContainerInterface(mPanel);
  show(1);
  // A name that fits stands in the edit, an elided one stands whole in the tool tip; taking
  // whichever applies keeps the check independent of the font.
  EXPECT_EQ(edit->toolTip().isEmpty() ? edit->text() : edit->toolTip(), "Renamed while pooled");
  EXPECT_EQ(commentary->toolTip(), "<p>Look here</p>");
}

TEST_F(SlideWidgetTest, ANewSlideTakesTheCurrentViewWithoutUndoStep) {
  auto* camera = mTask->editContainer()->getContent<kv::client::CameraModel>(slide(2)->getCameraId());
  ASSERT_TRUE(camera);
  // Holds only while nothing has shown slide 2 yet: it is show(2) below that makes the camera
  // valid.
  ASSERT_FALSE(camera->isValid());
  const int before = undoSteps();
  show(2);
  EXPECT_TRUE(camera->isValid());
  EXPECT_EQ(undoSteps(), before);
}

TEST_F(SlideWidgetTest, QualifiersAndNameElision) {
  show(0);
  auto* commentary = child<QPushButton>("commentaryButton");
  // An empty QTextEdit still yields a complete HTML document, so the card has to judge the text
  // inside and not whether the string is empty.
  slide(0)->setDescription(QTextEdit().toHtml());
  EXPECT_EQ(commentary->toolTip(), "Edit commentary");
  slide(0)->setDescription("<p>Look here</p>");
  EXPECT_EQ(commentary->toolTip(), "<p>Look here</p>");

  auto* legend = mTask->editContainer()->getContent<kv::client::LegendModel>(slide(0)->getLegendId());
  ASSERT_TRUE(legend);
  legend->setLegendConfiguration(kv::client::LegendModel::LEGEND_DESCRIPTION);
  mCard.updateQualifiers();
  // QIcon has no equality operator, so both icons are rendered at one size and their pixels
  // compared.
  const auto looksLike = [this](const char* file) {
    const QSize size(16, 16);
    return child<QPushButton>("legendButton")->icon().pixmap(size).toImage() ==
           QIcon(QString::fromLatin1(file)).pixmap(size).toImage();
  };
  EXPECT_TRUE(looksLike(":/icons/icons/legend_disabled.png"));
  legend->setLegendConfiguration(kv::client::LegendModel::LEGEND_DESCRIPTION |
                                 kv::client::LegendModel::LEGEND_COLOR);
  mCard.updateQualifiers();
  EXPECT_TRUE(looksLike(":/icons/icons/legend_enabled.png"));

  mCard.resize(297, 172);
  // Polishing applies the style's font before names are measured. The card is never put on screen,
  // so the name frame gets its width by hand.
  mCard.ensurePolished();
  auto* edit = child<QLineEdit>("slideNameEdit");
  auto* frame = mCard.findChild<QWidget*>("slideNameFrame");
  frame->resize(297, 32);
  slide(0)->setName("Short");
  EXPECT_EQ(edit->text(), "Short");
  EXPECT_TRUE(edit->toolTip().isEmpty());
  // Even at two pixels a letter this name needs 400 pixels, more than the frame's 297.
  const QString longName(200, QLatin1Char('w'));
  slide(0)->setName(longName);
  EXPECT_NE(edit->text(), longName);
  EXPECT_EQ(edit->toolTip(), longName);
}

} // namespace
