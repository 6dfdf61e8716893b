/*
 * Checks which editor a main widget hands out for a filter type, and which editors and tool panels
 * may be visible together. Editors come into being in onDmuLoaded(), so each test calls it before
 * using them. An editor is opened in two steps: setEditedFilter() gives it the ids of task, group,
 * filter and parent set, then showLinkedTo() shows it and hides its rivals. The parent set decides
 * whether a compound's editor may stay. EditorTestHost supplies the session and layer behind those
 * ids, while the last fixture registers plain counting editors, one for each role.
 */
#include "CountingEditor.h"
#include "EditorTestHost.h"

#include <LumerisPlugin/AttributeEditorWidget.h>
#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/CreateFilterEditorWidget.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LiteralEditorWidget.h>
#include <LumerisPlugin/MeasureWidget.h>
#include <LumerisPlugin/MetaBlockEditorWidget.h>
#include <LumerisPlugin/RangeEditorWidget.h>

#include <LumerisWidgets/WidgetBuilder.h>

#include <QDoubleSpinBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using editortest::CountingEditor;
using kv::client::Filter;
using kv::client::KevraneWidget;
using Role = KevraneWidget::EditorRole;

// The services are made once, before the build, and asked again after two loads. Their answers
// must therefore follow the main widget's present editors, including the menu that the second load
// replaces.
TEST(FilterEditorWiringTest, TheGuiServicesAnswerTheMainWidgetsEditorByFilterType) {
  KevraneWidget main(nullptr, nullptr);
  kv::client::GuiServices services(nullptr, &main, nullptr, nullptr);
  EXPECT_EQ(services.getFilterEditor({Filter::DynamicAttributeValuesFilter}), nullptr); // before a build
  main.onDmuLoaded();
  ASSERT_NE(main.getAttributeEditorWidget(), nullptr);
  ASSERT_NE(main.getWidgetBuilder(), nullptr);
  EXPECT_EQ(main.getAttributeEditorWidget()->parentWidget(), &main);
  EXPECT_TRUE(main.getAttributeEditorWidget()->isHidden());
  kv::client::AttributeEditorWidget* made = main.getAttributeEditorWidget();
  kv::client::MetaBlockEditorWidget* compound = main.getMetaBlockEditorWidget();
  kv::client::CreateFilterEditorWidget* menu = main.getCreateFilterEditorWidget();
  kv::client::BoxFilterEditorWidget* box = main.getBoxFilterEditorWidget();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->isHidden());
  // Its fields got the build's unit: without it they would cut every
  // length at a spin box's default 99.99.
  const auto* centreX = box->findChild<QDoubleSpinBox*>(QStringLiteral("xSpinBox"));
  ASSERT_NE(centreX, nullptr);
  EXPECT_EQ(centreX->suffix(), QStringLiteral(" mm"));
  // This is the largest float written as a double, so the exact comparison holds.
  EXPECT_EQ(centreX->maximum(), 3.4028234663852886e38);
  ASSERT_NE(compound, nullptr);
  ASSERT_NE(menu, nullptr);
  kv::client::RangeEditorWidget* ranges = main.getRangeEditorWidget();
  kv::client::LiteralEditorWidget* literal = main.getLiteralEditorWidget();
  ASSERT_NE(ranges, nullptr);
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(ranges->parentWidget(), &main);
  EXPECT_EQ(literal->parentWidget(), &main);
  // A QPointer becomes null when its object is destroyed, which proves that the old menu is gone.
  // Comparing addresses would not do, as the new menu could be given the old one's address.
  const QPointer<kv::client::CreateFilterEditorWidget> firstMenu = menu;
  // The editors stay for the plug-in's life; the menu lists each build's
  // attributes.
  main.onDmuLoaded();
  EXPECT_EQ(main.getAttributeEditorWidget(), made);
  EXPECT_EQ(main.getMetaBlockEditorWidget(), compound);
  EXPECT_EQ(main.getBoxFilterEditorWidget(), box);
  EXPECT_EQ(main.getRangeEditorWidget(), ranges);
  EXPECT_EQ(main.getLiteralEditorWidget(), literal);
  // The first menu no longer exists, so the pointer must be fetched again before the table below
  // uses it.
  menu = main.getCreateFilterEditorWidget();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(firstMenu.isNull());

  struct Case {
    Filter::FilterType type;
    kv::client::FilterEditorWidgetInterface* expected;
  };
  // For a set filter the set type decides: four set types lead to the menu, the attribute editor,
  // the compound editor and nothing. The attribute editor serves two types, and a type without an
  // editor, such as the unknown 42, gives null.
  const Case cases[] = {
      {{Filter::SetFilter, Filter::GenericSet}, menu},
      {{Filter::SetFilter, Filter::AttributeValuesSet}, made},
      {{Filter::SetFilter, Filter::MetaBlockSet}, compound},
      {{Filter::DynamicAttributeValuesFilter}, made},
      {{Filter::BoxFilter}, box},
      {{Filter::RangeFilter}, ranges},
      {{Filter::LiteralFilter}, literal},
      {{Filter::SetFilter, Filter::RootSet}, nullptr},
      {{Filter::PartInstancesListFilter}, nullptr},
      {{Filter::AllPartInstancesFilter}, nullptr},
      {{Filter::AttributeValuesFilter}, nullptr},
      {{Filter::BooleanFilter}, nullptr},
      {{Filter::HasFieldFilter}, nullptr},
      {{Filter::NoFilter}, nullptr},
      {{42}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type.mType << "/" << c.type.mSetType);
    EXPECT_EQ(services.getFilterEditor(c.type), c.expected);
  }
}

