// The filter chips and the filter strip bound to real TaskCore groups of a
// session, with TaskCore's filter actions on a real action manager. Editors
// are test editors handed out by test GUI services (the plug-in's editors
// are not a library these tests link); drops are handed to the chips
// directly, and a chip's drag runs through its replaceable drag step, as
// a drag needs a real drag-and-drop session.

#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/FilterContainer.h>
#include <LumerisWidgets/FilterItem.h>
#include <LumerisWidgets/LayerWidget.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterEditorWidgetInterface.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/PasteContentToContentAction.h>
#include <TaskCore/UpdateAction.h>

#include <KalKernel/kalActionManager.h>

#include "FakeDictionary.h"
#include "FakeGuiServices.h"
#include "QueryTestSupport.h"
#include "WidgetsTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>

#include <functional>
#include <memory>

namespace {

using kv::client::DragPayload;
using kv::client::Filter;
using kv::client::FilterContainer;
using kv::client::FilterItem;
using kv::client::FilterSet;

// The type under which a dragged filter travels. Its payload has two parts in fixed order, the
// filter's id and the id of the group it comes from.
const QString cFilterType = QStringLiteral("application/x-com.3davavi:filter");

/// Records what the chips and the strip ask of an editor.
class TestEditor : public kv::client::FilterEditorWidgetInterface {
public:
  void setEditedFilter(kv::asset::Session*, const QByteArray&, const QByteArray&, Filter::FilterId filterId,
                       Filter::FilterId) override {
    mEdited.push_back(filterId);
  }
  void setLayerMode(int layerMode) override { mLayerMode = layerMode; }
  // An entry is added each time the editor is shown, holding the widget it is attached to. An
  // empty list therefore means that no editor was opened.
  void showLinkedTo(QWidget* widget) override { mAnchors.push_back(widget); }

  std::vector<Filter::FilterId> mEdited;
  std::vector<QWidget*> mAnchors;
  int mLayerMode = -1;
};

class TestGui : public contenttest::FakeGuiServices {
public:
  // The same editor is returned for any filter type, so its records hold the requests of all chips
  // and strips of a test.
  kv::client::FilterEditorWidgetInterface* getFilterEditor(const kv::client::tServicesFilterType&) override {
    return &mEditor;
  }
  TestEditor mEditor;
};

// Supplies the attribute dictionary from which chips take labels and possible values; the fixture
// fills it.
class DictionaryServices : public contenttest::ActionServices {
public:
  kv::client::AttributesDictionnaryInterface* getAttributesDictionnary() override { return &mDictionary; }
  querytest::FakeDictionary mDictionary;
};

/// A chip whose drag step runs the test's stand-in for the drop.
class Chip : public FilterItem {
public:
  using FilterItem::FilterItem;
  // May stay empty, in which case a drag simply ends. It is called at the point where a real drag
  // would run its own event loop.
  std::function<void()> mDuringDrag;

protected:
  Qt::DropAction execDrag(QDrag&) override {
    if (mDuringDrag) mDuringDrag();
    return Qt::MoveAction;
  }
};

// Opens the strip's inner steps to the tests and makes it build Chip objects, so a drag begun on
// one of its chips can be played out by the test.
class Strip : public FilterContainer {
public:
  explicit Strip(kv::client::ServicesInterface* services) : FilterContainer(services), mServices(services) {}
  using FilterContainer::computeScrollArea;
  using FilterContainer::eventFilter;
  using FilterContainer::items;
  using FilterContainer::onResetAction;
  using FilterContainer::on_createFilterButton_clicked;
  using FilterContainer::on_defaultBackgroundButtton_clicked;
  using FilterContainer::onFilterSolverFinished;
  // Returns null when there is no such child or it has another type.
  template <class T = QWidget> T* part(const char* name) const { return findChild<T*>(QString::fromLatin1(name)); }
  // The place of a chip in the visible row, which is kept apart from its place in items(); -1 if
  // the layout does not hold it.
  int layoutIndex(QWidget* item) const { return part("filterItemContainer")->layout()->indexOf(item); }
  std::function<void()> mDuringDrag;

protected:
  FilterItem* createItem() override {
    auto* item = new Chip(mServices, this);
    // Reads the strip's function when the drag starts, not when the chip is made, so a test can
    // set it after the strip has built its chips.
    item->mDuringDrag = [this] {
      if (mDuringDrag) mDuringDrag();
    };
    return item;
  }

private:
  kv::client::ServicesInterface* mServices = nullptr;
};

template <class T = QWidget> T* Part(const QWidget& widget, const char* name) {
  return widget.findChild<T*>(QString::fromLatin1(name));
}

// Builds a task with two layers and a color bucket, all bound to one service bundle. Stand-alone
// chips come from chip(), a whole strip from strip(), and both work on the same groups and the
// same undo stack.
class FilterStripTest : public widgettest::SessionFixture {
protected:
  void SetUp() override {
    makeTask(2);
    // Set before any strip exists, as the strip treats a task outside the session differently; the
    // consultation test relies on that.
    mContext.mActiveTaskId = taskId();
    mBucket = contenttest::Add(*mContainer, new kv::client::ColorBucketModel());
    mBucket->initializeWithServices(&mBundle);
    for (kv::client::LayerModel* layer : mLayers) layer->initializeWithServices(&mBundle);
    // The label differs from the attribute's name only for flag. Color has none, so its chips show
    // the bare name.
    mServices.mDictionary.add("flag", qz::qzVariant::BOOL).mLabel = QStringLiteral("Flag");
    mServices.mDictionary.add("color", qz::qzVariant::STRING).mValues = QStringList{"red", "blue", "green"};
    for (kal::kalAction* action : std::initializer_list<kal::kalAction*>{&mUpdate, &mUpdateFilter, &mRemove,
                                                                         &mCopy, &mMove})
      ASSERT_TRUE(manager().addAction(action));
    // Fixed here so that drags start the same way on each desktop: the 35-pixel move of the drag
    // test is well past the distance of 10.
    QApplication::setStartDragTime(500);
    QApplication::setStartDragDistance(10);
  }
  kal::kalActionManager& manager() { return mServices.mManager; }
  QUndoStack& undo() { return manager().editUndoStack(); }
  FilterSet* root(kv::client::ObjectGroupModel* group) { return group->editFilterSolver()->getRootFilter(); }

