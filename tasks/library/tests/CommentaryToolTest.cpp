/*
 * Checks the commentary editor against a served presentation task: edits stay in the editor until
 * it loses focus, and only then reach the slide's description as an undo step. The fixture serves
 * a task, takes its first slide and finds the tool's child widgets. The editing tests then bind
 * the tool with point() and compare editor, slide and undo stack.
 */
#include <LumerisTasks/CommentaryTool.h>
#include <LumerisTasks/PresentationContainer.h>

#include "support/PresentationFixture.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QTextEdit>
#include <QUndoStack>

namespace {

using kv::client::CommentaryTool;
using kv::client::SlideModel;

class CommentaryToolTest : public tasklibtest::PresentationFixture {
protected:
  void SetUp() override {
    PresentationFixture::SetUp();
    mTask = serve();
    mSlide = slides(*mTask).front();
    mEdit = mTool.findChild<QTextEdit*>("textEdit");
    mHint = mTool.findChild<QLabel*>("placeholderText");
    ASSERT_TRUE(mEdit && mHint);
  }
  // Looked up by id at each call, so the checks read what the container holds now.
  SlideModel* slide() { return mTask->editContainer()->getContent<SlideModel>(mSlide); }
  void point() { mTool.setSlideModelId(&mSession, mTask->editContainer()->getContainerId(), mSlide); }
  // Sends the event straight to the editor, so no shown window or real focus is needed.
  void loseFocus() {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(mEdit, &out);
  }

  kv::client::PresentationTask* mTask = nullptr;
  QByteArray mSlide;
  CommentaryTool mTool{&mBundle, "Commentary", "commentary"};
  QTextEdit* mEdit = nullptr;
  QLabel* mHint = nullptr;
};

TEST_F(CommentaryToolTest, HintFollowsTheText) {
  point();
  EXPECT_FALSE(mHint->isHidden());
  mEdit->insertPlainText("x");
  EXPECT_TRUE(mHint->isHidden());
  mEdit->clear();
  EXPECT_FALSE(mHint->isHidden());
}

TEST_F(CommentaryToolTest, EachFocusLossIsOneUndoStepStoringTheEditorHtml) {
  slide()->setDescription("plain words");
  point();
  EXPECT_EQ(mEdit->toPlainText(), "plain words");
  loseFocus();
  EXPECT_EQ(undoSteps(), 1);
  EXPECT_EQ(slide()->getDescription(), mEdit->toHtml());
  const QString stored = slide()->getDescription();
  // Nothing was typed in between, yet this still adds a step whose old and new text are equal.
  loseFocus();
  EXPECT_EQ(undoSteps(), 2);
  EXPECT_EQ(slide()->getDescription(), stored);
  const_cast<QUndoStack&>(mCommon.mManager.getUndoStack()).undo();
  // The first undo goes from the HTML to the same HTML; only this one brings back the plain text.
  const_cast<QUndoStack&>(mCommon.mManager.getUndoStack()).undo();
  EXPECT_EQ(slide()->getDescription(), "plain words");
}

TEST_F(CommentaryToolTest, SameSlideAgainKeepsUncommittedTextAndNoSlideWritesNothing) {
  point();
  mEdit->setPlainText("draft");
  // The slide does not hold "draft" yet, so reloading it here would lose the text.
  point();
  EXPECT_EQ(mEdit->toPlainText(), "draft");
  mTool.setSlideModelId(nullptr, QByteArray(), QByteArray());
  EXPECT_TRUE(mEdit->toPlainText().isEmpty());
  loseFocus();
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(CommentaryToolTest, ThePanelOffersTheCommentaryTool) {
  mTask->setTaskActive(true);
  ASSERT_TRUE(mTask->getPanel());
  CommentaryTool* tool = mTask->getPanel()->getCommentaryTool();
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->getInternalName(), "commentary");
  mTask->setTaskActive(false);
}

} // namespace
