/*
 * Drives the presentation panel and its dialogs through button clicks, drops and menu fills, then
 * checks what reaches the task, its container, the undo stack and the status line. The fixture
 * serves a task, activates it and takes its panel; the tests mostly read results back from the
 * task instead of the widgets. A modal dialog blocks its caller, so the answer to it is queued
 * before the call that opens it. The dialog tests at the end need no panel and build their dialogs
 * directly.
 */
#include <LumerisTasks/AnnotationPropertiesDialog.h>
#include <LumerisTasks/AspectRatioDialog.h>
#include <LumerisTasks/PresentationContainer.h>

#include <LumerisWidgets/DragPayload.h>
#include <TaskCore/AnnotationModel.h>

#include <qzSceneGraph/qzAnnotationText.h>
#include <qzSceneGraph/qzAnnotationView.h>

#include "support/PresentationFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>

#include <functional>

namespace {

using kv::client::AspectRatioDialog;
using kv::client::PresentationContainer;
using kv::client::PresentationTask;

/// Runs `answer` on the modal dialog once it is open.
void WhenModal(std::function<void(QDialog&)> answer) {
  // The zero timer fires inside the dialog's own event loop, so this must be called before exec.
  // The function is captured by copy because WhenModal has returned by then. If no modal dialog is
  // open, the answer is dropped; if the answer doesn't close the dialog, exec keeps waiting.
  QTimer::singleShot(0, [answer] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) answer(*dialog);
  });
}

/// A panel whose strip menu can be filled without showing it.
class PanelProbe : public PresentationContainer {
public:
  using PresentationContainer::fillStripMenu;
  using PresentationContainer::PresentationContainer;
};

class PresentationPanelTest : public tasklibtest::PresentationFixture {
protected:
  // The base set-up comes first because serve() relies on it. The tests count on the activation
  // done here, which selects the first slide.
  void SetUp() override {
    PresentationFixture::SetUp();
    mTask = serve();
    mTask->setTaskActive(true);
    mPanel = mTask->getPanel();
    ASSERT_TRUE(mPanel);
  }
  // Deactivates while the services of the base fixture still exist, then lets the base take them
  // down.
  void TearDown() override {
    mTask->setTaskActive(false);
    PresentationFixture::TearDown();
  }
  // Calls the panel's drop handler directly, with no real drag. Both actions are offered and the
  // wanted one is then set by hand, so keyboard modifiers play no part. The event only points at
  // the mime data, which therefore has to live until the handler returns.
  void drop(const QByteArray& id, Qt::DropAction action) {
    QMimeData data;
    data.setData(PresentationContainer::cSlideMimeType, kv::client::DragPayload::Write({id}));
    QDropEvent event(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                     Qt::NoModifier);
    event.setDropAction(action);
    mPanel->onDrop(&event);
  }
  QWidget* child(const char* name) const { return mPanel->findChild<QWidget*>(name); }

  PresentationTask* mTask = nullptr;
  PresentationContainer* mPanel = nullptr;
};

TEST_F(PresentationPanelTest, NewSlideIsUndoableSelectedAloneAndOpened) {
  const QByteArray first = slides(*mTask).front();
  qobject_cast<QPushButton*>(child("newSlideButton"))->click();
  ASSERT_EQ(slides(*mTask).size(), 2u);
  const QByteArray created = slides(*mTask).back();
  // The slide and all that comes with it must form one undo step, so that the single undo below
  // removes it completely.
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(mTask->getSelectedSlideIds(), (std::vector<QByteArray>{created}));
  EXPECT_EQ(mTask->getEditingSlideId(), created);
  EXPECT_FALSE(mTask->editContainer()->getContent<kv::client::SlideModel>(first)->isSelected());
  // isHidden() reads the widget's own state, so it gives an answer even when the panel was never
  // put on screen, where isVisible() would be false for both frames.
  EXPECT_TRUE(child("slideFrames")->isHidden());
  EXPECT_FALSE(child("editSlideFrame")->isHidden());

  // Removing the edited slide goes back to the strip.
  mCommon.mManager.editUndoStack().undo();
  EXPECT_EQ(slides(*mTask).size(), 1u);
  EXPECT_TRUE(mTask->getEditingSlideId().isEmpty());
  EXPECT_FALSE(child("slideFrames")->isHidden());
  EXPECT_TRUE(child("editSlideFrame")->isHidden());
}

