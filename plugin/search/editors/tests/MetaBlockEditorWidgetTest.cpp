// The compound editor over a real compound of an object group: its rows
// are the shared tool widgets' filter chips, its add button opens the real
// create-filter menu.
#include <LumerisPlugin/CreateFilterEditorWidget.h>
#include <LumerisPlugin/MetaBlockEditorWidget.h>

#include "FilterMenuHost.h"

#include <LumerisWidgets/FilterItem.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <list>
#include <memory>

namespace {

using kv::client::Filter;
using kv::client::FilterItem;
using kv::client::FilterSet;
using kv::client::MetaBlockEditorWidget;

// Gives the tests an editor and a compound holding three sub-filters. The editor is a member of
// the derived class, so it is destroyed before the services in the base that it works with.
class MetaBlockEditorWidgetTest : public filtermenutest::FilterMenuHost {
protected:
  void SetUp() override {
    FilterMenuHost::SetUp();
    editor = std::make_unique<MetaBlockEditorWidget>(environment());
    compound = dynamic_cast<FilterSet*>(make({Filter::SetFilter, Filter::MetaBlockSet}));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the compound
    // without checking it again.
    ASSERT_NE(compound, nullptr);
    // Three different kinds, in this order: index 1 is the range filter, which a later test
    // removes and puts back at that position.
    for (std::uint32_t type : {Filter::BooleanFilter, Filter::RangeFilter, Filter::HasFieldFilter})
      ASSERT_NE(make({type}, compound->getFilterId()), nullptr);
  }

  void open(Filter::FilterId id) {
    // The editor is given ids rather than pointers, the last one being the root set that holds the
    // compound.
    editor->setEditedFilter(assetSession(), task->getContainerId(), layer->getContentId(), id,
                            root()->getFilterId());
    // A non-zero mode, which the add button's menu is later expected to have as well.
    editor->setLayerMode(1);
    editor->show();
  }
  // Keeps the editor's own order of rows. Compared with ids() below, it checks in one go that no
  // row is missing, doubled or out of place.
  QList<QByteArray> rowIds() const {
    QList<QByteArray> ids;
    for (const FilterItem* row : editor->getFilterItems()) ids.append(row->getFilterId());
    return ids;
  }
  static QList<QByteArray> ids(const FilterSet& set) {
    QList<QByteArray> out;
    for (const Filter* filter : set.getFilters()) out.append(filter->getFilterId());
    return out;
  }

