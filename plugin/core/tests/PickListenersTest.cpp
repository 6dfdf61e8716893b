// The pick listeners over a started viewer: the plug-in's selection and
// annotation selection receive what a click picked.

#include "ViewerWithHub.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/NavigationPickListener.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/SelectionPickListener.h>

#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <set>
#include <vector>

namespace {

using kv::client::PickRequest;
using kv::client::ScreenPicker;
using lumerisplugintest::StartedViewer;

ScreenPicker::PickResult Hit(std::uint32_t id, kv::SourceName source) {
  return {kv::tGeometryInstanceId(id, source), Wm4::Vector3<float>(1.0f, 2.0f, 3.0f)};
}

TEST(LumerisPickListeners, SelectionTable) {
  StartedViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::Selection* selection = v.plugin->editSelection();
  kv::client::AnnotationViewManager* annotations = v.plugin->editAnnotationViewManager();
  ASSERT_NE(selection, nullptr);
  ASSERT_NE(annotations, nullptr);
  kv::client::SelectionPickListener listener(&v.viewer, selection);

  struct Row {
    const char* what;
    std::vector<ScreenPicker::PickResult> hits;
    bool control;
    std::vector<std::uint32_t> instancesAfter;
    std::set<std::uint32_t> annotationsAfter;
  };
  // Before each row: instance 3 selected, annotation 4 selected.
  const Row rows[] = {
      {"empty click", {}, false, {}, {}},
      {"empty click with Control", {}, true, {3}, {4}},
      {"instance and annotation", {Hit(9, kv::BuildSource), Hit(5, kv::TertiarySource)}, false, {9}, {}},
      {"instances sorted, once each", {Hit(9, kv::BuildSource), Hit(7, kv::BuildSource), Hit(9, kv::BuildSource)},
       false, {7, 9}, {}},
      {"the only selected annotation", {Hit(4, kv::TertiarySource)}, false, {3}, {}},
      {"the selected annotation with Control", {Hit(4, kv::TertiarySource)}, true, {3}, {}},
      {"another annotation", {Hit(5, kv::TertiarySource)}, false, {3}, {5}},
      {"another annotation with Control", {Hit(5, kv::TertiarySource)}, true, {3}, {4, 5}},
      {"two annotations", {Hit(5, kv::TertiarySource), Hit(6, kv::TertiarySource)}, false, {}, {}},
      {"scene items only", {Hit(8, kv::SecondarySource), Hit(8, kv::UnlistedSource)}, false, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    kv::tGIIDVector before;
    before.insert(kv::BuildSource, 3);
    selection->setSelection(before, kv::client::Selection::Replace, nullptr);
    annotations->clearSelection(true);
    annotations->toggleSelection(4);
    PickRequest request;
    request.selectionMode = kv::client::Selection::Replace;
    request.modifiers = row.control ? Qt::ControlModifier : Qt::NoModifier;
    listener.onPick(row.hits, request);
    EXPECT_EQ(selection->getSelection().getList(kv::BuildSource), row.instancesAfter);
    for (std::uint32_t id : {4u, 5u, 6u}) EXPECT_EQ(annotations->isSelected(id), row.annotationsAfter.count(id) == 1) << id;
  }
}

TEST(LumerisPickListeners, NavigationIgnoresScenItemsAndNeedsAView) {
  StartedViewer v;
  ASSERT_TRUE(v.ok);
  kv::client::NavigationPickListener listener(&v.viewer);
  EXPECT_FALSE(listener.isFit());
  listener.setFit(true);
  listener.setAnchor(true);
  EXPECT_TRUE(listener.isFit());
  EXPECT_TRUE(listener.isAnchor());
  // Without an engine (no 3D view here) and for scene items only, nothing
  // is asked of the navigation; the calls must simply return.
  listener.onPick({Hit(8, kv::SecondarySource)}, PickRequest{});
  listener.onPick({Hit(3, kv::BuildSource)}, PickRequest{});
  listener.onPick({}, PickRequest{});
}

TEST(LumerisPickListeners, TheGuiServicesPickThroughTheDisplaysPicker) {
  StartedViewer v(false, {{"engine", "deferred"}});
  ASSERT_TRUE(v.ok);
  kv::client::GuiServicesInterface* gui = v.plugin->getServicesInterface()->mGuiServices;
  ASSERT_NE(gui, nullptr);
  // No frame has published an id image: the picker's answer for nothing.
  unsigned int id = 77;
  Wm4::Vector3<float> point;
  gui->pickPoint(5, 5, id, point);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(point, Wm4::Vector3<float>(FLT_MAX, FLT_MAX, FLT_MAX));
}

} // namespace