  // Appends a filter to the given set, or to the root set for a null parent. Without data it stays
  // as createFilter made it.
  Filter::FilterId add(kv::client::ObjectGroupModel* group, Filter::FilterType type, const QVariant& data = {},
                       Filter::FilterId parent = Filter::FilterId::null) {
    const Filter::FilterId id = group->createFilter(type, parent, -1, Filter::FilterId::null, false);
    if (data.isValid()) root(group)->editFilter(id)->setFilterData(data, std::string());
    return id;
  }
  // A chip outside any strip. It needs the id of the set that holds its filter, for which a null
  // parent stands for the root set.
  std::unique_ptr<Chip> chip(kv::client::ObjectGroupModel* group, const Filter::FilterId& id,
                             Filter::FilterId parent = Filter::FilterId::null) {
    auto item = std::make_unique<Chip>(&mBundle);
    item->setFilterId(&mSession, taskId(), group->getContentId(), id,
                      parent.isNull() ? root(group)->getFilterId() : parent);
    return item;
  }
  std::unique_ptr<Strip> strip(const QByteArray& groupId) {
    auto widget = std::make_unique<Strip>(&mBundle);
    // The strip learns its group from this signal, so it has to exist first. Strips still alive
    // share the context and follow along.
    emit mContext.activeObjectGroupChanged(groupId);
    return widget;
  }
  // Lists only the direct children of the root set, in their order; filters inside a compound set
  // do not appear.
  std::vector<Filter::FilterId> ids(kv::client::ObjectGroupModel* group) {
    std::vector<Filter::FilterId> out;
    for (const Filter* filter : root(group)->getFilters()) out.push_back(filter->getFilterId());
    return out;
  }

