/*
 * Checks what the editors share, through a small test editor: finding their filter, closing when
 * it disappears, and staying placed under a link widget. Opening hands over ids and then shows the
 * editor beside a button; the tests next change the filter tree, the button or the active task and
 * watch the editor react. Validation and hiding keep the edited context, while removal of the
 * filter clears it.
 */
#include "CountingEditor.h"
#include "EditorTestHost.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::client::Filter;
using editortest::CountingEditor;

// Editors are made by each test and destroyed before the fixture's host, whose environment and
// main widget they use.
class CommonEditorWidgetTest : public ::testing::Test {
protected:
  std::unique_ptr<CountingEditor> child() {
    return std::make_unique<CountingEditor>(host.environment(), &host.mainWidget, Qt::SubWindow);
  }
  void open(CountingEditor& editor, const Filter* filter, QWidget* link) {
    editor.setLayerMode(1);
    // A null filter passes the null id, which is enough for tests that look only at placement or
    // visibility.
    editor.setEditedFilter(host.assetSession(), host.task->getContainerId(), host.layer->getContentId(),
                           filter ? filter->getFilterId() : Filter::FilterId::null, host.root()->getFilterId());
    editor.showLinkedTo(link);
  }
  /// A button of the main widget at that place.
  QPushButton* button(int x, int y) {
    // The main widget owns the button as its parent, so tests need not delete it. It is shown
    // explicitly because a child added to a visible parent stays hidden until then.
    auto* made = new QPushButton(&host.mainWidget);
    made->setGeometry(x, y, 40, 20);
    made->show();
    return made;
  }

  editortest::EditorTestHost host;
};

TEST_F(CommonEditorWidgetTest, LooksTheContextUpByIdOnEveryUse) {
  const auto editor = child();
  Filter* literal = host.add({Filter::LiteralFilter});
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(editor->getFilter(), nullptr); // empty context
  EXPECT_EQ(editor->getRootFilterId(), Filter::FilterId::null);
  open(*editor, literal, button(300, 10));
  EXPECT_EQ(editor->readings, 1);
  EXPECT_EQ(editor->getFilter(), literal);
  EXPECT_EQ(editor->getObjectGroupModel(), host.layer);
  EXPECT_EQ(editor->getContainer(), host.task);
  EXPECT_EQ(editor->getRootFilterId(), host.root()->getFilterId());
  EXPECT_EQ(editor->getParentFilterId(), host.root()->getFilterId());
  EXPECT_EQ(editor->getLayerMode(), 1);
  // The object group leaves its task: every lookup answers null.
  ASSERT_TRUE(host.task->removeContent(host.layer->getContentId()));
  // The group is no longer in the task, so the host's pointer to it is dropped; open cannot be
  // used after this, as it reads the group's id.
  host.layer = nullptr;
  EXPECT_EQ(editor->getObjectGroupModel(), nullptr);
  EXPECT_EQ(editor->getFilter(), nullptr);
  EXPECT_EQ(editor->getRootFilterId(), Filter::FilterId::null);
}

TEST_F(CommonEditorWidgetTest, RemovingTheEditedFilterClosesWithoutFinishing) {
  const auto editor = child();
  Filter* edited = host.add({Filter::LiteralFilter});
  Filter* other = host.add({Filter::LiteralFilter});
  // Copied now, because the checks after the removal must not go through the filter pointer.
  const Filter::FilterId editedId = edited->getFilterId();
  open(*editor, edited, button(300, 10));
  QSignalSpy finished(editor.get(), &kv::client::FilterEditorWidgetInterface::editingFinished);
  // Removing a sibling must leave the editor open with its context intact.
  ASSERT_TRUE(host.root()->removeFilter(other->getFilterId()));
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->getFilterId(), editedId);
  ASSERT_TRUE(host.root()->removeFilter(editedId));
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(editor->getFilterId(), Filter::FilterId::null);
  EXPECT_EQ(editor->getSession(), nullptr);
  EXPECT_EQ(editor->readings, 2); // read again, finding nothing
  // A closing forced by removal is not a completed edit, so nobody is told that editing finished.
  EXPECT_EQ(finished.count(), 0);
}

