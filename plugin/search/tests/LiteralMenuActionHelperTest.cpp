// The literal menu over a real task: the plug-in tests' session holding a
// task with a layer and a colour bucket, the plug-in's context choosing
// them, the database adapter's implementations given to the groups (its
// engine is not connected, so no request completes), and the task library's
// filter actions registered in a real action manager whose undo stack runs
// them. The
// menu is a real QMenu read back; the filters are read back from the
// groups' trees. The attribute dictionary is the query tests' fake one: the
// real one is filled from a build's metadata index.
#include <LumerisPlugin/LiteralMenuActionHelper.h>

#include "ContextFixture.h"
#include "FakeDictionary.h"
#include "QzLogCapture.h"

#include <JsonKit/Json2Variant.h>
#include <KalKernel/kalActionManager.h>
#include <KevraneDBAdapter/MetadataFilterQueries.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ObjectGroupModel.h>

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QFontMetrics>
#include <QKeySequence>
#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace {

using kv::client::Filter;
using kv::client::FilterSet;
using kv::client::LiteralMenuActionHelper;
using kv::client::ObjectGroupModel;

std::string shown(const QVariant& value) {
  QString text;
  QDebug(&text) << value;
  return text.toStdString();
}

struct Made {
  Filter::FilterType type;
  Filter::FilterOperator filterOperator;
  bool inverted;
  QVariant data;
};

class LiteralMenuActionHelperTest : public lumerisplugintest::ContextFixture {
protected:
  void SetUp() override {
    ContextFixture::SetUp();
    // A colour bucket is an object group that is no layer.
    const Task made = addTask();
    task = made.container;
    layer = made.layer;
    group = made.color;
    for (kal::kalAction* action : std::initializer_list<kal::kalAction*>{
             &literal, &attributeValues, &dynamic, &range, &boolean, &updateFilter})
      ASSERT_TRUE(manager.addAction(action));
    context->setActiveTask(task->getContainerId());
    context->setActiveObjectGroup(layer->getContentId());
    dictionary.add("zone", qz::qzVariant::STRING).mValues = QStringList{"A", "B"};
    dictionary.add("span", qz::qzVariant::INTEGER).mIsRange = true;
    dictionary.add("when", qz::qzVariant::DATETIME).mIsRange = true;
  }

  std::unique_ptr<LiteralMenuActionHelper>
  helper(const QString& attribute, const QString& dictionaryName, const QString& valueText,
         const QVariant& value, int type, const QString& label = QStringLiteral("bolt"),
         const QStringList& formats = {}) {
    auto made = std::make_unique<LiteralMenuActionHelper>(nullptr, label, attribute, dictionaryName,
                                                          valueText, value, type, formats);
    made->setNeighbours([this] {
      return LiteralMenuActionHelper::Neighbours{context.get(), session.get(), &manager,
                                                 &dictionary, "b1"};
    });
    return made;
  }
  /// The entries' texts, separators as "-".
  static QStringList texts(const QMenu& menu) {
    QStringList shown;
    for (const QAction* action : menu.actions())
      shown.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return shown;
  }
  /// Adds the entries to a new menu and triggers the one at `index`.
  static void choose(LiteralMenuActionHelper& helper, int index) {
    QMenu menu;
    ASSERT_TRUE(helper.addMenuActions(&menu, false));
    ASSERT_LT(index, menu.actions().size());
    helper.onActionTriggered(menu.actions().at(index));
  }
  static std::vector<Made> filters(const ObjectGroupModel& of) {
    std::vector<Made> made;
    for (const Filter* filter : of.getFilterSolver()->getRootFilter()->getFilters())
      made.push_back({filter->getFilterType(), filter->getFilterOperator(), filter->isInverted(),
                      filter->getFilterData()});
    return made;
  }
  /// Puts a filter of that type and data into the group's root set.
  static void put(ObjectGroupModel& into, Filter::FilterType type, const QVariant& data,
                  bool inverted) {
    const Filter::FilterId id =
        into.createFilter(type, Filter::FilterId::null, -1, Filter::FilterId::null, false);
    Filter* filter = into.editFilterSolver()->getRootFilter()->editFilter(id);
    ASSERT_NE(filter, nullptr);
    Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
    descriptor.setFilterData(data, "b1");
    descriptor.mInverted = inverted;
    filter->applyFilterDescriptorExceptId(descriptor);
  }
  int steps() const { return manager.getUndoStack().count(); }