  DictionaryServices mServices;
  TestGui mGui;
  // Points to the services and the test GUI, which are therefore declared above it and outlive it.
  kv::client::ServicesInterface mBundle{&mServices, &mGui, &mContext};
  kv::client::ColorBucketModel* mBucket = nullptr;
  // The actions are declared after the services, so they are destroyed before the manager they
  // were made with.
  kv::client::UpdateAction mUpdate{&mServices.mManager};
  kv::client::UpdateFilterAction mUpdateFilter{&mServices.mManager};
  kv::client::RemoveFilterAction mRemove{&mServices.mManager};
  kv::client::CopyFilterAction mCopy{&mServices.mManager};
  kv::client::MoveFilterAction mMove{&mServices.mManager};
};

/// Enters, then drops on the widget: a drop reaches only the widget that
/// took the drag's entry.
void DropOn(QWidget* target, QPoint at, Qt::DropAction action, const QMimeData& data) {
  QDragEnterEvent enter(at, action, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(at, action, &data, Qt::LeftButton, Qt::NoModifier);
  // The constructor takes the action as the set of possible ones. The action to carry out is a
  // separate value and would otherwise be a default.
  drop.setDropAction(action);
  QApplication::sendEvent(target, &drop);
}

// Builds the data of a range filter: attribute name, type, and a list holding a single range. Its
// first two entries are the bounds and its last tells whether dates appear without the time.
QVariantList Range(const char* name, const char* type, double from, double to, bool dateOnly) {
  return {QString::fromLatin1(name), QString::fromLatin1(type),
          QVariantList{QVariant(QVariantList{from, to, QVariant(), QVariant(), dateOnly})}};
}

TEST_F(FilterStripTest, ChipsShowNameOverDetail) {
  using Helper = FilterSet::AttributeFilterHelper;
  // Serves two purposes: it is the parent of the nested case, and the count checks after the loop
  // rely on the one filter it gets there.
  const Filter::FilterId compound = add(mBucket, {Filter::SetFilter, Filter::MetaBlockSet});
  struct Case {
    Filter::FilterType mType;
    QVariant mData;
    bool mNested;
    QString mName;
    QString mDetail;
  };
  // One of three colors is listed with the flag set, and the chip counts the other two, 3 - 1 = 2.
  // The diagonal is stored squared, so 4 and 9 show as 2 and 3. Dates are seconds since 1970,
  // which puts 86400 on the second of January.
  const Case cases[] = {
      {{Filter::BooleanFilter}, QVariantList{"flag", true}, false, "Flag", "True"},
      {{Filter::SetFilter, Filter::AttributeValuesSet}, Helper::CreateAttributeVariant("color", {}, true), false,
       "color", "n/a"},
      {{Filter::SetFilter, Filter::AttributeValuesSet}, Helper::CreateAttributeVariant("color", {}, true), true,
       "color", "none"},
      {{Filter::SetFilter, Filter::AttributeValuesSet},
       Helper::CreateAttributeVariant("color", {"red", "blue", "green"}, true), false, "color", "all"},
      {{Filter::SetFilter, Filter::AttributeValuesSet}, Helper::CreateAttributeVariant("color", {"red"}, true),
       false, "color", "2 selected"},
      {{Filter::RangeFilter}, Range("obbdiagonalsquared", "", 4, 9, false), false, "Object Diagonal", "2 -> 3"},
      {{Filter::RangeFilter}, Range("created", "datetime", 0, 86400, true), false, "created",
       "01/01/1970 -> 02/01/1970"},
      {{Filter::RangeFilter}, Range("created", "datetime", 0, 86400, false), false, "created",
       "01/01/1970 00:00 -> 02/01/1970 00:00"},
      {{Filter::BoxFilter}, QVariantList{0, 0, 0, 1, 1, 1, true}, false, "Boxing", "Strictly included"},
      {{Filter::BoxFilter}, QVariantList{0, 0, 0, 1, 1, 1, false}, false, "Boxing", "Overlap"},
      {{Filter::HasFieldFilter}, QVariantList{"flag"}, false, "Flag", "field exist"},
  };
  for (const Case& c : cases) {
    // The same empty color list reads n/a in the root set but none inside a compound set, so the
    // parent has to reach both the filter and its chip.
    const Filter::FilterId parent = c.mNested ? compound : Filter::FilterId::null;
    const Filter::FilterId id = add(mBucket, c.mType, c.mData, parent);
    const auto item = chip(mBucket, id, parent);
    EXPECT_EQ(Part<QLabel>(*item, "filterLabel")->text(), c.mName) << c.mDetail.toStdString();
    EXPECT_EQ(Part<QLabel>(*item, "subText")->text(), c.mDetail) << c.mName.toStdString();
    EXPECT_EQ(Part<QLabel>(*item, "subText")->isHidden(), c.mDetail.isEmpty());
  }
  // The compound set now holds one filter; two more make three.
  const char* counts[] = {"1 filter", "3 filters"};
  // The first round sees the filter left by the nested case, then adds two, so the second round
  // sees 1 + 2 = 3. The chip is built anew in each round.
  for (const char* expected : counts) {
    const auto item = chip(mBucket, compound);
    EXPECT_EQ(Part<QLabel>(*item, "filterLabel")->text(), QString("Compound"));
    EXPECT_EQ(Part<QLabel>(*item, "subText")->text(), QString(expected));
    add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", false}, compound);
    add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", false}, compound);
  }
  const auto empty = chip(mBucket, add(mBucket, {Filter::SetFilter, Filter::MetaBlockSet}));
  EXPECT_EQ(Part<QLabel>(*empty, "subText")->text(), QString("empty"));
}

TEST_F(FilterStripTest, UnknownTypeShowsTheEmptyName) {
  // Built by hand with a type value the chip has no name for. It must still show, under a greyed
  // replacement name.
  auto* odd = new Filter(Filter::FilterId(QByteArray("odd")), {42});
  root(mBucket)->insertFilters(-1, odd, false);
  const auto item = chip(mBucket, odd->getFilterId());
  EXPECT_EQ(Part<QLabel>(*item, "filterLabel")->text(), QString("- empty -"));
  EXPECT_FALSE(Part<QLabel>(*item, "filterLabel")->isEnabled());
}

TEST_F(FilterStripTest, BooleanChipTogglesInOneUndoStepWithoutEditor) {
  const Filter::FilterId id = add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  const auto item = chip(mBucket, id);
  // Taken after the filter was added, so the one step counted below is the click's own.
  const int steps = undo().count();
  Part<QPushButton>(*item, "button")->click();
  EXPECT_EQ(undo().count(), steps + 1);
  EXPECT_EQ(root(mBucket)->getFilter(id)->getFilterData().toList().value(1), QVariant(false));
  // The chip was built before the click and has to follow the change of its filter.
  EXPECT_EQ(Part<QLabel>(*item, "subText")->text(), QString("False"));
  EXPECT_TRUE(mGui.mEditor.mAnchors.empty());

  // Any other type opens its editor on the chip's button.
  const Filter::FilterId range = add(mBucket, {Filter::RangeFilter}, Range("created", "datetime", 0, 1, true));
  const auto other = chip(mBucket, range);
  // Opening the editor also makes the filter the group's active one, which is checked below with
  // the place the editor is attached to.
  Part<QPushButton>(*other, "button")->click();
  ASSERT_EQ(mGui.mEditor.mAnchors.size(), 1u);
  EXPECT_EQ(mGui.mEditor.mAnchors.front(), Part(*other, "button"));
  EXPECT_EQ(mGui.mEditor.mEdited.back(), range);
  EXPECT_EQ(mBucket->getActiveFilterId(), range);
}

TEST_F(FilterStripTest, OperatorCyclesAndNegationFollowsTheGroup) {
  const Filter::FilterId id = add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  const auto item = chip(mBucket, id);
  auto* button = Part<QPushButton>(*item, "operatorButton");
  // The pointer is kept across the clicks, so the operator has to change on this same filter.
  const Filter* filter = root(mBucket)->getFilter(id);
  // Each click goes one step on, and the third comes back to the union the filter started with.
  for (Filter::FilterOperator next : {Filter::Intersection, Filter::Exclusion, Filter::Union}) {
    button->click();
    EXPECT_EQ(filter->getFilterOperator(), next);
  }
  EXPECT_EQ(button->toolTip(), QString("Union"));
  EXPECT_EQ(Part(*item, "visibilityButton")->toolTip(), QString());

  // Inside a compound set the negation shows the opposite of the flag.
  const Filter::FilterId compound = add(mBucket, {Filter::SetFilter, Filter::MetaBlockSet});
  const Filter::FilterId nested = add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true}, compound);
  // The temporary chip lives until the end of the full expression, long enough for its button to
  // be read.
  EXPECT_EQ(Part(*chip(mBucket, nested, compound), "visibilityButton")->toolTip(), QString("not"));

