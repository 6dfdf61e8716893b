// The create-filter menu over real object groups: each choice runs a real
// create action through the action manager's undo stack, and the filter it
// made is read back from the group's tree.
#include <LumerisPlugin/AttributeItem.h>
#include <LumerisPlugin/CreateFilterEditorWidget.h>

#include "FilterMenuHost.h"

#include <QDebug>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

namespace {

using kv::client::AttributeItem;
using kv::client::CreateFilterEditorWidget;
using kv::client::Filter;

// QDebug writes a QVariant with its type name as well as its value, nested lists included, so
// comparing two such texts also tells qint64(1) from 1.0. The temporary QDebug ends with its
// statement, which leaves the text complete before it is returned.
std::string shown(const QVariant& value) {
  QString text;
  QDebug(&text) << value;
  return text.toStdString();
}

// The menu is built once per test and opened as often as the test needs. A choice normally hides
// it, so the tests open or show it again before the next one. Results are read from root(), and
// filter counts are taken relative to the baseline.
class CreateFilterEditorWidgetTest : public filtermenutest::FilterMenuHost {
protected:
  // The order matters: the base sets up the group that root() reads, then the dictionary is
  // filled, and only after that does the menu build its rows from it.
  void SetUp() override {
    FilterMenuHost::SetUp();
    // Two quick-split helpers first, in the dictionary's order; among the
    // others one of unknown type and a hidden one are never listed.
    dictionary.add("pn", qz::qzVariant::STRING, "Part number").mIsQuickSplitHelper = true;
    dictionary.add("zone", qz::qzVariant::STRING, "Zone").mIsQuickSplitHelper = true;
    // The ampersand is a mnemonic mark in Qt widget texts; here it must reach the filter data
    // unchanged. The mixed case of the display name serves the search test.
    dictionary.add("ptype", qz::qzVariant::STRING, "part TYPE").mValues = QStringList{"A", "B&C"};
    dictionary.add("mystery", qz::qzVariant::UNKNOWN, "Part mystery");
    dictionary.add("secret", qz::qzVariant::STRING, "Part secret").mHide = true;
    // As the dictionary reads an integer index without bounds.
    auto& length = dictionary.add("length", qz::qzVariant::INTEGER, "Length");
    // Both bounds are set, so a range filter made from this attribute starts with one range, from
    // -2147483647.0 to 2147483647.0 as doubles.
    length.mMin = qz::qzVariant(std::int64_t(-2147483647));
    length.mMax = qz::qzVariant(std::int64_t(2147483647));
    auto& span = dictionary.add("span", qz::qzVariant::INTEGER, "Span");
    // A range attribute without bounds: its filter starts with an empty list of ranges.
    span.mIsRange = true;
    auto& made = dictionary.add("made", qz::qzVariant::DATETIME, "Made");
    // Neither bound is a whole second, which shows that the conversion cuts rather than rounds:
    // 1500 ms becomes 1 and 1700000000999 ms becomes 1700000000, where rounding would give 2 and
    // 1700000001.
    made.mMin = qz::qzVariant(1500.0);
    made.mMax = qz::qzVariant(1700000000999.0);
    dictionary.add("flag", qz::qzVariant::BOOL, "Flag");
    dictionary.add("note", qz::qzVariant::STRING, "Note");
    // A new layer already holds a filter of its own.
    baseline = root()->getFilters().size();
    menu = std::make_unique<CreateFilterEditorWidget>(environment());
    menu->fillAttributeList();
    // The entry is a plain pointer; the fixture keeps ownership of the menu.
    gui.mEditors[{Filter::SetFilter, Filter::GenericSet}] = menu.get();
  }