TEST_F(CommonEditorWidgetTest, RemovingTheEnclosingSetClosesTheEditorOfASubFilter) {
  const auto editor = child();
  Filter* block = host.add({Filter::SetFilter, Filter::MetaBlockSet});
  Filter* sub = host.add({Filter::AttributeValuesFilter}, block->getFilterId());
  ASSERT_NE(sub, nullptr);
  open(*editor, sub, button(300, 10));
  // The removal names the enclosing set, not the edited filter, so comparing the removed id with
  // the edited one would not be enough.
  ASSERT_TRUE(host.root()->removeFilter(block->getFilterId()));
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(editor->getFilterId(), Filter::FilterId::null);
}

TEST_F(CommonEditorWidgetTest, ValidOnlyClosesAndFinishes) {
  const auto editor = child();
  open(*editor, host.add({Filter::LiteralFilter}), button(300, 10));
  QSignalSpy finished(editor.get(), &kv::client::FilterEditorWidgetInterface::editingFinished);
  editor->on_validButton_clicked();
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(finished.count(), 1);
  EXPECT_NE(editor->getFilter(), nullptr); // hiding keeps the context
}

TEST_F(CommonEditorWidgetTest, PlacesTheEditorUnderItsLinkWidget) {
  // The editor is 300 wide, the main widget 1000, the 3D view starts at
  // 200; buttons are 20 high: their bottom row plus 4 is y + 23.
  struct Case {
    const char* what;
    QPoint button;
    QPoint expected;
  };
  // At x 900 the editor would end at 1200, so it moves left to 1000 - 300 = 700. At x 20 it would
  // cover the area left of the 3D view, so it starts at 200. The height is 10 + 23 = 33
  // throughout.
  const Case cases[] = {
      {"under the button", {400, 10}, {400, 33}},
      {"near the right edge: shifted left to meet it", {900, 10}, {700, 33}},
      {"left of the 3D view: at the view's left edge", {20, 10}, {200, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto editor = child();
    open(*editor, nullptr, button(c.button.x(), c.button.y()));
    EXPECT_EQ(editor->pos(), c.expected);
  }
}

// A popup is a window, so its position is in screen coordinates and not in those of the main
// widget.
TEST_F(CommonEditorWidgetTest, APopupIsPlacedOnTheScreenInsideTheMainWidgetsRightEdge) {
  CountingEditor popup(host.environment(), &host.mainWidget, Qt::Popup);
  open(popup, nullptr, button(900, 10));
  // topRight is the last pixel inside the rectangle, 999 for a width of 1000, so the popup starts
  // at 699, one pixel left of where a child editor would.
  const QPoint hostRight = host.mainWidget.mapToGlobal(host.mainWidget.rect().topRight());
  EXPECT_EQ(popup.pos().x() + popup.width(), hostRight.x());
  EXPECT_EQ(popup.pos().y(), host.mainWidget.mapToGlobal(QPoint(0, 33)).y());
  popup.hide();
}

TEST_F(CommonEditorWidgetTest, FollowsAMovedLinkWidgetUntilItIsDestroyed) {
  const auto editor = child();
  QPushButton* link = button(400, 10);
  open(*editor, nullptr, link);
  ASSERT_TRUE(editor->isFollowingLinkWidget());
  link->move(500, 60);
  // The move is followed with a delay, so the test runs the event loop until the editor arrives at
  // 60 + 23 = 83.
  EXPECT_TRUE(QTest::qWaitFor([&] { return editor->pos() == QPoint(500, 83); }, 150));
  delete link;
  EXPECT_EQ(editor->getLinkWidget(), nullptr);
  EXPECT_FALSE(editor->isFollowingLinkWidget());
  // Leaves time for a late repositioning, which would show that the editor still tries to follow
  // the deleted button.
  QTest::qWait(120);
  EXPECT_EQ(editor->pos(), QPoint(500, 83)); // left where it was
  EXPECT_TRUE(editor->isVisible());
  editor->hide();
  EXPECT_FALSE(editor->isFollowingLinkWidget());
}

TEST_F(CommonEditorWidgetTest, AnActiveTaskChangeHidesEveryEditor) {
  const auto first = child();
  // A second editor shows that the change reaches each open editor, not just the latest one.
  const auto second = child();
  open(*first, nullptr, button(300, 10));
  open(*second, nullptr, button(500, 10));
  auto* other = new kv::asset::Container();
  // The new task joins the session before it is made active, since activation refers to it by id.
  host.assetSession()->addContainer(other, -1);
  host.context->setActiveTask(other->getContainerId());
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
}

} // namespace