  // Layers: a disabled arrow, "keep" for a filter that is not inverted.
  const Filter::FilterId layered = add(mLayers[0], {Filter::BooleanFilter}, QVariantList{"flag", true});
  const auto onLayer = chip(mLayers[0], layered);
  EXPECT_FALSE(Part(*onLayer, "operatorButton")->isEnabled());
  EXPECT_EQ(Part(*onLayer, "visibilityButton")->toolTip(), QString("keep"));
  // Flips the filter's negation; on a layer this is worded as keep or discard instead of not.
  Part<QPushButton>(*onLayer, "visibilityButton")->click();
  EXPECT_EQ(Part(*onLayer, "visibilityButton")->toolTip(), QString("Discard"));
}

TEST_F(FilterStripTest, FilterOfAnotherBuildIsMarkedAndWidensTheChip) {
  // No build is loaded: a part-instance list made for a build does not fit.
  const Filter::FilterId id = add(mBucket, {Filter::PartInstancesListFilter});
  root(mBucket)->editFilter(id)->setFilterData(QVariantList{1, 2}, "build-a");
  const auto item = chip(mBucket, id);
  // Taken before the marker shows, as the chip widens to make room for it.
  const int before = item->maximumWidth();
  // Called by hand in place of a backend reporting its result. The existing chip has to react to
  // it and check the build again.
  root(mBucket)->editFilter(id)->asyncDocumentUpdateDone();
  auto* marker = Part<QLabel>(*item, "errorIndicatorLabel");
  EXPECT_FALSE(marker->isHidden());
  EXPECT_EQ(marker->toolTip(), QString("Incompatible with this build"));
  EXPECT_GT(item->maximumWidth(), before);
}

// Names and values from documents and errors from the server show as the
// text they are: Qt would render markup in them.
TEST_F(FilterStripTest, TextsOfOthersShowAsPlainText) {
  // Used as the attribute name. The dictionary does not know it, so the chip shows the raw string
  // itself.
  const QString markup = QStringLiteral("<img src=\"/dev/stdin\"><b>bold</b>");
  const Filter::FilterId id = add(mBucket, {Filter::BooleanFilter}, QVariantList{markup, true});
  const auto item = chip(mBucket, id);
  for (const char* name : {"filterLabel", "subText"})
    EXPECT_EQ(Part<QLabel>(*item, name)->textFormat(), Qt::PlainText) << name;
  EXPECT_EQ(Part<QLabel>(*item, "filterLabel")->text(), markup);

  Filter* filter = root(mBucket)->editFilter(id);
  auto* backend = dynamic_cast<querytest::FakeFilterImplementation*>(filter->getImplementations().at(0));
  ASSERT_NE(backend, nullptr);
  const QString error = QStringLiteral("<img src=\"/dev/stdin\">refused & gone");
  // The request has to be under way before the backend can fail it. The error is then set first,
  // as complete() ends the request.
  filter->updateFilter();
  backend->mError = error;
  backend->complete();
  // The failure arrives through the event loop, so the chip shows it only after the loop has run.
  ASSERT_TRUE(querytest::PumpUntil([&] { return filter->isAsyncDocumentReady(); }));
  auto* marker = Part<QLabel>(*item, "errorIndicatorLabel");
  EXPECT_FALSE(marker->isHidden());
  // A tooltip has no plain-text setting, so markup must be escaped in it. Read as HTML and turned
  // back to text, it has to give the error unchanged, including the ampersand.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(marker->toolTip()).toPlainText(), error);
}

