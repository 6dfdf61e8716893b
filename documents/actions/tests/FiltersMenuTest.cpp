/*
 * Drives the filters menu against an in-memory dictionary and selection, then reads back the
 * filters that its actions add to a layer and to a group. The fixture puts the fakes into the
 * bundle, builds the menu and leaves it without attribute entries until a test calls
 * configureWithDictionnary. A test that triggers actions then gives them values with pick, calls
 * configureFor3D and finally setData, which names the container and the group to change. The fakes
 * keep what they are given, so a test can change the selection between steps and see which state
 * was used.
 */
#include <TaskCore/FiltersMenu.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/SelectionServicesInterface.h>

#include "ActionTestSupport.h"

#include <Wm4/Box3.h>

#include <QAction>

namespace {

using actiontest::Root;
using kv::client::AttributesDictionnaryInterface;
using kv::client::Filter;

/// A dictionary whose records the test lists (the adapter's dictionary
/// reads them from the build's metadata index).
class ListedDictionary : public AttributesDictionnaryInterface {
public:
  void add(const QString& name, const QString& label, QStringList values, bool quickSplit) {
    AttributeInfo info;
    info.mName = name;
    info.mLabel = label;
    info.mValues = std::move(values);
    info.mIsQuickSplitHelper = quickSplit;
    mInfos.push_back(info);
  }
  // Returns a reference, so the default-made record has to be a member. The same one is returned
  // whatever name is asked for.
  const AttributeInfo& getAttributeInfo(const QString&) const override { return mUnknown; }
  const std::vector<AttributeInfo>& getDictionnary() const override { return mInfos; }
  QMap<QString, std::uint32_t> getAnnotationViewTypes() const override { return {}; }
  const std::map<std::string, std::set<std::string>>&
  getConfiguredNestedPathWithApplicableEffectivities() const override {
    return mNoPaths;
  }

private:
  std::vector<AttributeInfo> mInfos;
  AttributeInfo mUnknown;
  std::map<std::string, std::set<std::string>> mNoPaths;
};

class DictionaryServices : public contenttest::BackendServices {
public:
  AttributesDictionnaryInterface* getAttributesDictionnary() override { return &mDictionary; }
  // Keeps the ids it was last asked about, in the order received, and returns a fixed list so that
  // a box filter can be made without real geometry.
  QVariant getBoundingBoxFilterData(const std::vector<unsigned int>& ids,
                                    const QVariant&) override {
    mBoxIds = ids;
    return QVariantList{0, 0, 0, 1, 1, 1, true, 1};
  }
  ListedDictionary mDictionary;
  std::vector<unsigned int> mBoxIds;
};

/// The selection the test sets (the plug-in keeps the view's selection).
class FakeSelection : public kv::client::SelectionServicesInterface {
public:
  // Selection and preselection are the same vector here, so these tests cannot tell which of the
  // two the menu reads.
  const kv::tGIIDVector* getSelection() override { return &mSelection; }
  const kv::tGIIDVector* getPreselection() override { return &mSelection; }
  bool getSelectionBoundingBox(Wm4::Box3<float>&) override { return false; }
  void getOBBDiagonalSquared(const kv::tGIIDVector&, std::vector<float>&) override {}
  kv::tGIIDVector mSelection;
};

class FiltersMenuTest : public actiontest::ActionFixture {
protected:
  void SetUp() override {
    // The fakes go into the bundle before the base set-up and before the menu is built, so both
    // run with these services in place.
    mBundle.mCommonServices = &mDictionaryServices;
    mBundle.mSelectionServices = &mSelection;
    ActionFixture::SetUp();
    auto& dictionary = mDictionaryServices.mDictionary;
    // The three records cover the three outcomes: flagged with values gives a values action (mat),
    // unflagged gives no entry (hidden), and flagged without values gives a literal action (ref).
    dictionary.add("mat", "Material", {"steel", "iron"}, true);
    dictionary.add("hidden", "Hidden", {}, false);
    dictionary.add("ref", "Reference", {}, true);
    mMenu = std::make_unique<kv::client::FiltersMenu>(&mBundle, &mServices.mManager);
  }

  /// Gives each attribute action the value the identity card would give.
  void pick() {
    for (QAction* action : mMenu->getAttributesActions()) {
      const QString name = action->property("attributedbname").toString();
      action->setProperty("has3DValue", true);
      // The two kinds of action take values of different shapes. A literal action takes query
      // text, so ref gets ":ref=R1", while a values action takes the variant the helper builds
      // from the name and the list of chosen values.
      if (qobject_cast<kv::client::CreateLiteralFilterAction*>(action))
        action->setProperty("3DValue", QStringLiteral(":%1=%2").arg(name, "R1"));
      else
        action->setProperty("3DValue", kv::client::FilterSet::AttributeFilterHelper::
                                           CreateAttributeVariant(name, {"steel"}, false));
    }
  }

  // Members are destroyed in reverse order, so the menu, declared last, goes before the dictionary
  // and the selection it reaches through the bundle.
  DictionaryServices mDictionaryServices;
  FakeSelection mSelection;
  std::unique_ptr<kv::client::FiltersMenu> mMenu;
};

TEST_F(FiltersMenuTest, BoxFirstThenOneSeparatorThenTheFlaggedAttributes) {
  EXPECT_EQ(mMenu->getMenuStdName(), "FiltersMenu");
  EXPECT_EQ(mMenu->title(), "Filters");
  mMenu->configureWithDictionnary();
  const QList<QAction*> entries = mMenu->actions();
  // One box, one separator and two flagged attributes make four entries. The attribute actions
  // follow the order of the dictionary.
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[0], mMenu->getBoxAction());
  EXPECT_TRUE(entries[1]->isSeparator());
  ASSERT_EQ(mMenu->getAttributesActions().size(), 2u);
  auto* values = qobject_cast<kv::client::CreateAttributeValuesFilterAction*>(entries[2]);
  auto* literal = qobject_cast<kv::client::CreateLiteralFilterAction*>(entries[3]);
  ASSERT_TRUE(values && literal);
  EXPECT_EQ(values->text(), "Material");
  EXPECT_EQ(values->getAttributeDbName(), "mat");
  // Before any value is picked, LayerValue holds the attribute alone: a list with just the name
  // for a values action, and the text ":ref=" with nothing after the sign for a literal one.
  EXPECT_EQ(values->property("LayerValue"), QVariant(QVariantList{QString("mat")}));
  EXPECT_EQ(literal->text(), "Reference");
  EXPECT_EQ(literal->property("LayerValue"), QVariant(QString(":ref=")));