  // The null filter id means that nothing is being edited: the menu is to create a filter in the
  // set `parent`. Left out, the parent counts as the group's root set.
  void open(int layerMode, Filter::FilterId parent = {}) {
    menu->setLayerMode(layerMode);
    menu->setEditedFilter(assetSession(), task->getContainerId(), layer->getContentId(),
                          Filter::FilterId::null, parent);
    menu->show();
  }
  // A missing name is recorded as a failure and null is returned, because a fatal assertion needs
  // a void function. Callers use the result at once, so the name must be that of an existing child
  // of type T.
  template <class T> T* child(const char* name) const {
    T* found = menu->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // QPushButton::click() does nothing on a disabled button, so the menu must first be opened on a
  // parent that enables it.
  void click(const char* name) { child<QPushButton>(name)->click(); }
  // Looks the row up by the dictionary's name, not by the display name, in the helpers first and
  // then in the ordinary attributes.
  AttributeItem* item(const QString& name) const {
    for (const auto* list : {&menu->getHighPriorityItems(), &menu->getAttributeItems()})
      for (AttributeItem* item : *list)
        if (item->getAttributeInfo().mName == name) return item;
    ADD_FAILURE() << "no item " << name.toStdString();
    return nullptr;
  }
  // isHidden() tells whether the row itself was hidden. isVisible() would also be false for a row
  // whose menu is not showing, and so could not tell what the search left out.
  static QStringList names(const std::vector<AttributeItem*>& items, bool shownOnly) {
    QStringList out;
    for (const AttributeItem* item : items)
      if (!shownOnly || !item->isHidden()) out.append(item->getAttributeInfo().mName);
    return out;
  }

  std::unique_ptr<CreateFilterEditorWidget> menu;
  std::size_t baseline = 0;
};

TEST_F(CreateFilterEditorWidgetTest, ListsHelpersFirstAndFiltersBothListsByDisplayNameInAnyCase) {
  EXPECT_EQ(names(menu->getHighPriorityItems(), false), (QStringList{"pn", "zone"}));
  EXPECT_EQ(names(menu->getAttributeItems(), false),
            (QStringList{"ptype", "length", "span", "made", "flag", "note"}));
  open(0);
  auto* high = child<QWidget>("highAttributeListWidget");
  auto* line = child<QFrame>("line_2");
  struct Case {
    const char* text;
    QStringList high;
    QStringList ordinary;
    int height;
  };
  // The search looks at display names: "PART" finds "Part number" and "part TYPE", whose own names
  // are pn and ptype. The unlisted "Part mystery" and "Part secret" would match too, so they must
  // not turn up. The height follows the helpers left: two give 70, one gives 32, and none gives 0
  // rather than -6.
  const Case cases[] = {
      {"", {"pn", "zone"}, {"ptype", "length", "span", "made", "flag", "note"}, 2 * 38 - 6},
      {"PART", {"pn"}, {"ptype"}, 38 - 6},
      {"a", {"pn"}, {"ptype", "span", "made", "flag"}, 38 - 6},
      {"no such", {}, {}, 0},
      {"lENg", {}, {"length"}, 0},
  };
  // The texts follow each other in one open menu, so a new text must also bring back rows that the
  // last one hid: "lENg" shows length again after "no such" hid everything.
  for (const Case& c : cases) {
    child<QLineEdit>("searchEdit")->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(names(menu->getHighPriorityItems(), true), c.high) << c.text;
    EXPECT_EQ(names(menu->getAttributeItems(), true), c.ordinary) << c.text;
    EXPECT_EQ(high->maximumHeight(), c.height) << c.text;
    EXPECT_EQ(line->isHidden(), c.high.isEmpty()) << c.text;
  }
}

// One menu is reopened with changing parents. The last case returns to the null parent after the
// compound, so buttons that were disabled must be enabled again.
TEST_F(CreateFilterEditorWidgetTest, KindButtonsServeOnlyTheGroupsTopLevel) {
  kv::client::Filter* compound = make({Filter::SetFilter, Filter::MetaBlockSet});
  ASSERT_NE(compound, nullptr);
  struct Case {
    const char* name;
    Filter::FilterId parent;
    bool enabled;
  };
  const Case cases[] = {
      {"null parent", Filter::FilterId::null, true},
      {"the root set", root()->getFilterId(), true},
      {"a compound", compound->getFilterId(), false},
      {"back to the root", Filter::FilterId::null, true},
  };
  for (const Case& c : cases) {
    open(1, c.parent);
    for (const char* button : {"literalButton", "boxButton", "allButton", "metablockButton", "radiusButton"})
      EXPECT_EQ(child<QPushButton>(button)->isEnabled(), c.enabled) << c.name << " " << button;
  }
}

// In a layer every new filter excludes and is inverted; in any other group
// it is added, not inverted. The opener tells which the group is.
TEST_F(CreateFilterEditorWidgetTest, TheLayerModeGivesOperatorAndInversion) {
  struct Case {
    const char* name;
    int layerMode;
    Filter::FilterOperator filterOperator;
    bool inverted;
  };
  // Counts the filters already checked. The first round looks at positions baseline and baseline +
  // 1, the second at the two after them, so the layer's own filter and the earlier round stay out
  // of the comparison.
  std::size_t seen = baseline;
  for (const Case& c : {Case{"layer", 1, Filter::Exclusion, true}, Case{"other group", 0, Filter::Union, false}}) {
    open(c.layerMode);
    // Each round creates one filter by a kind button and one by an attribute row, since both ways
    // must apply the layer mode. The menu is opened again in between because the first choice
    // closes it.
    click("allButton");
    open(c.layerMode);
    emit item("flag")->clicked(item("flag"), Filter::BooleanFilter);
    const std::vector<Filter*> filters(root()->getFilters().begin(), root()->getFilters().end());
    ASSERT_EQ(filters.size(), seen + 2) << c.name;
    for (std::size_t at = seen; at < filters.size(); ++at) {
      const Filter* filter = filters[at];
      EXPECT_EQ(filter->getFilterOperator(), c.filterOperator) << c.name;
      EXPECT_EQ(filter->isInverted(), c.inverted) << c.name;
    }
    seen = filters.size();
  }
}

TEST_F(CreateFilterEditorWidgetTest, EachAttributeKindCreatesItsFilterAsOneStep) {
  // The expected map comes from the filter's own helper, with everything but the attribute name
  // empty, so the test does not depend on the map's keys.
  const QVariantMap emptyDynamic =
      Filter::DynamicAttrFilterHelper::CreateDynamicVariant("note", {}, {}, {});
  struct Case {
    const char* attribute;
    int kind;
    Filter::FilterType type;
    QVariant data;
  };
  const Case cases[] = {
      // The n/a switch is on for a filter made here.
      {"ptype", Filter::AttributeValuesFilter, {Filter::SetFilter, Filter::AttributeValuesSet},
       QVariantList{"ptype", true, "A", "B&C"}},
      {"note", Filter::DynamicAttributeValuesFilter, {Filter::DynamicAttributeValuesFilter}, emptyDynamic},
      {"length", Filter::RangeFilter, {Filter::RangeFilter},
       QVariantList{"length", "integer",
                    QVariantList{QVariant(QVariantList{-2147483647.0, 2147483647.0, true, true, false})}}},
      {"span", Filter::RangeFilter, {Filter::RangeFilter}, QVariantList{"span", "integer", QVariantList{}}},
      // Milliseconds of the dictionary, whole seconds in the range.
      {"made", Filter::RangeFilter, {Filter::RangeFilter},
       QVariantList{"made", "datetime",
                    QVariantList{QVariant(QVariantList{qint64(1), qint64(1700000000), true, true, false})}}},
      {"flag", Filter::BooleanFilter, {Filter::BooleanFilter}, QVariantList{"flag", true}},
      {"zone", Filter::HasFieldFilter, {Filter::HasFieldFilter}, QVariantList{"zone"}},
  };
  int made = 0;
  // The filters pile up in one group: after the third case there must be three undo steps and
  // baseline + 3 filters, the newest at the end. The size check is fatal because back() is read
  // next.
  for (const Case& c : cases) {
    open(0);
    emit item(c.attribute)->clicked(item(c.attribute), c.kind);
    ++made;
    EXPECT_EQ(steps(), made) << c.attribute;
    EXPECT_TRUE(menu->isHidden()) << c.attribute;
    ASSERT_EQ(root()->getFilters().size(), baseline + made) << c.attribute;
    const Filter* filter = root()->getFilters().back();
    EXPECT_EQ(filter->getFilterType(), c.type) << c.attribute;
    EXPECT_EQ(shown(filter->getFilterData()), shown(c.data)) << c.attribute;
  }
}

// The other tests emit clicked() with a kind of their choice; here the row's own buttons must
// supply it. For the integer attribute the main button sends the range kind. The two filters are
// read from the end in the order of the clicks.
TEST_F(CreateFilterEditorWidgetTest, TheRowsButtonsSendTheirKind) {
  open(0);
  item("length")->getMainButton()->click();
  open(0);
  item("length")->getHasFieldButton()->click();
  const auto& filters = root()->getFilters();
  ASSERT_EQ(filters.size(), baseline + 2);
  EXPECT_EQ((*std::prev(filters.end(), 2))->getFilterType().mType, std::uint32_t(Filter::RangeFilter));
  EXPECT_EQ(filters.back()->getFilterType().mType, std::uint32_t(Filter::HasFieldFilter));
}

// The parent given at opening decides where the filter goes. The compound's own creation accounts
// for the one filter more at the top.
TEST_F(CreateFilterEditorWidgetTest, AnAttributeOfACompoundGoesIntoTheCompound) {
  Filter* compound = make({Filter::SetFilter, Filter::MetaBlockSet});
  ASSERT_NE(compound, nullptr);
  open(1, compound->getFilterId());
  emit item("flag")->clicked(item("flag"), Filter::BooleanFilter);
  const auto* set = dynamic_cast<const kv::client::FilterSet*>(compound);
  ASSERT_EQ(set->getFilters().size(), 1u);
  EXPECT_EQ(set->getFilters().front()->getFilterType().mType, std::uint32_t(Filter::BooleanFilter));
  EXPECT_EQ(root()->getFilters().size(), baseline + 1) << "only the compound at the top";
}

// The compound goes (undo, another user's change) while its menu shows.
TEST_F(CreateFilterEditorWidgetTest, AnAttributeOfARemovedCompoundGoesNowhere) {
  Filter* compound = make({Filter::SetFilter, Filter::MetaBlockSet});
  ASSERT_NE(compound, nullptr);
  open(1, compound->getFilterId());
  // The removal goes straight to the layer and not through an action, so the undo count stays at
  // zero unless a row adds a step.
  ASSERT_TRUE(layer->removeFilter(compound->getFilterId()));
  for (const auto& [name, kind] :
       {std::pair{"flag", Filter::BooleanFilter}, std::pair{"ptype", Filter::AttributeValuesFilter},
        std::pair{"note", Filter::DynamicAttributeValuesFilter},
        std::pair{"length", Filter::RangeFilter}, std::pair{"note", Filter::HasFieldFilter}}) {
    // A plain show() instead of open() keeps the id of the removed compound as the parent.
    menu->show();
    emit item(name)->clicked(item(name), kind);
    EXPECT_TRUE(menu->isHidden()) << name << " " << kind;
    EXPECT_EQ(root()->getFilters().size(), baseline) << name << " " << kind;
  }
  EXPECT_EQ(steps(), 0) << "no undo step that does nothing";
}

// The search text stays for the next opening except after an attribute,
// literal or box creation.
TEST_F(CreateFilterEditorWidgetTest, TheKindButtonsCreateAtTheTopAndKeepOrClearTheText) {
  // The box choice takes the selected instances, so the selection must be in place before the
  // click; the same two ids are expected in the box editor afterwards.
  selection.mSelection.editList(kv::BuildSource) = {4, 9};
  struct Case {
    const char* button;
    std::uint32_t type;
    bool textKept;
  };
  const Case cases[] = {
      {"allButton", Filter::AllPartInstancesFilter, true},
      {"metablockButton", Filter::SetFilter, true},
      {"radiusButton", Filter::RangeFilter, true},
      {"literalButton", Filter::LiteralFilter, false},
      {"boxButton", Filter::BoxFilter, false},
  };
  std::size_t made = baseline;
  for (const Case& c : cases) {
    open(0);
    child<QLineEdit>("searchEdit")->setText("zz");
    click(c.button);
    ++made;
    EXPECT_TRUE(menu->isHidden()) << c.button;
    EXPECT_EQ(child<QLineEdit>("searchEdit")->text(), c.textKept ? "zz" : "") << c.button;
    ASSERT_EQ(root()->getFilters().size(), made) << c.button;
    EXPECT_EQ(root()->getFilters().back()->getFilterType().mType, c.type) << c.button;
  }
  EXPECT_EQ(box.getGeometryInstanceIds(), (std::vector<std::uint32_t>{4, 9}));
  // The radius button is the third case, hence baseline + 2. Its data has the same three-part form
  // as an attribute's range filter, with "unknown" where that one has "integer".
  const QVariantList radius = (*std::next(root()->getFilters().begin(), baseline + 2))->getFilterData().toList();
  ASSERT_EQ(radius.size(), 3);
  EXPECT_EQ(radius.at(0).toString(), "obbdiagonalsquared");
  EXPECT_EQ(radius.at(1).toString(), "unknown");
}

// A menu whose task, group or action is gone creates nothing: a row then
// leaves the menu open, a kind button still closes it.
TEST_F(CreateFilterEditorWidgetTest, NothingIsCreatedWithoutTaskGroupOrAction) {
  struct Case {
    const char* name;
    QByteArray container;
    QByteArray group;
    bool rowClosesMenu;
  };
  const Case cases[] = {
      {"no task", "nosuchtask", layer->getContentId(), false},
      {"no group", task->getContainerId(), "nosuchgroup", true},
      {"no group id", task->getContainerId(), QByteArray(), true},
  };
  for (const Case& c : cases) {
    // The ids are set directly, because open() would pass the existing task and group.
    menu->setEditedFilter(assetSession(), c.container, c.group, {}, {});
    menu->show();
    emit item("flag")->clicked(item("flag"), Filter::BooleanFilter);
    EXPECT_EQ(menu->isHidden(), c.rowClosesMenu) << c.name;
    // The row may have closed the menu, so it is shown again to let the button's closing be seen.
    menu->show();
    click("allButton");
    EXPECT_TRUE(menu->isHidden()) << c.name;
  }
  EXPECT_EQ(steps(), 0);
  // A kind code outside the table does nothing at all.
  open(0);
  emit item("flag")->clicked(item("flag"), 5);
  EXPECT_FALSE(menu->isHidden());
  // An unregistered action: nothing made, the menu closes.
  listing.actions.removeAction(&all);
  click("allButton");
  EXPECT_TRUE(menu->isHidden());
  EXPECT_EQ(steps(), 0);
  EXPECT_EQ(root()->getFilters().size(), baseline);
}

} // namespace