  kv::asset::Container* task = nullptr;
  kv::client::LayerModel* layer = nullptr;
  ObjectGroupModel* group = nullptr;
  querytest::FakeDictionary dictionary;
  kal::kalActionManager manager{nullptr};
  kv::client::CreateLiteralFilterAction literal{&manager, QString()};
  kv::client::CreateAttributeValuesFilterAction attributeValues{&manager, QString()};
  kv::client::CreateDynamicAttributeValuesFilterAction dynamic{&manager};
  kv::client::CreateRangeFilterAction range{&manager};
  kv::client::CreateBooleanFilterAction boolean{&manager};
  kv::client::UpdateFilterAction updateFilter{&manager};
};

TEST_F(LiteralMenuActionHelperTest, ALayerOffersKeepAndDiscardAnyOtherGroupAdd) {
  QMenu inLayer;
  auto literalHelper = helper(QStringLiteral("bolt"), {}, {}, {}, 3);
  EXPECT_TRUE(literalHelper->addMenuActions(&inLayer, true));
  EXPECT_EQ(texts(inLayer), (QStringList{"-", "Keep bolt", "Discard bolt"}));
  for (QAction* action : inLayer.actions())
    EXPECT_EQ(action->parent(), &inLayer) << "the menu owns its entries";

  context->setActiveObjectGroup(group->getContentId());
  QMenu inGroup;
  EXPECT_TRUE(helper(QStringLiteral("bolt"), {}, {}, {}, 3)->addMenuActions(&inGroup, false));
  EXPECT_EQ(texts(inGroup), QStringList{"Add bolt"});

  // A long label: the whole entry fits the 350 pixels, cut on the right.
  const QString label(200, QLatin1Char('w'));
  QMenu elided;
  ASSERT_TRUE(helper(QStringLiteral("bolt"), {}, {}, {}, 3, label)->addMenuActions(&elided, false));
  const QString shown = elided.actions().front()->text();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Add www"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LE(QFontMetrics(QApplication::font()).horizontalAdvance(shown), 350);
}

// A label is the user's text: an ampersand in it is shown, not taken as
// the entry's shortcut letter, also where the elision cuts near it.
TEST_F(LiteralMenuActionHelperTest, AnAmpersandInTheLabelIsShownAsIs) {
  context->setActiveObjectGroup(group->getContentId());
  const QString many = QStringLiteral("a&").repeated(200);
  for (const QString& label : {QStringLiteral("R&D"), QStringLiteral("&"), many}) {
    QMenu menu;
    ASSERT_TRUE(helper(QStringLiteral("bolt"), {}, {}, {}, 3, label)->addMenuActions(&menu, false));
    const QString text = menu.actions().front()->text();
    EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
    QString shown = text;
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (label != many)
      EXPECT_EQ(shown, QStringLiteral("Add ") + label);
    else
      EXPECT_LE(QFontMetrics(QApplication::font()).horizontalAdvance(shown), 350);
  }
}

TEST_F(LiteralMenuActionHelperTest, NothingIsOfferedWithoutATaskAGroupItHoldsOrAnAttribute) {
  struct Case {
    const char* name;
    QByteArray task;
    QByteArray group;
    QString attribute;
  };
  const QByteArray taskId = task->getContainerId();
  const Case cases[] = {
      {"no active task", {}, layer->getContentId(), "bolt"},
      {"an unknown task", "nosuchtask", layer->getContentId(), "bolt"},
      {"no active object group", taskId, {}, "bolt"},
      // An id that names no content of the task: no group to put a filter in.
      {"a group id the task does not hold", taskId, "nosuchgroup", "bolt"},
      {"an empty attribute name", taskId, layer->getContentId(), ""},
  };
  for (const Case& c : cases) {
    context->setActiveTask(c.task);
    context->setActiveObjectGroup(c.group);
    QMenu menu;
    auto made = helper(c.attribute, {}, {}, {}, 3);
    EXPECT_FALSE(made->addMenuActions(&menu, true)) << c.name;
    EXPECT_TRUE(menu.actions().isEmpty()) << c.name;
    made->onActionTriggered(nullptr);
  }
  EXPECT_EQ(steps(), 0);
}

