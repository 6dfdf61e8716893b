// The literal menu inside the started plug-in: its context, session, filter
// actions and build reached through the application, the attribute
// dictionary read by the database adapter from a build of the run's
// PostgreSQL cluster, the filters made in the consultation task's layer.
#include "ViewerWithBuild.h"

#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/LiteralMenuActionHelper.h>

#include <KalKernel/kalActionManager.h>
#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

using kv::client::Filter;
using kv::client::LiteralMenuActionHelper;

using LiteralMenuInThePlugin = lumerisplugintest::BuildWithConfigurations;

// The consultation layer is built once per run of the program: the test
// needs a process of its own, as ctest gives it.
TEST_F(LiteralMenuInThePlugin, KeepWidensTheConsultationsDefaultFilterOtherValuesMakeNewFilters) {
  kv::client::ConsultationTask* consultation = mViewer->session->getConsultationTask();
  if (consultation->getLayerId().isEmpty()) GTEST_SKIP() << "the consultation layer was built earlier in this run";
  kv::client::GuiScriptCustomizer* customizer = mViewer->plugin->editScriptCustomizer();
  ASSERT_TRUE(customizer->initializeScriptCustomizer(R"(
      function version_getVersion() { return 7; }
      function idcard_compute(branches) { return 0; }
      function attribute_getInfo() { return { zone: { isquicksplithelper: true } }; })"));
  auto* engine =
      dynamic_cast<kv::client::MetadataEngine*>(mViewer->application()->getMetadataEngine(QStringLiteral("kevrane")));
  ASSERT_NE(engine, nullptr);
  kv::client::AttributesDictionnary* dictionary = mViewer->plugin->editCommonServices()->editAttributesDictionnary();
  dictionary->requestInitializeDictionnary(engine->getKvDbAdapter(), customizer);
  ASSERT_TRUE(adaptertest::WaitFor([&] { return dictionary->isInitialized(); }));
  ASSERT_FALSE(dictionary->getAttributeInfo(QStringLiteral("len")).mIsRange);
  // The reset makes the default filter of the one helper with values: an
  // inverted attribute-values filter on "zone", after the layer's first.
  mViewer->session->resetConsultationTask();
  QCoreApplication::processEvents();

  kv::asset::Container* container = consultation->editContainer();
  auto* layer = container->getContent<kv::client::LayerModel>(consultation->getLayerId());
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(mViewer->context->getActiveTaskId(), container->getContainerId());
  ASSERT_EQ(mViewer->context->getActiveObjectGroupId(), layer->getContentId());
  const auto filters = [&] {
    const std::list<Filter*>& list = layer->getFilterSolver()->getRootFilter()->getFilters();
    return std::vector<const Filter*>(list.begin(), list.end());
  };
  ASSERT_EQ(filters().size(), 2u);
  const QVariantList defaults = kv::client::FilterSet::AttributeFilterHelper::GetValues(filters()[1]->getFilterData());
  const QUndoStack& undo = mViewer->application()->getActionManager()->getUndoStack();
  const int steps = undo.count();

  const auto choose = [&](const QString& attribute, const QString& value, int type, int entry) {
    LiteralMenuActionHelper helper(mViewer->application(), attribute + QStringLiteral(": ") + value, attribute,
                                   attribute, value, value, type, {});
    QMenu menu;
    ASSERT_TRUE(helper.addMenuActions(&menu, false));
    ASSERT_EQ(menu.actions().size(), 2) << "Keep and Discard in a layer";
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Keep ") + attribute + QStringLiteral(": ") + value);
    helper.onActionTriggered(menu.actions()[entry]);
  };

  choose(QStringLiteral("zone"), QStringLiteral("C"), 3, 0);
  ASSERT_EQ(filters().size(), 2u) << "widened";
  EXPECT_EQ(kv::client::FilterSet::AttributeFilterHelper::GetValues(filters()[1]->getFilterData()),
            defaults + QVariantList{QStringLiteral("C")});
  EXPECT_EQ(filters()[1]->getFilterDescriptor().mDataBuild, "b1");

  // "empty" has no known values: a dynamic filter; Discard is not inverted.
  choose(QStringLiteral("empty"), QStringLiteral("x"), 3, 1);
  ASSERT_EQ(filters().size(), 3u);
  EXPECT_EQ(filters()[2]->getFilterType().mType, Filter::DynamicAttributeValuesFilter);
  EXPECT_EQ(filters()[2]->getFilterOperator(), Filter::Exclusion);
  EXPECT_FALSE(filters()[2]->isInverted());
  EXPECT_EQ(filters()[2]->getFilterData(),
            QVariant(Filter::DynamicAttrFilterHelper::CreateDynamicVariant("empty", {"x"}, {"x"}, {})));

  // An integer: a range of the value itself, kept inverted.
  choose(QStringLiteral("len"), QStringLiteral("5"), 1, 0);
  ASSERT_EQ(filters().size(), 4u);
  EXPECT_EQ(filters()[3]->getFilterType().mType, Filter::RangeFilter);
  EXPECT_TRUE(filters()[3]->isInverted());
  EXPECT_EQ(filters()[3]->getFilterData(),
            QVariant(QVariantList{"len", "integer", QVariantList{QVariant(QVariantList{"5", "5", true, true, false})}}));
  EXPECT_EQ(undo.count(), steps + 3) << "one undo step each";
}

} // namespace
