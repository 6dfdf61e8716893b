/*
 * Checks how part metadata ends up in filter actions: the maps of the levels are merged into one,
 * the kind of model picks the operator, and each action then gets its attribute's value or is
 * disabled. Each test builds its own input and calls the helpers directly, so no state is shared
 * and order does not matter.
 */
#include <LumerisPlugin/IdCardFilterActions.h>

#include <KalKernel/kalActionManager.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/PartInstanceInfo.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kv::client;

TEST(IdCardFilterActions, theDeeperLevelsValueWins) {
  PartInstanceInfo info;
  // Later list entries are the deeper levels: Steel replaces Iron, while Ref, set only above,
  // keeps R0. The trailing 4 is not a map and must add nothing to the result.
  info.metadata["partmd"] = QVariantList{QVariantMap{{"metadata", QVariantMap{{"Material", "Iron"}, {"Ref", "R0"}}}},
                                         QVariantMap{{"metadata", QVariantMap{{"Material", "Steel"}}}}, 4};
  const QVariantMap merged = idcardfilters::mergedPartMetadata(info);
  EXPECT_EQ(merged, (QVariantMap{{"Material", "Steel"}, {"Ref", "R0"}}));
  EXPECT_TRUE(idcardfilters::mergedPartMetadata(PartInstanceInfo()).isEmpty());
}

TEST(IdCardFilterActions, aLayerFiltersByExclusion) {
  const LayerModel layer;
  const ObjectGroupModel group;
  EXPECT_EQ(idcardfilters::filterOperatorFor(layer), Filter::Exclusion);
  EXPECT_EQ(idcardfilters::filterOperatorFor(group), Filter::Union);
}

TEST(IdCardFilterActions, preparesTheActionsOfPresentAttributes) {
  kal::kalActionManager manager(nullptr);
  auto literal = std::make_unique<CreateLiteralFilterAction>(&manager, "Material");
  auto values = std::make_unique<CreateAttributeValuesFilterAction>(&manager, "Ref");
  auto absent = std::make_unique<CreateLiteralFilterAction>(&manager, "Width");
  // Starts enabled and with a value, so that the checks at the end prove a reset and not just
  // untouched defaults.
  absent->setEnabled(true);
  absent->setProperty("has3DValue", true);
  // The null entry must be skipped without stopping the actions after it.
  const std::vector<QAction*> actions{literal.get(), nullptr, values.get(), absent.get()};
  idcardfilters::prepareAttributeActions(actions, {{"Material", "Steel"}, {"Ref", 12}}, nullptr, "group",
                                         Filter::Exclusion, "build-7");
  EXPECT_TRUE(literal->isEnabled());
  EXPECT_EQ(literal->property("3DValue"), QVariant(QString(":Material=Steel")));
  EXPECT_EQ(literal->property("has3DValue"), QVariant(true));
  EXPECT_EQ(literal->getOperator(), Filter::Exclusion);
  EXPECT_EQ(literal->getGroupId(), "group");
  EXPECT_EQ(literal->getBuildId(), "build-7");
  EXPECT_TRUE(values->isEnabled());
  // The number 12 reaches the values action as the text "12".
  EXPECT_EQ(values->property("3DValue"),
            QVariant(FilterSet::AttributeFilterHelper::CreateAttributeVariant("Ref", {"12"}, false)));
  EXPECT_EQ(values->getOperator(), Filter::Exclusion);
  EXPECT_FALSE(absent->isEnabled());
  EXPECT_EQ(absent->property("has3DValue"), QVariant(false));
}

} // namespace