TEST_F(FilterStripTest, DropsCopyOrMoveBeforeOrAfterTheChip) {
  for (int i = 0; i < 4; ++i) add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  // The sixth root-level filter never exists between cases: four flags and this set make five, the
  // number the end of the test expects.
  const Filter::FilterId compound = add(mBucket, {Filter::SetFilter, Filter::MetaBlockSet});
  const Filter::FilterId nested = add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true}, compound);
  const Filter::FilterId source = add(mLayers[1], {Filter::BooleanFilter}, QVariantList{"flag", false});
  struct Case {
    bool mNested;
    int mX;
    Qt::DropAction mAction;
    int mExpected;  // position of the dropped filter in the bucket, -1: none
  };
  // Drops go onto the chip at index 2. At x 600 of 700 the filter lands behind it, at 3; at x 5 in
  // front of it, at 2. A chip inside a compound set and a link action take nothing.
  const Case cases[] = {
      {false, 600, Qt::CopyAction, 3}, {false, 5, Qt::CopyAction, 2}, {true, 5, Qt::CopyAction, -1},
      {false, 600, Qt::MoveAction, 3}, {false, 5, Qt::LinkAction, -1},
  };
  for (const Case& c : cases) {
    const Filter::FilterId onto = c.mNested ? nested : ids(mBucket).at(2);
    const auto item = chip(mBucket, onto, c.mNested ? compound : Filter::FilterId::null);
    item->setFixedWidth(700);
    // The copy and link cases each get a new source filter, while the move uses up the one made
    // above. The value false tells the dropped filter from the bucket's own, which are all true.
    const Filter::FilterId dragged =
        c.mAction == Qt::MoveAction ? source : add(mLayers[1], {Filter::BooleanFilter}, QVariantList{"flag", false});
    const auto before = ids(mBucket);
    QMimeData data;
    data.setData(cFilterType, DragPayload::Write({dragged, id(1)}));
    DropOn(item.get(), QPoint(c.mX, 5), c.mAction, data);
    const auto after = ids(mBucket);
    if (c.mExpected < 0) {
      EXPECT_EQ(after, before) << c.mX;
      continue;
    }
    ASSERT_EQ(after.size(), before.size() + 1) << c.mX;
    EXPECT_EQ(root(mBucket)->getFilter(after.at(c.mExpected))->getFilterData().toList().value(1), QVariant(false));
    // A move takes the filter out of its layer, a copy leaves it there.
    EXPECT_EQ(root(mLayers[1])->getFilter(dragged) == nullptr, c.mAction == Qt::MoveAction);
    // Brings the bucket back to its five filters, so the index 2 of the next case means the same
    // place.
    root(mBucket)->removeFilter(after.at(c.mExpected));
  }
  // A payload any other application could send does nothing.
  const auto item = chip(mBucket, ids(mBucket).at(2));
  // The three variants lack the last byte, have one too many, or leave out the group id.
  const QByteArray whole = DragPayload::Write({source, id(1)});
  for (const QByteArray& bytes : {whole.left(whole.size() - 1), whole + "x", DragPayload::Write({source})}) {
    QMimeData data;
    data.setData(cFilterType, bytes);
    DropOn(item.get(), QPoint(5, 5), Qt::CopyAction, data);
  }
  EXPECT_EQ(ids(mBucket).size(), 5u);
}

TEST_F(FilterStripTest, StripFollowsTheActiveGroupAndItsRootSet) {
  auto hidden = strip(QByteArray());
  EXPECT_TRUE(hidden->isHidden());
  // A null group hides the strip, while an id the session does not know leaves it visible with its
  // empty hint.
  auto unknown = strip("no-such-group");
  EXPECT_FALSE(unknown->isHidden());
  EXPECT_TRUE(unknown->items().isEmpty());
  EXPECT_FALSE(unknown->part("emptyFrame")->isHidden());
  EXPECT_EQ(unknown->part<QLabel>("emptyLabel")->text(), QString("Add filter here !!!"));

  while (ids(mLayers[0]).size() < 3) add(mLayers[0], {Filter::BooleanFilter}, QVariantList{"flag", true});
  const auto filters = ids(mLayers[0]);
  ASSERT_EQ(filters.size(), 3u);
  auto layer = strip(id(0));
  // For a layer the strip leaves out the first filter of the root set, so three filters give two
  // chips.
  ASSERT_EQ(layer->items().size(), 2);
  EXPECT_EQ(layer->items().at(0)->getFilterId(), filters.at(1));
  EXPECT_EQ(layer->items().at(1)->getFilterId(), filters.at(2));
  // The first visible chip has nothing before it to combine with, so its operator is hidden.
  EXPECT_TRUE(Part(*layer->items().at(0), "operatorFrame")->isHidden());
  EXPECT_FALSE(Part(*layer->items().at(1), "operatorFrame")->isHidden());

  // Position 1 in the set is right behind the filter without a chip, which makes it index 0 in the
  // strip. The chip must take that place in the layout as well.
  const Filter::FilterId inserted =
      mLayers[0]->createFilter({Filter::BooleanFilter}, Filter::FilterId::null, 1, Filter::FilterId::null, false);
  ASSERT_EQ(layer->items().size(), 3);
  EXPECT_EQ(layer->items().at(0)->getFilterId(), inserted);
  EXPECT_EQ(layer->layoutIndex(layer->items().at(0)), 0);

  const Filter::FilterId compound = add(mLayers[0], {Filter::SetFilter, Filter::MetaBlockSet});
  add(mLayers[0], {Filter::BooleanFilter}, QVariantList{"flag", true}, compound);
  // The compound set adds one chip to the three; the filter inside it gets none.
  EXPECT_EQ(layer->items().size(), 4);

  kv::client::BatchRemoveFilterAction registered(&manager());
  const int steps = undo().count();
  layer->onResetAction();
  // However many filters go, the reset is one undo step, and the layer's first filter stays.
  EXPECT_EQ(undo().count(), steps + 1);
  EXPECT_EQ(undo().text(undo().count() - 1), QString("Remove Filters"));
  EXPECT_EQ(ids(mLayers[0]), std::vector<Filter::FilterId>{filters.at(0)});
  EXPECT_TRUE(layer->items().isEmpty());
  // Editors for new filters open from the event loop. Running it shows that filters added without
  // the create button ask for none.
  QApplication::processEvents();
  EXPECT_TRUE(mGui.mEditor.mAnchors.empty());
}