TEST_F(LiteralMenuActionHelperTest, EachEntryMakesALiteralFilterWithItsOperatorAndInversion) {
  struct Case {
    const char* name;
    bool inLayer;
    int entry;
    Filter::FilterOperator filterOperator;
    bool inverted;
  };
  const Case cases[] = {
      {"Keep", true, 0, Filter::Exclusion, true},
      {"Discard", true, 1, Filter::Exclusion, false},
      {"Add", false, 0, Filter::Union, false},
  };
  for (const Case& c : cases) {
    ObjectGroupModel& target = c.inLayer ? *layer : *group;
    context->setActiveObjectGroup(target.getContentId());
    const std::size_t before = filters(target).size();
    choose(*helper(QStringLiteral("name:bolt*"), {}, {}, {}, 3), c.entry);
    const std::vector<Made> made = filters(target);
    ASSERT_EQ(made.size(), before + 1) << c.name;
    EXPECT_EQ(made.back().type, (Filter::FilterType{Filter::LiteralFilter, Filter::GenericSet}))
        << c.name;
    EXPECT_EQ(made.back().filterOperator, c.filterOperator) << c.name;
    EXPECT_EQ(made.back().inverted, c.inverted) << c.name;
    EXPECT_EQ(made.back().data, QVariant(QStringLiteral("name:bolt*"))) << c.name;
  }
  EXPECT_EQ(steps(), 3) << "one undo step each";
}

TEST_F(LiteralMenuActionHelperTest, KeepWidensAnInvertedAttributeValuesFilterDiscardAddsANewOne) {
  const Filter::FilterType valuesSet{Filter::SetFilter, Filter::AttributeValuesSet};
  put(*layer, valuesSet,
      FilterSet::AttributeFilterHelper::CreateAttributeVariant("zone", {"A"}, true), true);
  const std::size_t before = filters(*layer).size();

  choose(*helper(QStringLiteral("zone"), QStringLiteral("zone"), QStringLiteral("B"),
                 QStringLiteral("B"), 3),
         0);
  std::vector<Made> made = filters(*layer);
  ASSERT_EQ(made.size(), before) << "widened, not created";
  EXPECT_EQ(made.back().data, QVariant(QVariantList{"zone", true, "A", "B"}))
      << "the n/a switch kept";
  EXPECT_TRUE(made.back().inverted);

  // The same value again leaves the values as they are.
  choose(*helper(QStringLiteral("zone"), QStringLiteral("zone"), QStringLiteral("B"),
                 QStringLiteral("B"), 3),
         0);
  EXPECT_EQ(filters(*layer).back().data, QVariant(QVariantList{"zone", true, "A", "B"}));

  // Discard fits no inverted filter: a new attribute-values filter, n/a off.
  choose(*helper(QStringLiteral("zone"), QStringLiteral("zone"), QStringLiteral("C"),
                 QStringLiteral("C"), 3),
         1);
  made = filters(*layer);
  ASSERT_EQ(made.size(), before + 1);
  EXPECT_EQ(made.back().type, valuesSet);
  EXPECT_EQ(made.back().filterOperator, Filter::Exclusion);
  EXPECT_FALSE(made.back().inverted);
  EXPECT_EQ(made.back().data, QVariant(QVariantList{"zone", false, "C"}));
}