  // A second call appends a second set without a second separator.
  mMenu->configureWithDictionnary();
  EXPECT_EQ(mMenu->actions().size(), 6);
  EXPECT_EQ(mMenu->getAttributesActions().size(), 4u);
}

TEST_F(FiltersMenuTest, WithoutIdentityCardEveryAttributeActionIsDisabled) {
  mMenu->configureWithDictionnary();
  // The connected slot counts the signal but sets no property, which plays the part of an identity
  // card that gives no answer.
  int synchronizations = 0;
  QObject::connect(mMenu.get(), &kv::client::FiltersMenu::synchronizeWithIdCard,
                   [&] { ++synchronizations; });
  pick();
  // pick has just marked each action as having a value, so the reset is what leads to the disabled
  // state checked below.
  mMenu->resetHas3DValue();
  mMenu->configureFor3D("build-1");
  EXPECT_EQ(synchronizations, 1);
  for (QAction* action : mMenu->getAttributesActions()) {
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(action->property("buildId").toByteArray(), "build-1");
  }
  // The value set before the reset is still what they take.
  EXPECT_EQ(mMenu->getAttributesActions()[1]->property("defaultValue"),
            QVariant(QString(":ref=R1")));
}

TEST_F(FiltersMenuTest, OnALayerFiltersExcludeAndBoxAndValuesAreInverted) {
  mMenu->configureWithDictionnary();
  // Inserted in descending order on purpose: the box is expected to receive the ids ascending, as
  // 5 then 11.
  mSelection.mSelection.insert(kv::BuildSource, 11);
  mSelection.mSelection.insert(kv::BuildSource, 5);

  struct Case {
    kv::client::ObjectGroupModel* group;
    Filter::FilterOperator op;
    bool inverted;
  };
  // The same menu serves both rounds, so the second one also shows that nothing of the layer's
  // exclusion and inversion sticks when the target becomes a plain group.
  for (const Case& test : {Case{mLayer, Filter::Exclusion, true}, Case{mGroup, Filter::Union, false}}) {
    SCOPED_TRACE(test.group->getTypeName().toStdString());
    pick();
    mMenu->configureFor3D("build-1");
    mMenu->setData(mContainer.get(), test.group->getContentId(), "build-1");
    // The selection after setData is not the box's.
    mSelection.mSelection.insert(kv::BuildSource, 99);
    for (QAction* action : mMenu->actions()) {
      if (action->isSeparator()) continue;
      // Each trigger must add exactly one filter. The check is an ASSERT because back() below
      // needs a filter that is really the new one.
      const std::size_t before = Root(*test.group).getFilters().size();
      action->trigger();
      ASSERT_EQ(Root(*test.group).getFilters().size(), before + 1) << action->text().toStdString();
      const Filter* made = Root(*test.group).getFilters().back();
      EXPECT_EQ(made->getFilterOperator(), test.op);
      const bool literal = made->getFilterType().mType == Filter::LiteralFilter;
      // A literal filter stays uninverted even on a layer, where the box and values filters are
      // inverted.
      EXPECT_EQ(made->isInverted(), literal ? false : test.inverted);
      if (literal) {
        EXPECT_EQ(made->getFilterDescriptor().getFilterData(), QString(":ref=R1"));
      }
      EXPECT_EQ(made->getDataBuildId(), "build-1");
    }
    // 99 was inserted after setData and before the triggers, so its absence shows that the ids
    // were taken no later than setData.
    EXPECT_EQ(mDictionaryServices.mBoxIds, (std::vector<unsigned int>{5, 11}));
    // Drops the 99 so that the next round starts again from the same two ids.
    mSelection.mSelection.clear(kv::BuildSource);
    mSelection.mSelection.insert(kv::BuildSource, 11);
    mSelection.mSelection.insert(kv::BuildSource, 5);
  }

  // No container: no layer to exclude from.
  mMenu->setData(nullptr, mLayer->getContentId(), "build-1");
  // The id passed is still the layer's, yet the box falls back to a plain union: without a
  // container the id cannot be resolved to a layer.
  auto* box = mMenu->getBoxAction();
  EXPECT_EQ(box->getOperator(), Filter::Union);
  EXPECT_FALSE(box->isInverted());
}

TEST_F(FiltersMenuTest, ADictionaryWithoutFlaggedAttributesLeavesTheBoxAlone) {
  // Assigning over the member keeps its address, so the services still hand out a valid pointer.
  // The menu already exists at this point and sees the new records because it reads them in
  // configureWithDictionnary.
  mDictionaryServices.mDictionary = ListedDictionary();
  mDictionaryServices.mDictionary.add("hidden", "Hidden", {}, false);
  mMenu->configureWithDictionnary();
  // The single entry is the box, so the separator is not added when no attribute follows it.
  EXPECT_EQ(mMenu->actions().size(), 1);
  EXPECT_TRUE(mMenu->getAttributesActions().empty());
}

} // namespace