TEST_F(FilterStripTest, CreatedFiltersOpenTheirEditorUnlessNothingToEdit) {
  auto bucket = strip(mBucket->getContentId());
  for (Filter::FilterTypeValue type : {Filter::BooleanFilter, Filter::HasFieldFilter, Filter::RangeFilter}) {
    mGui.mEditor.mAnchors.clear();
    // Opens the editor on the create button and notes that the next filter added should be
    // followed by its own editor.
    bucket->on_createFilterButton_clicked();
    ASSERT_EQ(mGui.mEditor.mAnchors.size(), 1u);
    EXPECT_EQ(mGui.mEditor.mAnchors.front(), bucket->part("createFilterButton"));
    // Clears the entry of the create button, so that a later one can only belong to the new
    // filter.
    mGui.mEditor.mAnchors.clear();
    const Filter::FilterId created = add(mBucket, {type});
    // Adding the filter must not open the editor at once; the request waits for the event loop.
    EXPECT_TRUE(mGui.mEditor.mAnchors.empty());
    QApplication::processEvents();
    // A boolean or has-field filter has nothing to edit after its creation, so only the range
    // filter gets an editor.
    EXPECT_EQ(mGui.mEditor.mAnchors.size(), type == Filter::RangeFilter ? 1u : 0u) << type;
    if (type == Filter::RangeFilter) EXPECT_EQ(mGui.mEditor.mEdited.back(), created);
  }
  // The flag is spent by the first addition.
  mGui.mEditor.mAnchors.clear();
  add(mBucket, {Filter::RangeFilter});
  QApplication::processEvents();
  EXPECT_TRUE(mGui.mEditor.mAnchors.empty());

  // A filter gone before the event loop runs leaves no editor and no
  // active filter behind.
  mBucket->setActiveFilterId(Filter::FilterId::null);
  bucket->on_createFilterButton_clicked();
  mGui.mEditor.mAnchors.clear();
  // The filter is added and removed before the event loop runs, so the waiting request finds it
  // gone.
  root(mBucket)->removeFilter(add(mBucket, {Filter::RangeFilter}));
  QApplication::processEvents();
  EXPECT_TRUE(mGui.mEditor.mAnchors.empty());
  EXPECT_TRUE(mBucket->getActiveFilterId().isNull());
}

TEST_F(FilterStripTest, MovedFilterMovesItsChip) {
  for (int i = 0; i < 4; ++i) add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  const auto filters = ids(mBucket);
  auto bucket = strip(mBucket->getContentId());
  // The target is counted before the filter is taken out: moving index 0 to 3 closes the gap
  // behind it and leaves it at 2.
  root(mBucket)->moveFilter(filters.at(0), 3);
  ASSERT_EQ(bucket->items().size(), 4);
  EXPECT_EQ(bucket->items().at(2)->getFilterId(), filters.at(0));
  EXPECT_EQ(bucket->layoutIndex(bucket->items().at(2)), 2);
  // The chip that moved up to the front has to drop its operator now.
  EXPECT_TRUE(Part(*bucket->items().at(0), "operatorFrame")->isHidden());

  // A set replaced by an empty one at once leaves the empty row's hint.
  EXPECT_TRUE(bucket->part("emptyFrame")->isHidden());
  root(mBucket)->setFilters({});
  EXPECT_TRUE(bucket->items().isEmpty());
  EXPECT_FALSE(bucket->part("emptyFrame")->isHidden());
}