TEST_F(PresentationPanelTest, DropOnTheFreeStripTable) {
  const QByteArray a = slides(*mTask).front();
  const QByteArray b = addSlide(*mTask);

  // A drop on the free strip goes to the end: a, b becomes b, a.
  drop(a, Qt::MoveAction);
  EXPECT_EQ(slides(*mTask), (std::vector<QByteArray>{b, a}));

  // A copy leaves the existing order alone and appends a slide with an id of its own, giving b, a
  // and the new one.
  drop(b, Qt::CopyAction);
  const auto afterCopy = slides(*mTask);
  ASSERT_EQ(afterCopy.size(), 3u);
  EXPECT_EQ(std::vector<QByteArray>(afterCopy.begin(), afterCopy.begin() + 2),
            (std::vector<QByteArray>{b, a}));
  EXPECT_NE(afterCopy.back(), b);
  EXPECT_TRUE(mTask->editContainer()->getContent<kv::client::SlideModel>(afterCopy.back()));

  // A slide of another presentation moves nothing.
  PresentationTask* other = serve();
  const int steps = undoSteps();
  // The list must stay as it was after both this drop and the one without the slide mime type.
  // Together they may add at most one undo step.
  drop(slides(*other).front(), Qt::MoveAction);
  EXPECT_EQ(slides(*mTask), afterCopy);
  QMimeData foreign;
  foreign.setData("text/plain", "x");
  QDropEvent event(QPointF(5, 5), Qt::MoveAction, &foreign, Qt::LeftButton, Qt::NoModifier);
  mPanel->onDrop(&event);
  EXPECT_EQ(slides(*mTask), afterCopy);
  EXPECT_LE(undoSteps(), steps + 1);
}

TEST_F(PresentationPanelTest, StripMenuPastesAtTheTopWithinTheHeader) {
  addSlide(*mTask);
  // A second panel on the same task. It shows no presentation until it is given the container id.
  PanelProbe probe(nullptr, &mBundle, mTask);
  probe.setPresentationModelId(&mSession, mTask->getContainerId());
  const int header = probe.findChild<QWidget*>("headerDropFrame")->height();
  // The presentation has two slides. Half way down the header the paste index is 0, before both;
  // 40 pixels below the header it is 2, after both.
  for (const auto& [y, index] : {std::pair{header / 2, 0}, std::pair{header + 40, 2}}) {
    QMenu menu;
    probe.fillStripMenu(menu, y, Qt::NoModifier);
    EXPECT_EQ(mPaste.mIndex, index) << y;
    QStringList texts;
    for (QAction* action : menu.actions()) texts << action->text();
    EXPECT_TRUE(texts.contains("Edit aspect ratio")) << texts.join(",").toStdString();
  }
}