TEST(FilterEditorWiringTest, TheMainWidgetsEditorsOfASubFilterKeepTheCompoundShown) {
  editortest::EditorTestHost host;
  KevraneWidget main(nullptr, nullptr);
  main.onDmuLoaded();
  // isVisible() is true only when the ancestors are shown as well, so the main widget must be
  // showing before the checks.
  main.show();
  Filter* block = host.add({Filter::SetFilter, Filter::MetaBlockSet});
  Filter* sub = host.add({Filter::SetFilter, Filter::AttributeValuesSet}, block->getFilterId());
  const auto open = [&](kv::client::CommonEditorWidget* editor, Filter::FilterId id, Filter::FilterId parent) {
    editor->setEditedFilter(host.assetSession(), host.task->getContainerId(), host.layer->getContentId(), id,
                            parent);
    editor->showLinkedTo(main.getCentralWidget());
  };
  kv::client::MetaBlockEditorWidget* compound = main.getMetaBlockEditorWidget();
  open(compound, block->getFilterId(), host.root()->getFilterId());
  open(main.getAttributeEditorWidget(), sub->getFilterId(), block->getFilterId());
  EXPECT_TRUE(compound->isVisible());
  // A null filter id with the block as parent opens the menu to create a sub-filter. It takes the
  // attribute editor's place, while the compound stays.
  open(main.getCreateFilterEditorWidget(), Filter::FilterId::null, block->getFilterId());
  EXPECT_TRUE(compound->isVisible());
  EXPECT_FALSE(main.getAttributeEditorWidget()->isVisible());
  main.getCreateFilterEditorWidget()->hide();
  // The sub-filter still lies in the block, but the parent passed here is the root set. The
  // compound closes, so it is the id given at opening that counts, not the filter's place in the
  // tree.
  open(main.getAttributeEditorWidget(), sub->getFilterId(), host.root()->getFilterId());
  EXPECT_FALSE(compound->isVisible());
  // The range editor may edit a sub-filter of the compound; the literal
  // editor is always alone.
  Filter* range = host.add({Filter::RangeFilter});
  // The compound was hidden by the step before and must be visible again for the next check to
  // mean something.
  open(compound, block->getFilterId(), host.root()->getFilterId());
  open(main.getRangeEditorWidget(), range->getFilterId(), block->getFilterId());
  EXPECT_TRUE(compound->isVisible());
  EXPECT_FALSE(main.getAttributeEditorWidget()->isVisible());
  Filter* literal = host.add({Filter::LiteralFilter});
  // The block is passed as the parent here too, yet the compound closes, because the literal
  // editor's role does not allow it beside.
  open(main.getLiteralEditorWidget(), literal->getFilterId(), block->getFilterId());
  EXPECT_FALSE(compound->isVisible());
  EXPECT_FALSE(main.getRangeEditorWidget()->isVisible());
}

