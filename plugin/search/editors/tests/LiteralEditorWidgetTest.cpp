/*
 * Drives the literal filter's editor as a user would, by typing, moving the focus and pressing its
 * buttons, then compares the field, the stored query and the undo stack. A query goes from the
 * field to the filter when the field loses the focus, on Return or on Valid, with display names
 * turned into database names on the way; opening or undoing brings it back the other way. The
 * fixture opens filters made by the shared host, so one editor serves several filters in turn and
 * the steps land on the host's single undo stack.
 */
#include "EditorTestHost.h"

#include <LumerisPlugin/LiteralEditorWidget.h>

#include <3DAvaviSearch/SearchLineEdit.h>
#include <3DAvaviSearch/kalDMCompleter.h>
#include <KalKernel/kalDMTypes.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::client::Filter;
using kv::client::LiteralEditorWidget;

// The host is declared before the editor, so it is destroyed after it: the editor was built from
// the host's environment and main widget and must go first.
class LiteralEditorWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    editor = std::make_unique<LiteralEditorWidget>(host.environment(), &host.mainWidget);
    // Qt gives the keyboard focus only inside the active window, and the commits tested here hang
    // on focus changes.
    QApplication::setActiveWindow(&host.mainWidget);
  }

  Filter* literal(const QString& query, bool inverted = false) {
    return host.add({Filter::LiteralFilter}, query, inverted);
  }
  void open(const Filter* filter) { host.open(*editor, filter); }
  kal::SearchLineEdit* line() const { return editor->getLineEdit(); }
  // Finds the button by its object name; a name that matches nothing gives null, which the callers
  // do not check.
  QPushButton* button(const char* name) const { return editor->findChild<QPushButton*>(QString::fromLatin1(name)); }
  /// Types `text` into the field, then moves the focus away from it.
  void typeAndLeave(const QString& text) {
    // The field must hold the focus first, or moving it to the Cancel button would finish no edit.
    // The button is only focused, not clicked, so nothing is cancelled.
    line()->setFocus(Qt::OtherFocusReason);
    line()->setText(text);
    button("cancelButton")->setFocus(Qt::TabFocusReason);
  }
  static QString query(const Filter* filter) { return filter->getFilterData().toString(); }

  editortest::EditorTestHost host;
  std::unique_ptr<LiteralEditorWidget> editor;
};

TEST_F(LiteralEditorWidgetTest, DisplayNamesAreTypedAndDatabaseNamesStored) {
  Filter* filter = literal(QString());
  open(filter);
  EXPECT_TRUE(line()->text().isEmpty());
  EXPECT_EQ(line()->placeholderText(), QStringLiteral("Type your filter here"));
  EXPECT_EQ(line()->completer(), host.services.getCompleter());
  typeAndLeave(QStringLiteral("Label = x and length > 2"));
  EXPECT_EQ(query(filter), QStringLiteral("label = x and length > 2"));
  EXPECT_EQ(host.undoSteps(), 1);
  // Another filter is opened in between, so the text seen after reopening is read back from the
  // stored query and is not what was left in the field.
  open(literal(QStringLiteral("name = a")));
  open(filter);
  EXPECT_EQ(line()->text(), QStringLiteral("Label = x and length > 2"));

  // Leaving unchanged records nothing; undo refreshes the field.
  typeAndLeave(line()->text());
  EXPECT_EQ(host.undoSteps(), 1);
  // One undo is enough to get back to the empty query, since adding the filter left no step of its
  // own.
  host.services.actions.editUndoStack().undo();
  EXPECT_EQ(query(filter), QString());
  EXPECT_TRUE(line()->text().isEmpty());

  // A query that cannot be parsed is stored as typed.
  typeAndLeave(QStringLiteral("Label = ("));
  // The capital of Label stays: names are translated only in a query that parses.
  EXPECT_EQ(query(filter), QStringLiteral("Label = ("));
  EXPECT_EQ(line()->text(), QStringLiteral("Label = ("));
}