TEST_F(PresentationPanelTest, ExportRatioTable) {
  struct Case {
    int width;
    int height;
    QSize view;
    float ratio;
  };
  // A usable ratio wins over the view. An unset one, or one with a zero part such as 4:0, falls
  // back to the view, 1000 / 500 = 2, and a view without height gives -1 instead of a division by
  // zero.
  const Case cases[] = {
      {-1, 1, QSize(1000, 500), 2.0f},
      {16, 9, QSize(1000, 500), 16.0f / 9.0f},
      {4, 0, QSize(1000, 500), 2.0f},
      {-1, 1, QSize(1000, 0), -1.0f},
  };
  for (const Case& c : cases) {
    mTask->setAspectRatio(c.width, c.height);
    mGui.mViewSize = c.view;
    EXPECT_FLOAT_EQ(mPanel->getExportRatio(), c.ratio) << c.width << ":" << c.height;
  }
  EXPECT_EQ(mPanel->getExportStartFolder(),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

TEST_F(PresentationPanelTest, ExportRefusalsAreShown) {
  mCommon.mCanExport2D = false;
  qobject_cast<QPushButton*>(child("exportSlideShowButton"))->click();
  EXPECT_EQ(mGui.mStatus.last(), "Unauthorized operation: you cannot access this feature|0");
  mCommon.mCanExport2D = true;
  // Removes the only slide once the export right is back, so the second refusal can only come from
  // the empty presentation.
  mTask->getPresentationModel()->remove(0);
  qobject_cast<QPushButton*>(child("exportSlideShowButton"))->click();
  EXPECT_EQ(mGui.mStatus.last(), "Unable to export presentation with no slide|0");
}

TEST_F(PresentationPanelTest, AspectRatioEditIsStoredOnlyWhenAccepted) {
  mTask->editContainer()->clearModifiedFlag();
  WhenModal([](QDialog& dialog) { dialog.findChild<QPushButton*>("closeButton")->click(); });
  mPanel->onEditAspectRatio();
  EXPECT_EQ(mTask->getAspectRatio().X(), -1);
  EXPECT_FALSE(mTask->editContainer()->hasUnsavedModifications());

  // Ratios sent earlier are dropped, so the count below shows that one accepted edit sends exactly
  // one.
  mGui.mRatios.clear();
  WhenModal([](QDialog& dialog) {
    dialog.findChild<QSpinBox*>("spinRatioA")->setValue(16);
    dialog.findChild<QSpinBox*>("spinRatioB")->setValue(9);
    dialog.findChild<QPushButton*>("okButton")->click();
  });
  mPanel->onEditAspectRatio();
  EXPECT_EQ(mTask->getAspectRatio().X(), 16);
  EXPECT_EQ(mTask->getAspectRatio().Y(), 9);
  EXPECT_TRUE(mTask->editContainer()->hasUnsavedModifications());
  ASSERT_EQ(mGui.mRatios.size(), 1u);
  EXPECT_FLOAT_EQ(mGui.mRatios.front(), 16.0f / 9.0f);
}

TEST(AspectRatioDialog, Table) {
  struct Case {
    int width;
    int height;
    bool error;
    int shownA;
    int shownB;
  };
  // The error depends on the ratio passed in, while the spin boxes show it limited to 1 to 99:
  // 16:0 shows 16:1 with an error, but 150:9 shows 99:9 without one. Accepting returns what is
  // shown, so 150 comes back as 99.
  const Case cases[] = {
      {-1, -1, true, 1, 1}, {16, 0, true, 16, 1}, {16, 9, false, 16, 9}, {150, 9, false, 99, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " : " << c.height);
    AspectRatioDialog dialog;
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
    dialog.setAspectRatio(Wm4::Vector2<int>(c.width, c.height));
    EXPECT_EQ(dialog.findChild<QLabel*>("errorLabel")->isHidden(), !c.error);
    WhenModal([](QDialog& shown) { shown.findChild<QPushButton*>("okButton")->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.getAspectRatio().X(), c.shownA);
    EXPECT_EQ(dialog.getAspectRatio().Y(), c.shownB);
  }
}

/// An annotation content holding one text annotation, bound to `services`.
std::unique_ptr<kv::client::AnnotationModel>
OneAnnotation(kv::client::ServicesInterface* services) {
  auto* text = new qz::qzAnnotationText();
  text->SetName("A");
  text->setText("A");
  qz::qzAnnotationView view;
  view.mNormal = Wm4::Vector3<float>(1, 0, 0);
  view.mAxis = Wm4::Vector3<float>(0, 1, 0);
  view.mAnnotations = {qz::qzPointer<qz::qzAnnotationInterface>(text)};
  // The view is written to its own variant type first and then converted, because addAnnotation
  // takes a Qt map.
  qz::qzVariant::qzVariantMapImpl form;
  view.toVariantMap(form);
  QVariantMap map;
  form.toQVariantMap(map);
  auto model = std::make_unique<kv::client::AnnotationModel>();
  model->initializeWithServices(services);
  // The first annotation gets index 0, which the test below uses to address it. An ASSERT would
  // not compile here, as it needs a function returning void.
  EXPECT_EQ(model->addAnnotation(map, 0), 0);
  return model;
}

TEST(AnnotationPropertiesDialog, ShowsTheFlagsAndRejectingKeepsThem) {
  contenttest::FakeGuiServices gui;
  kv::client::ServicesInterface services{nullptr, &gui};
  auto model = OneAnnotation(&services);
  // Two flags are set and the scale lock is left off, so a dialog that mixed them up would show
  // it.
  model->setAnnotationOrientationLocked(0, true);
  model->setIgnoreZTest(0, true);
  kv::client::AnnotationPropertiesDialog dialog;
  dialog.setAnnotationModel(model.get(), 0);
  EXPECT_TRUE(dialog.isOrientationLocked());
  EXPECT_FALSE(dialog.isScaledLocked());
  EXPECT_TRUE(dialog.isIgnoreZTest());
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("lockedCheckBox")->isChecked());
  EXPECT_TRUE(dialog.findChild<QCheckBox*>("ignoreZCheckbox")->isChecked());

  // The box is ticked and then cancelled: the tick must stay in the dialog and not reach the
  // model.
  WhenModal([](QDialog& shown) {
    shown.findChild<QCheckBox*>("scaledLockedCheckBox")->setChecked(true);
    shown.findChild<QPushButton*>("cancelButton")->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_FALSE(model->isAnnotationScaleLocked(0));
}

} // namespace