TEST_F(LiteralMenuActionHelperTest, AddJoinsANonInvertedDynamicFilterOfTheAttribute) {
  using Dynamic = Filter::DynamicAttrFilterHelper;
  context->setActiveObjectGroup(group->getContentId());
  const Filter::FilterType dynamicType{Filter::DynamicAttributeValuesFilter, Filter::GenericSet};
  put(*group, dynamicType, Dynamic::CreateDynamicVariant("mat", {"other"}, {"other"}, {"x"}), true);
  put(*group, dynamicType, Dynamic::CreateDynamicVariant("mat", {"steel"}, {"steel"}, {"st*"}),
      false);
  const std::size_t before = filters(*group).size();

  // "mat" has no known values: a dynamic attribute.
  choose(*helper(QStringLiteral("mat"), QStringLiteral("mat"), QStringLiteral("wood"),
                 QStringLiteral("wood"), 3),
         0);
  std::vector<Made> made = filters(*group);
  ASSERT_EQ(made.size(), before);
  EXPECT_EQ(Dynamic::GetOrderedValues(made[before - 2].data), QStringList{"other"})
      << "the inverted one untouched";
  EXPECT_EQ(Dynamic::GetOrderedValues(made.back().data), (QStringList{"steel", "wood"}));
  EXPECT_EQ(Dynamic::GetExactTextValues(made.back().data), (QStringList{"steel", "wood"}));
  EXPECT_EQ(Dynamic::GetFullTextSeachValues(made.back().data), QStringList{"st*"});

  // Already there: nothing changes, no undo step.
  const int stepsBefore = steps();
  choose(*helper(QStringLiteral("mat"), QStringLiteral("mat"), QStringLiteral("wood"),
                 QStringLiteral("wood"), 3),
         0);
  EXPECT_EQ(steps(), stepsBefore);
  EXPECT_EQ(Dynamic::GetOrderedValues(filters(*group).back().data), (QStringList{"steel", "wood"}));

  // Another dynamic attribute: a new dynamic filter of the multi-valued
  // value's first entries.
  const QVariant multi(QVariantList{QVariantList{"red", 1}, QVariantList{"blue"}});
  choose(*helper(QStringLiteral("color"), QStringLiteral("color"), QStringLiteral("red"), multi, 3),
         0);
  made = filters(*group);
  ASSERT_EQ(made.size(), before + 1);
  EXPECT_EQ(made.back().type, dynamicType);
  EXPECT_EQ(made.back().filterOperator, Filter::Union);
  EXPECT_EQ(made.back().data,
            QVariant(Dynamic::CreateDynamicVariant("color", {"red", "blue"}, {"red", "blue"}, {})));
}

// Which entry widens which filter of the attribute: an attribute-values
// filter when Keep meets an inverted one or Discard a plain one (never
// Add); a dynamic filter when its inversion is the answer to "is it Keep".
TEST_F(LiteralMenuActionHelperTest, AnEntryWidensOnlyTheFiltersItFits) {
  using Dynamic = Filter::DynamicAttrFilterHelper;
  using Values = FilterSet::AttributeFilterHelper;
  enum Kind { kValues, kDynamic };
  struct Case {
    Kind kind;
    bool inverted;
    int entry; // in a layer: 0 Keep, 1 Discard; -1: Add in the colour bucket
    bool widened;
  };
  const Case cases[] = {
      {kValues, true, 0, true},    {kValues, true, 1, false},   {kValues, false, 1, true},
      {kValues, false, 0, false},  {kValues, false, -1, false}, {kDynamic, true, 0, true},
      {kDynamic, false, 1, true},  {kDynamic, false, 0, false}, {kDynamic, true, 1, false},
      {kDynamic, false, -1, true}, {kDynamic, true, -1, false},
  };
  int row = 0;
  for (const Case& c : cases) {
    // An attribute of its own for each row, so that rows do not meet.
    const QString attribute = QStringLiteral("a%1").arg(row++);
    ObjectGroupModel& target = c.entry < 0 ? *group : *layer;
    context->setActiveObjectGroup(target.getContentId());
    if (c.kind == kValues)
      put(target, {Filter::SetFilter, Filter::AttributeValuesSet},
          Values::CreateAttributeVariant(attribute, {"old"}, false), c.inverted);
    else
      put(target, {Filter::DynamicAttributeValuesFilter, Filter::GenericSet},
          Dynamic::CreateDynamicVariant(attribute, {"old"}, {"old"}, {}), c.inverted);
    const std::size_t before = filters(target).size();
    choose(*helper(attribute, attribute, QStringLiteral("new"), QStringLiteral("new"), 3),
           c.entry < 0 ? 0 : c.entry);
    const std::vector<Made> made = filters(target);
    const QVariant& widened = made[before - 1].data;
    const QStringList values = c.kind == kValues
                                   ? QVariant(Values::GetValues(widened)).toStringList()
                                   : Dynamic::GetOrderedValues(widened);
    EXPECT_EQ(made.size(), c.widened ? before : before + 1) << "row " << row;
    EXPECT_EQ(values, c.widened ? (QStringList{"old", "new"}) : QStringList{"old"})
        << "row " << row;
  }
}