class OnePopupTest : public ::testing::Test {
protected:
  void SetUp() override {
    main.onDmuLoaded();
    // The flags are passed along because setParent() with the parent alone would drop the
    // Qt::SubWindow type.
    for (CountingEditor* editor : {&alone, &beside, &compound}) editor->setParent(&main, editor->windowFlags());
    ASSERT_TRUE(main.addFilterEditor(&alone, Role::Alone));
    ASSERT_TRUE(main.addFilterEditor(&beside, Role::BesideCompound));
    ASSERT_TRUE(main.addFilterEditor(&compound, Role::Compound));
    // An editor that is already registered is refused.
    EXPECT_FALSE(main.addFilterEditor(&compound, Role::Compound));
    main.show();
  }
  // A Qt parent deletes the children it still has. These editors are members of the fixture, so
  // they are detached before the members are destroyed.
  void TearDown() override {
    for (CountingEditor* editor : {&alone, &beside, &compound}) editor->setParent(nullptr);
  }
  void open(CountingEditor& editor, Filter::FilterId parent) {
    editor.setEditedFilter(host.assetSession(), host.task->getContainerId(), host.layer->getContentId(),
                           Filter::FilterId::null, parent);
    editor.showLinkedTo(main.getCentralWidget());
  }

  // The host is declared first and so destroyed last: the environments given to the editors hold
  // functions that refer to it.
  editortest::EditorTestHost host;
  KevraneWidget main{nullptr, nullptr};
  CountingEditor alone{host.environment(), nullptr, Qt::SubWindow};
  CountingEditor beside{host.environment(), nullptr, Qt::SubWindow};
  CountingEditor compound{host.environment(), nullptr, Qt::SubWindow};
};

TEST_F(OnePopupTest, OneEditorOrToolPanelShowsAtATime) {
  Filter* block = host.add({Filter::SetFilter, Filter::MetaBlockSet});
  struct Case {
    const char* what;
    CountingEditor* opened;
    bool inCompound;
    bool compoundStays;
  };
  const Case cases[] = {
      {"a sub-filter's editor keeps the compound", &beside, true, true},
      {"a top-level filter's editor hides it", &beside, false, false},
      {"an editor of no compound role hides it", &alone, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts with the compound visible, whatever the round before did to it.
    open(compound, host.root()->getFilterId());
    ASSERT_TRUE(compound.isVisible());
    // The same editor gives both outcomes: `beside` keeps the compound when opened with the block
    // as parent and hides it with the root set. `alone` hides it even with the block.
    open(*c.opened, c.inCompound ? block->getFilterId() : host.root()->getFilterId());
    EXPECT_TRUE(c.opened->isVisible());
    EXPECT_EQ(compound.isVisible(), c.compoundStays);
    c.opened->hide();
  }
  // A null parent set is the root set's filter strip too.
  open(compound, host.root()->getFilterId());
  open(beside, Filter::FilterId::null);
  EXPECT_FALSE(compound.isVisible());
  // Editors and tool panels hide each other.
  main.getMeasureWidget()->show();
  EXPECT_FALSE(beside.isVisible());
  open(alone, host.root()->getFilterId());
  EXPECT_FALSE(main.getMeasureWidget()->isVisible());
  // An editor hidden by a panel does not come back when that panel is hidden in its turn.
  EXPECT_FALSE(beside.isVisible());
}

} // namespace