  std::unique_ptr<MetaBlockEditorWidget> editor;
  // Not owned here: it points into the layer's filters and dangles once the compound is removed
  // from them.
  FilterSet* compound = nullptr;
};

TEST_F(MetaBlockEditorWidgetTest, RowsFollowTheCompoundsOrderAndANewOneGoesLast) {
  open(compound->getFilterId());
  ASSERT_EQ(rowIds().size(), 3);
  EXPECT_EQ(rowIds(), ids(*compound));
  for (const FilterItem* row : editor->getFilterItems()) EXPECT_EQ(row->parentWidget()->objectName(), "scrollAreaWidgetContents");

  // Put first in the compound, its row still comes last.
  const Filter* added = make({Filter::BooleanFilter}, compound->getFilterId(), 0);
  ASSERT_NE(added, nullptr);
  ASSERT_EQ(ids(*compound).front(), QByteArray(added->getFilterId()));
  // With sub-filters A, B, C and a new N at position 0, the compound reads N, A, B, C while the
  // rows read A, B, C, N.
  ASSERT_EQ(rowIds().size(), 4);
  EXPECT_EQ(rowIds().back(), QByteArray(added->getFilterId()));

  // Opening again rebuilds the rows from the compound.
  open(compound->getFilterId());
  EXPECT_EQ(rowIds(), ids(*compound));
}

TEST_F(MetaBlockEditorWidgetTest, ARemovedSubFiltersRowGoesAfterTheRemovingCall) {
  open(compound->getFilterId());
  const QList<QByteArray> before = rowIds();
  // A QPointer turns null when its object is deleted, which tells a row that was really destroyed
  // from one merely dropped from the list.
  QPointer<FilterItem> doomed = editor->getFilterItems().at(1);
  ASSERT_TRUE(layer->removeFilter(Filter::FilterId(before.at(1))));
  EXPECT_FALSE(doomed.isNull()) << "still there when the removal returns";
  EXPECT_EQ(editor->getFilterItems().size(), 3);
  // Runs the queued removal; until then the editor goes on listing three rows.
  QCoreApplication::processEvents();
  EXPECT_TRUE(doomed.isNull());
  EXPECT_EQ(rowIds(), (QList<QByteArray>{before.at(0), before.at(2)}));
  EXPECT_TRUE(editor->isVisible()) << "another filter's removal leaves the editor open";
}

// Removed and put back under its id (an undo, another user's change)
// before the queued removal arrives: the compound still holds it, so it
// keeps one row.
TEST_F(MetaBlockEditorWidgetTest, ASubFilterPutBackBeforeTheNextTurnKeepsOneRow) {
  open(compound->getFilterId());
  const Filter::FilterId back(ids(*compound).at(1));
  ASSERT_TRUE(layer->removeFilter(back));
  // Creates the same kind of filter under the old id, at the old index, while the removal of that
  // id is still waiting in the queue.
  ASSERT_FALSE(layer->createFilter({Filter::RangeFilter}, compound->getFilterId(), 1, back, false).isNull());
  settle();
  EXPECT_EQ(rowIds().count(QByteArray(back)), 1) << "rows: " << rowIds().size();
  // The count of the one id catches a doubled row; the total also catches a neighbour lost or an
  // extra row under another id.
  EXPECT_EQ(rowIds().size(), 3);
}

TEST_F(MetaBlockEditorWidgetTest, ABulkChangeLeavesOneRowPerNewSubFilter) {
  open(compound->getFilterId());
  // The compound reloaded from its stored form: new sub-filters, new ids.
  QVariantMap stored;
  compound->filterToVariantMap(stored);
  const QList<QByteArray> old = ids(*compound);
  ASSERT_TRUE(compound->filterFromVariantMap(stored, false));
  ASSERT_EQ(ids(*compound).size(), 3);
  // Without new ids the next comparison would also pass on stale rows, so the change of ids is
  // checked first.
  EXPECT_NE(ids(*compound), old);
  EXPECT_EQ(rowIds(), ids(*compound));

  std::list<Filter*> two;
  for (int i = 0; i < 2; ++i) {
    Filter::FilterId id;
    id.createNewId();
    // The ids must be made before the filters and differ from each other, as the rows are matched
    // by id.
    two.push_back(new Filter(id, {Filter::HasFieldFilter}));
  }
  compound->setFilters(two);
  EXPECT_EQ(rowIds(), ids(*compound));
  // Replaced rows stay children of the editor until their deferred deletion runs, and findChildren
  // would count them; after this only the two current rows are left.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(editor->findChildren<FilterItem*>().size(), 2);
}

// Sub-filters of a set inside the compound have no row of their own.
TEST_F(MetaBlockEditorWidgetTest, FiltersOfANestedSetGetNoRow) {
  Filter* values = make({Filter::SetFilter, Filter::AttributeValuesSet}, compound->getFilterId());
  ASSERT_NE(values, nullptr);
  open(compound->getFilterId());
  ASSERT_EQ(rowIds().size(), 4);
  // Added while the editor is open, so the editor is there for the change. The nested set has its
  // own row, the fourth; its new child must not make a fifth.
  ASSERT_NE(make({Filter::HasFieldFilter}, values->getFilterId()), nullptr);
  EXPECT_EQ(rowIds(), ids(*compound));
}

// A compound inside the compound (stored data, another user's change):
// its row opens this same editor, which rebuilds its rows while that row's
// click is still being handled.
TEST_F(MetaBlockEditorWidgetTest, ARowOpeningANestedCompoundOutlivesItsClick) {
  // Registers the editor for compounds, so the click on the inner compound's row finds this same
  // editor through getFilterEditor().
  gui.mEditors[{Filter::SetFilter, Filter::MetaBlockSet}] = editor.get();
  Filter* inner = make({Filter::SetFilter, Filter::MetaBlockSet}, compound->getFilterId());
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(make({Filter::BooleanFilter}, inner->getFilterId()), nullptr);
  open(compound->getFilterId());
  ASSERT_EQ(rowIds().back(), QByteArray(inner->getFilterId()));
  QPointer<FilterItem> row = editor->getFilterItems().back();
  auto* button = row->findChild<QPushButton*>("button");
  ASSERT_NE(button, nullptr);
  // click() runs its handlers before returning, so the rows are rebuilt while the clicked button
  // is still on the call stack. Deleting the row at once would destroy the button in the middle of
  // its own signal.
  button->click();
  EXPECT_FALSE(row.isNull()) << "still there when its click returns";
  EXPECT_EQ(QByteArray(editor->getFilterId()), QByteArray(inner->getFilterId()));
  EXPECT_EQ(rowIds(), ids(*dynamic_cast<FilterSet*>(inner)));
  EXPECT_TRUE(editor->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(row.isNull()) << "the old rows go on the next turn";
  // The inner compound has a single sub-filter, so one row remains once the four old ones are
  // gone.
  EXPECT_EQ(editor->findChildren<FilterItem*>().size(), 1);
}

TEST_F(MetaBlockEditorWidgetTest, RowsAreAsWideAsTheScrollAreaLess18) {
  open(compound->getFilterId());
  auto* area = editor->findChild<QScrollArea*>("scrollArea");
  ASSERT_NE(area, nullptr);
  // One size to start from, then a wider and a narrower one: the rows have to shrink again as well
  // as grow.
  for (const QSize size : {QSize(438, 228), QSize(600, 300), QSize(300, 200)}) {
    editor->resize(size);
    QCoreApplication::processEvents();
    for (const FilterItem* row : editor->getFilterItems()) {
      // Equal minimum and maximum fix the width. With an area 400 wide, a row is exactly 382.
      EXPECT_EQ(row->minimumWidth(), area->width() - 18) << size.width();
      EXPECT_EQ(row->maximumWidth(), area->width() - 18) << size.width();
    }
  }
}

TEST_F(MetaBlockEditorWidgetTest, TheAddButtonOpensTheMenuForTheCompound) {
  kv::client::CreateFilterEditorWidget menu(environment());
  // The add button asks for the editor of this kind of filter. The map keeps a bare pointer to the
  // local menu, so it must not be looked up after this test body ends.
  gui.mEditors[{Filter::SetFilter, Filter::GenericSet}] = &menu;
  open(compound->getFilterId());
  auto* add = editor->findChild<QPushButton*>("addButton");
  ASSERT_NE(add, nullptr);
  add->click();
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.getLinkWidget(), add);
  EXPECT_EQ(QByteArray(menu.getParentFilterId()), QByteArray(compound->getFilterId()));
  // A null filter id with the compound as parent means a filter is to be created, not an existing
  // one edited.
  EXPECT_TRUE(menu.getFilterId().isNull());
  EXPECT_EQ(menu.getObjectGroupId(), layer->getContentId());
  EXPECT_NE(menu.getLayerMode(), 0);
  // These kinds cannot be added from inside a compound, though their buttons are still present in
  // the menu.
  for (const char* button : {"literalButton", "boxButton", "allButton", "metablockButton", "radiusButton"})
    EXPECT_FALSE(menu.findChild<QPushButton*>(button)->isEnabled()) << button;
  menu.hide();
}

TEST_F(MetaBlockEditorWidgetTest, TheCompoundsRemovalOrAnotherKindLeavesNoRows) {
  QSignalSpy finished(editor.get(), &MetaBlockEditorWidget::editingFinished);
  open(compound->getFilterId());
  ASSERT_TRUE(layer->removeFilter(compound->getFilterId()));
  EXPECT_TRUE(editor->isHidden());
  EXPECT_TRUE(editor->getFilterItems().isEmpty());
  QCoreApplication::processEvents();
  // Hiding because the edited filter vanished is not the user finishing, so no signal may follow,
  // not even after the queued events have run.
  EXPECT_EQ(finished.count(), 0);

  const Filter* plain = make({Filter::BooleanFilter});
  // A boolean filter has no sub-filters to list; opening it must give an empty editor and not the
  // rows of an earlier compound.
  open(plain->getFilterId());
  EXPECT_TRUE(editor->getFilterItems().isEmpty());
}

TEST_F(MetaBlockEditorWidgetTest, AChangeOfTheActiveObjectGroupHidesIt) {
  open(compound->getFilterId());
  // The id differs from that of the layer being edited, so the editor no longer belongs to what is
  // active.
  context->setActiveObjectGroup("another group");
  settle();
  EXPECT_TRUE(editor->isHidden());
}

} // namespace