TEST_F(FilterStripTest, ChipsFitOrScroll) {
  for (int i = 0; i < 2; ++i) add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  auto bucket = strip(mBucket->getContentId());
  auto* scroll = bucket->part<QScrollArea>("scrollArea");
  QWidget* create = bucket->part("createFilterFame");
  // Hidden, the strip's layout leaves the sizes the test gives.
  bucket->hide();
  // The free width is 760 - 40 = 720. Two chips of 300 need 600 + 128 = 728 and scroll, two of 200
  // need 528 and fit. The second 300 shows that the way back works too.
  for (int width : {300, 200, 300}) {
    // Set again in each round, so that all three start from the same sizes.
    scroll->resize(760, 48);
    create->resize(40, 40);
    for (FilterItem* item : bucket->items()) item->setFixedWidth(width);
    bucket->computeScrollArea();
    const bool fits = width * 2 + 128 < 760 - 40;
    // When the chips do not fit, the create button becomes a direct child of the strip and so no
    // longer scrolls with them; the two scroll buttons appear at the same time.
    EXPECT_EQ(create->parentWidget() == bucket.get(), !fits) << width;
    EXPECT_EQ(bucket->part("previousScrollButton")->isHidden(), fits) << width;
    EXPECT_EQ(bucket->part("nextScrollButton")->isHidden(), fits) << width;
  }

  QScrollBar* bar = scroll->horizontalScrollBar();
  // The strip is hidden and has no real scroll range, so one is given for the wheel checks.
  bar->setRange(0, 500);
  bar->setValue(200);
  // One notch down on an ordinary wheel, which the strip turns into a scroll to the right.
  QWheelEvent vertical(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
  EXPECT_TRUE(QApplication::sendEvent(scroll, &vertical) || bar->value() != 200);
  EXPECT_GT(bar->value(), 200);
  EXPECT_TRUE(bucket->part("previousScrollButton")->isEnabled());
  const int after = bar->value();
  QWheelEvent horizontal(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
  // Given to the filter alone, since the area would scroll by itself. A horizontal wheel is left
  // to it, so the filter must pass it on and keep the bar still.
  EXPECT_FALSE(bucket->eventFilter(scroll, &horizontal));
  EXPECT_EQ(bar->value(), after);
}

TEST_F(FilterStripTest, CountAndHideGhostSwitch) {
  mContainer->setApplicationType(QStringLiteral("AnnotationTask"));
  auto bucket = strip(mBucket->getContentId());
  // The background switch needs a visibility list to work on, which this signal names.
  emit mContext.activeVisibilityChanged(listId());
  EXPECT_FALSE(bucket->part("backgroundFrame")->isHidden());
  // The switch goes back and forth between the two states, so the second click restores 0.
  for (int expected : {2, 0}) {
    bucket->on_defaultBackgroundButtton_clicked();
    EXPECT_EQ(mVisibility->getBaseVisualState(), expected);
  }
  // Called directly, without a solver run. A count of zero is still shown, with the singular word.
  bucket->onFilterSolverFinished();
  EXPECT_EQ(bucket->part<QLabel>("objectCount")->text(), QString("0"));
  EXPECT_EQ(bucket->part<QLabel>("objectCount")->toolTip(), QString("0 instance"));
}

TEST_F(FilterStripTest, CountFollowsTheSolver) {
  kv::client::ConfContext conf;
  kv::client::FilterSolver* solver = mBucket->editFilterSolver();
  // The test backend finishes only when told to, so the state during a run can be looked at.
  auto* backend = querytest::Attach<querytest::FakeSolverImplementation>(*solver);
  solver->setVisualContext(&conf, nullptr);
  auto bucket = strip(mBucket->getContentId());
  auto* count = bucket->part<QLabel>("objectCount");
  const std::pair<std::uint32_t, const char*> cases[] = {{1, "1 instance"}, {2, "2 instances"}};
  for (const auto& [instances, tip] : cases) {
    // A new configuration starts the solver again.
    solver->onConfContextChanged();
    // The solver starts from the event loop and not within the call above.
    querytest::PumpQueued();
    ASSERT_GT(backend->mStarts, 0);
    // While a run is under way the loader takes the place of the actions.
    EXPECT_TRUE(bucket->part("actionFrame")->isHidden()) << tip;
    EXPECT_FALSE(bucket->part("loaderWidget")->isHidden()) << tip;
    // The count has to be set before complete() hands the result over.
    backend->mPartInstanceCount = instances;
    backend->complete();
    ASSERT_TRUE(querytest::PumpUntil([&] { return bucket->part("loaderWidget")->isHidden(); })) << tip;
    EXPECT_FALSE(bucket->part("actionFrame")->isHidden()) << tip;
    EXPECT_EQ(count->text(), QString::number(instances)) << tip;
    EXPECT_EQ(count->toolTip(), QString(tip));
  }
}

TEST_F(FilterStripTest, ConsultationResetRunsTheConsultationAction) {
  // A task the session does not hold makes the strip take the consultation way of resetting.
  mContext.mActiveTaskId = "not-in-the-session";
  int triggered = 0;
  // The strip finds this action through the manager by its name, so the name has to match exactly.
  kal::kalAction consultation(QStringLiteral("ResetConsultationTaskAction"), QStringLiteral("Reset"), &manager());
  QObject::connect(&consultation, &QAction::triggered, [&] { ++triggered; });
  ASSERT_TRUE(manager().addAction(&consultation));
  auto bucket = strip(mBucket->getContentId());
  bucket->onResetAction();
  EXPECT_EQ(triggered, 1);
}

TEST_F(FilterStripTest, ChipRemovedByItsOwnDeleteButton) {
  for (int i = 0; i < 2; ++i) add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  auto bucket = strip(mBucket->getContentId());
  QPointer<FilterItem> first = bucket->items().at(0);
  auto* button = Part<QPushButton>(*first, "deleteButton");
  // A later listener of the same click still finds the chip, out of the
  // strip already; a chip deleted at once would end the click's delivery.
  bool seenLater = false;
  // Connected after the strip was built. Listeners run in the order they were connected, so this
  // one comes after the removal.
  QObject::connect(button, &QPushButton::clicked, [&] {
    seenLater = !first.isNull() && first->isHidden() && !bucket->items().contains(first.data());
  });
  button->click();
  EXPECT_TRUE(seenLater);
  EXPECT_EQ(bucket->items().size(), 1);
  EXPECT_EQ(ids(mBucket).size(), 1u);
  // The deletion was only put off, and no event loop runs here to carry it out.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
}

TEST_F(FilterStripTest, ChipMovedOntoAnotherGroupsRowWhileDragging) {
  const Filter::FilterId moved = add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  auto bucket = strip(mBucket->getContentId());
  // A layer's row bound to the second layer; it takes the drop in place of another chip.
  kv::client::LayerWidget row(&mBundle);
  row.setObjectGroupId(&mSession, taskId(), id(1));
  ASSERT_EQ(bucket->items().size(), 1);
  FilterItem* dragged = bucket->items().at(0);
  QPointer<FilterItem> alive = dragged;
  const std::size_t onRow = ids(mLayers[1]).size();
  // The drop removes the filter from the bucket, and with it the chip, while that chip's mouse
  // handler is still waiting for its drag to end.
  bucket->mDuringDrag = [&] {
    QMimeData data;
    data.setData(cFilterType, DragPayload::Write({moved, mBucket->getContentId()}));
    DropOn(Part(row, "mainFrame"), QPoint(5, 5), Qt::MoveAction, data);
    // The drag's own event loop runs the deferred deletions.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Part(*dragged, "button"), &press);
  // Goes from x 5 to x 40 with the left button held, 35 pixels, which is more than the start
  // distance of 10.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 5), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Part(*dragged, "button"), &move);
  EXPECT_TRUE(bucket->items().isEmpty());
  // The chip was already deleted when execDrag returned, so what follows the drag in the handler
  // must not rely on it.
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(root(mBucket)->getFilter(moved), nullptr);
  EXPECT_EQ(ids(mLayers[1]).size(), onRow + 1);
}

/// Opens the strip's context menu at `at`, picks `pick` (none: closes the
/// menu) and returns the texts of its entries.
QStringList PickFromMenu(QWidget& strip, QPoint at, const QAction* pick) {
  QStringList entries;
  // The menu blocks inside sendEvent below with a loop of its own, where this timer fires. The
  // locals taken by reference are therefore still alive.
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QAction* picked = nullptr;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      entries << action->text();
      // Compared by pointer and not by text; an action missing from the menu leaves nothing
      // picked, and the menu is closed.
      if (action == pick) picked = action;
    }
    if (picked)
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picked).center());
    else
      menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, strip.mapToGlobal(at));
  QApplication::sendEvent(&strip, &event);
  return entries;
}