TEST_F(LiteralEditorWidgetTest, ReturnInTheOpenCompleterOnlyTakesTheCompletion) {
  // The completer needs an entry to offer; typing the ':' given here, followed by the start of its
  // name, opens the list.
  host.services.getCompleter()->setModel({{QStringLiteral("Label"), kal::kalDMTypes()}}, QString(), ':');
  Filter* filter = literal(QString());
  open(filter);
  line()->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(line(), QStringLiteral(":La"));
  kal::kalDMCompleter* completer = host.services.getCompleter();
  ASSERT_TRUE(completer->isVisible());
  // Return moves the focus into the list, which the offscreen platform
  // does at once here: the field's edit finishes while the list is open.
  completer->giveFocus();
  QApplication::setActiveWindow(completer);
  ASSERT_FALSE(line()->hasFocus());
  QTest::keyClick(line(), Qt::Key_Return);
  EXPECT_FALSE(completer->isVisible());
  EXPECT_TRUE(line()->text().contains(QStringLiteral("Label"))) << line()->text().toStdString();
  // The field lost the focus with a half-written query in it, yet no step may be recorded while
  // the completer was open.
  EXPECT_EQ(host.undoSteps(), 0);
  QApplication::setActiveWindow(&host.mainWidget);
  line()->setFocus(Qt::OtherFocusReason);
  // Puts the cursor after the completed name without selecting it, so the next keys are appended
  // and do not replace the completion.
  line()->end(false);
  QTest::keyClicks(line(), QStringLiteral(" = x"));
  // With the list out of the way, Return reaches the field as an ordinary end of editing and
  // commits.
  completer->hide();
  QTest::keyClick(line(), Qt::Key_Return);
  EXPECT_EQ(host.undoSteps(), 1);
  EXPECT_TRUE(query(filter).contains(QStringLiteral("label = x"))) << query(filter).toStdString();
  // The comparison is case-sensitive, so this proves the display name was replaced in the stored
  // query.
  EXPECT_FALSE(query(filter).contains(QStringLiteral("Label")));
}

TEST_F(LiteralEditorWidgetTest, ValidCommitsTheTypedQueryThenCloses) {
  Filter* filter = literal(QStringLiteral("name = a"));
  open(filter);
  QSignalSpy finished(editor.get(), &LiteralEditorWidget::editingFinished);
  line()->setFocus(Qt::OtherFocusReason);
  line()->setText(QStringLiteral("Label = b"));
  QTest::mouseClick(button("validButton"), Qt::LeftButton);
  EXPECT_EQ(query(filter), QStringLiteral("label = b"));
  // The click may also take the focus from the field; however the commit is reached, it must be
  // recorded once.
  EXPECT_EQ(host.undoSteps(), 1);
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(finished.count(), 1);
}

TEST_F(LiteralEditorWidgetTest, CancelRestoresTheOpenedQueryAndInversion) {
  Filter* filter = literal(QStringLiteral("name = a"), true);
  open(filter);
  QSignalSpy finished(editor.get(), &LiteralEditorWidget::editingFinished);
  typeAndLeave(QStringLiteral("name = b"));
  filter->setInverted(false);
  editor->on_cancelButton_clicked();
  EXPECT_EQ(query(filter), QStringLiteral("name = a"));
  EXPECT_TRUE(filter->isInverted());
  const QUndoStack& stack = host.services.actions.getUndoStack();
  // Step one is the typed query. The direct setInverted call records nothing, and cancelling puts
  // back both query and inversion in step two.
  ASSERT_EQ(stack.count(), 2);
  EXPECT_EQ(stack.text(0), QStringLiteral("Update filter"));
  EXPECT_EQ(stack.text(1), QStringLiteral("Update filter"));
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(finished.count(), 1);

  // Another type of filter is left alone, and the editor open.
  Filter* other = host.add({Filter::RangeFilter});
  open(other);
  typeAndLeave(QStringLiteral("name = c"));
  editor->on_cancelButton_clicked();
  EXPECT_EQ(stack.count(), 2);
  EXPECT_TRUE(editor->isVisible());
}

} // namespace

namespace {

TEST_F(LiteralEditorWidgetTest, DestroyedWhileTheFieldIsBeingEdited) {
  Filter* filter = literal(QStringLiteral("name = a"));
  open(filter);
  line()->setFocus(Qt::OtherFocusReason);
  line()->setText(QStringLiteral("name = b"));
  // The field still has the focus and an uncommitted text when it is destroyed; the focus loss
  // this causes must not write to the filter, which belongs to the host and is read afterwards.
  editor.reset();
  EXPECT_EQ(host.undoSteps(), 0);
  EXPECT_EQ(query(filter), QStringLiteral("name = a"));
}

} // namespace