TEST_F(LiteralMenuActionHelperTest, NumbersDatesAndBooleansMakeRangeAndBooleanFilters) {
  context->setActiveObjectGroup(group->getContentId());
  const auto record = [](QVariant low, QVariant high, bool lowIn, bool highIn, bool time) {
    return QVariant(QVariantList{low, high, lowIn, highIn, time});
  };
  const qlonglong noon = 1609502400; // 2021-01-01T12:00:00Z
  struct Case {
    const char* name;
    QString attribute;
    QVariant value;
    int type;
    QVariant data;
  };
  const Case cases[] = {
      // The bounds are the texts between bracket and comma, as they stand.
      {"range intervals, bounds as text", "span", QStringLiteral("[10, 20] , ]30, 40["), 1,
       QVariantList{"span", "integer",
                    QVariantList{record("10", " 20", true, true, false),
                                 record("30", " 40", false, false, false)}}},
      {"a single number", "length", 7, 1,
       QVariantList{"length", "integer", QVariantList{record(7, 7, true, true, false)}}},
      {"a real", "weight", 2.5, 2,
       QVariantList{"weight", "real", QVariantList{record(2.5, 2.5, true, true, false)}}},
      {"an ISO time without offset is UTC", "created", QStringLiteral("2021-01-01T12:00:00"), 14,
       QVariantList{"created", "datetime", QVariantList{record(noon, noon, true, true, true)}}},
      {"an offset of one hour is an hour earlier", "created",
       QStringLiteral("2021-01-01T12:00:00+01:00"), 14,
       QVariantList{"created", "datetime",
                    QVariantList{record(noon - 3600, noon - 3600, true, true, true)}}},
      {"an empty date range", "when", QString(), 14,
       QVariantList{"when", "datetime", QVariantList{record(0, 1, true, true, false)}}},
      // The value is the filter's: false keeps the false parts.
      {"a boolean false", "flag", false, 4, QVariantList{"flag", false}},
  };
  for (const Case& c : cases) {
    choose(*helper(c.attribute, c.attribute, c.value.toString(), c.value, c.type), 0);
    const Made made = filters(*group).back();
    const auto expected = c.type == 4 ? Filter::BooleanFilter : Filter::RangeFilter;
    EXPECT_EQ(made.type, (Filter::FilterType{expected, Filter::GenericSet})) << c.name;
    EXPECT_EQ(made.filterOperator, Filter::Union) << c.name;
    EXPECT_EQ(made.data, c.data) << c.name << ": " << shown(made.data);
  }
}