TEST_F(FilterStripTest, ContextMenuRemovesTheFilterUnderThePointer) {
  for (int i = 0; i < 2; ++i) add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  const auto filters = ids(mBucket);
  auto bucket = strip(mBucket->getContentId());
  // Gives both chips room, and the layout has to run before the second chip's position can be
  // read.
  bucket->resize(1058, 48);
  QApplication::processEvents();
  FilterItem* second = bucket->items().at(1);
  const QPoint at = second->mapTo(bucket.get(), second->rect().center());
  // Copy and paste are not registered with the manager in this test, so their entries are missing.
  EXPECT_EQ(PickFromMenu(*bucket, at, &mRemove), (QStringList{mRemove.text(), "Reset"}));
  EXPECT_EQ(ids(mBucket), std::vector<Filter::FilterId>{filters.at(0)});
  EXPECT_EQ(bucket->items().size(), 1);
}

TEST_F(FilterStripTest, ContextMenuCopiesTheGroupAndPastesIntoIt) {
  kv::client::CopyContentAction copy(&mBundle, &manager());
  kv::client::PasteContentToContentAction paste(&mBundle, &manager());
  // Only actions known to the manager appear in the menu.
  ASSERT_TRUE(manager().addAction(&copy));
  ASSERT_TRUE(manager().addAction(&paste));
  for (int i = 0; i < 2; ++i) add(mBucket, {Filter::BooleanFilter}, QVariantList{"flag", true});
  auto* target = contenttest::Add(*mContainer, new kv::client::ColorBucketModel());
  target->initializeWithServices(&mBundle);
  auto bucket = strip(mBucket->getContentId());
  // Emptied first, so the format found afterwards must come from the copy action.
  QApplication::clipboard()->clear();
  // Off the chips: no remove entry.
  EXPECT_EQ(PickFromMenu(*bucket, QPoint(1, 1), &copy), (QStringList{"Reset", copy.text(), paste.text()}));
  const QString format = QStringLiteral("application/x-com.3davavi:") + QString::fromUtf8(mBucket->getTypeName());
  ASSERT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(format));

  // Turns the same strip to the empty second bucket, so the paste lands there and not in the group
  // that was copied.
  emit mContext.activeObjectGroupChanged(target->getContentId());
  EXPECT_TRUE(bucket->items().isEmpty());
  const int steps = undo().count();
  PickFromMenu(*bucket, QPoint(1, 1), &paste);
  // Both filters arrive in one undo step, and the strip shows them without being told again.
  EXPECT_EQ(undo().count(), steps + 1);
  EXPECT_EQ(ids(target).size(), 2u);
  EXPECT_EQ(bucket->items().size(), 2);
  // The clipboard is shared by the whole application, so nothing is left on it for other tests.
  QApplication::clipboard()->clear();
}

} // namespace