// The range filters made from interval texts, as the adapter asks the index
// for them: the bounds after the notation's ", " are read whole, for dates
// as for numbers.
TEST_F(LiteralMenuActionHelperTest, IntervalTextsAreQueriedWithTheirWrittenBounds) {
  context->setActiveObjectGroup(group->getContentId());
  struct Case {
    const char* attribute;
    int type;
    const char* text;
    std::string clauses;
  };
  const Case cases[] = {
      {"span", 1, "[10, 20] , ]30, 40[",
       R"({"range":{"metadata.span":{"gte":10,"lte":20}}},)"
       R"({"range":{"metadata.span":{"gt":30,"lt":40}}})"},
      {"when", 14, "[2021-01-01T12:00:00, 2021-01-02T12:00:00[",
       R"({"range":{"metadata.when":{"format":"date_optional_time",)"
       R"("gte":"2021-01-01T12:00:00Z","lt":"2021-01-02T12:00:00Z"}}})"},
  };
  const kv::conf::tConfEffectivityList noConfigurations;
  for (const Case& c : cases) {
    qztest::LogCapture log;
    const QString text = QString::fromUtf8(c.text);
    choose(*helper(c.attribute, c.attribute, text, text, c.type), 0);
    EXPECT_FALSE(log.has(qz::WARNING, "", "Unable to parse datetime text.")) << c.attribute;
    kv::kvimpl::FilterQueryContext query;
    query.mConfs = &noConfigurations;
    query.mDictionary = &dictionary;
    qz::qzVariant::qzVariantMapImpl out;
    ASSERT_TRUE(kv::kvimpl::MetadataFilterQueries::buildElasticQuery(
        query, *group->getFilterSolver()->getRootFilter()->getFilters().back(), out, false))
        << query.mError;
    std::string json;
    ASSERT_TRUE(qz::json::Json2Variant::Convert(out, json, false));
    EXPECT_EQ(json, R"({"bool":{"filter":{"bool":{"should":[)" + c.clauses +
                        R"(]}},"must":{"match_all":{}}}})")
        << c.attribute;
  }
}

// A helper asked for entries again forgets the earlier ones: they were
// for the object group active then.
TEST_F(LiteralMenuActionHelperTest, EntriesOfAnEarlierMenuAreForgotten) {
  auto made = helper(QStringLiteral("bolt"), {}, {}, {}, 3);
  QMenu first;
  ASSERT_TRUE(made->addMenuActions(&first, false));
  context->setActiveObjectGroup(group->getContentId());
  QMenu second;
  ASSERT_TRUE(made->addMenuActions(&second, false));
  EXPECT_EQ(texts(second), QStringList{"Add bolt"});
  made->onActionTriggered(first.actions().front());
  EXPECT_EQ(steps(), 0) << "no Keep filter in the colour bucket";

  // A later call that offers nothing leaves no entry alive either.
  context->setActiveObjectGroup("nosuchgroup");
  QMenu third;
  EXPECT_FALSE(made->addMenuActions(&third, false));
  made->onActionTriggered(second.actions().front());
  EXPECT_EQ(steps(), 0);
}

TEST_F(LiteralMenuActionHelperTest, AnUnsupportedTypeLogsAndCreatesNothing) {
  const std::size_t before = filters(*layer).size();
  qztest::LogCapture log;
  choose(*helper(QStringLiteral("zone"), QStringLiteral("zone"), QStringLiteral("B"),
                 QStringLiteral("B"), 5),
         0);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "LiteralMenuActionHelper does not support type 5"));
  EXPECT_EQ(filters(*layer).size(), before);
  EXPECT_EQ(steps(), 0);
}

TEST_F(LiteralMenuActionHelperTest, AForeignActionOrAGoneGroupCreatesNothing) {
  auto made = helper(QStringLiteral("bolt"), {}, {}, {}, 3);
  QMenu menu;
  ASSERT_TRUE(made->addMenuActions(&menu, false));
  QAction foreign(QStringLiteral("Keep bolt"), nullptr);
  made->onActionTriggered(&foreign);
  EXPECT_EQ(steps(), 0);

  // The layer leaves the task while the menu runs.
  QAction* keep = menu.actions().front();
  ASSERT_TRUE(task->removeContent(layer->getContentId()));
  made->onActionTriggered(keep);
  EXPECT_EQ(steps(), 0);
  // Nor does a helper left without neighbours.
  made->setNeighbours({});
  made->onActionTriggered(keep);
  EXPECT_EQ(steps(), 0);
}

TEST_F(LiteralMenuActionHelperTest, TheConsultationTaskIsFoundInTheInternalSession) {
  auto* consultation = new kv::asset::Container();
  ASSERT_TRUE(session->editInternalSession()->addContainer(consultation, -1));
  context->setActiveTask(consultation->getContainerId());
  EXPECT_EQ(helper(QStringLiteral("bolt"), {}, {}, {}, 3)->getActiveTaskContainer(), consultation);
  context->setActiveTask(task->getContainerId());
  EXPECT_EQ(helper(QStringLiteral("bolt"), {}, {}, {}, 3)->getActiveTaskContainer(), task);
}

} // namespace
