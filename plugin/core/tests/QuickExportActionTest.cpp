// The quick export action in the started plug-in: its menu is read and
// answered through the action's menu seam, and what it hands over is
// recorded by export services of the test's own (the export services'
// naming and writing have their own tests).
#include "ExportTestSupport.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/ExportActions.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Selection.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/VisibilityModel.h>

#include <QMenu>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kv::client::ExportProfilModelInterface;
using kv::client::ExportServicesInterface;

// Keeps every export handed over and answers with profiles of its own.
class RecordingServices : public exporttest::TestExportServices {
public:
  // The items are copied because they arrive by reference. The profiles stay plain pointers, so a
  // test can check which profile object was handed over, not merely an equal one.
  struct Export {
    std::vector<tExportItem> items;
    const ExportProfilModelInterface* geometric;
    const ExportProfilModelInterface* metadata;
    bool displayMaterials;
  };
  // Each getter returns the address of a member, which stays the same for the life of the
  // services; the tests compare against these addresses.
  const ExportProfilModelInterface* getCurrentGeometricProfil() override { return &geometricProfil; }
  const ExportProfilModelInterface* getCurrentMetadataProfil() override { return &metadataProfil; }
  const ExportProfilModelInterface* getCurrentImageProfil() override { return &imageProfil; }
  void exportItems(const std::vector<tExportItem>& items, const ExportProfilModelInterface* geometric,
                   const ExportProfilModelInterface* metadata, bool flag, tFrameUpdaterCallback callback,
                   void* data) override {
    // The action is expected to pass neither a frame callback nor data for one.
    EXPECT_EQ(callback, nullptr);
    EXPECT_EQ(data, nullptr);
    exports.push_back({items, geometric, metadata, flag});
  }
  void exportImage(const tImageExportItem& item, const ExportProfilModelInterface* profil, bool messages) override {
    // A screenshot item arrives without content and without file names, which leaves the naming to
    // the services.
    EXPECT_EQ(item.mContent, nullptr);
    EXPECT_FALSE(item.mFileNames.isValid());
    images.push_back({profil, messages});
  }

  kv::client::GeometricProfilModel geometricProfil;
  kv::client::MetadataProfilModel metadataProfil;
  kv::client::ImageProfilModel imageProfil;
  std::vector<Export> exports;
  std::vector<std::pair<const ExportProfilModelInterface*, bool>> images;
};

// The action with its menu answered: the entry of that index is chosen
// (none for -1) and the entries' texts are kept.
class AnsweredAction : public kv::client::QuickExportAction {
public:
  // The services are held by reference and must outlive the action.
  AnsweredAction(kal::qzDMIApplication* application, RecordingServices& services)
      : QuickExportAction(application), mServices(services) {}
  int choice = -1;
  QStringList texts;
  int menus = 0;

protected:
  // Runs in place of showing the menu, so no popup waits for input. The indexes follow the menu's
  // order: 0 is the screenshot, 1 the geometry, 2 the metadata. An index beyond the entries gives
  // null from value(), the same answer as a menu closed without a choice.
  QAction* chooseEntry(QMenu& menu) override {
    ++menus;
    // Only the latest menu's texts are kept, while the menu count runs on over the action's life.
    texts.clear();
    for (const QAction* entry : menu.actions()) {
      texts << entry->text();
      EXPECT_FALSE(entry->icon().isNull()) << entry->text().toStdString();
    }
    return choice < 0 ? nullptr : menu.actions().value(choice);
  }
  // Redirects the action to the recorder. The method can be const and still return a mutable
  // pointer, since constness does not reach through a reference member.
  ExportServicesInterface* exportServices() const override { return &mServices; }

private:
  RecordingServices& mServices;
};

// A started viewer with one active task and an action whose exports are recorded. Tests must check
// ok first, because task is null when the start or the adding of the task failed.
struct QuickExport {
  QuickExport() {
    if (!viewer.ok) return;
    task = viewer.addTask();
    ok = task != nullptr;
    // Geometry and metadata exports need an active task whose container exists; with an unknown id
    // nothing is exported.
    if (ok) viewer.plugin->editContext()->setActiveTask(task->getContainerId());
  }
  // A layer of that name in the task; its id.
  QByteArray addLayer(const QString& name) {
    auto* layer = new kv::client::LayerModel();
    layer->setName(name);
    // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns the id.
    EXPECT_TRUE(task->addContent(layer, nullptr, false));
    return layer->getContentId();
  }
  // The active visibility, listing those ids as a stored task would (an id
  // of a content the container no longer holds included).
  void activeVisibility(const QList<QByteArray>& ids) {
    // Filled from a variant map rather than from layer objects, which lets the list name ids that
    // no content has.
    auto* visibility = new kv::client::VisibilityModel();
    QVariantList list;
    for (const QByteArray& id : ids) list << QString::fromUtf8(id);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(visibility->fromVariantMap({{"orderedListVersion", 1}, {"list", list}}));
    ASSERT_TRUE(task->addContent(visibility, nullptr, false));
    // Activation names the visibility by id alone, so it comes after the content has joined the
    // task.
    viewer.plugin->editContext()->setActiveVisibility(visibility->getContentId(), false);
  }
  void trigger(int choice) {
    // Set before triggering, since the menu is answered during trigger(); results can be read as
    // soon as this returns.
    action.choice = choice;
    action.trigger();
  }
  // Needs at least one recorded export, as back() on an empty vector is undefined. It also checks
  // that no item carries parts, a simplification or file names, so each caller gets those checks
  // along with the names.
  QStringList layersOfTheLastExport() const {
    QStringList names;
    for (const auto& item : services.exports.back().items) {
      EXPECT_TRUE(item.mPartInstances.isAllEmpty());
      EXPECT_EQ(item.mSimplification, 0);
      EXPECT_FALSE(item.mGeometryFileNames.isValid());
      // An item without content stands for the visibility as a whole and gets a marker in place of
      // a layer name.
      names << (item.mContent ? item.mContent->getName() : QStringLiteral("<visibility>"));
    }
    return names;
  }

  // Declared before the action, as the services are: members are destroyed in reverse order, so
  // the action goes first, while the application and the recorder it refers to still exist.
  lumerisplugintest::StartedViewer viewer;
  kv::asset::Container* task = nullptr;
  bool ok = false;
  RecordingServices services;
  AnsweredAction action{&viewer.viewer, services};
};

TEST(LumerisPluginQuickExport, NamedCommandWithTheExportIcon) {
  QuickExport v;
  ASSERT_TRUE(v.ok);
  EXPECT_EQ(v.action.text(), "Quick export");
  EXPECT_FALSE(v.action.icon().isNull());
}

// One action is asked twice, so the texts must follow the selection at each trigger and not the
// one at construction.
TEST(LumerisPluginQuickExport, MenuTextsFollowTheSelection) {
  QuickExport v;
  ASSERT_TRUE(v.ok);
  const struct {
    bool selected;
    QStringList texts;
  } cases[] = {
      {false, {"Export screenshot", "Export visible geometry", "Export visible metadata"}},
      {true, {"Export screenshot", "Export selected geometry", "Export selected metadata"}},
  };
  for (const auto& c : cases) {
    // Left empty in the first case; replacing the selection with no parts clears it.
    kv::tPIIDVector ids;
    if (c.selected) ids.insert(kv::BuildSource, 7);
    v.viewer.plugin->editSelection()->setSelectionFromPartInstances(ids, kv::client::Selection::Replace, nullptr,
                                                                     false);
    v.trigger(-1);
    EXPECT_EQ(v.action.texts, c.texts) << c.selected;
  }
  EXPECT_EQ(v.action.menus, 2);
  EXPECT_TRUE(v.services.exports.empty()) << "a menu closed without a choice exports nothing";
  EXPECT_TRUE(v.services.images.empty());
}

TEST(LumerisPluginQuickExport, ScreenshotTakesTheCurrentImageProfileAndShowsMessages) {
  QuickExport v;
  ASSERT_TRUE(v.ok);
  v.trigger(0);
  ASSERT_EQ(v.services.images.size(), 1u);
  // Compares addresses: the profile must be the services' current one, not a copy.
  EXPECT_EQ(v.services.images[0].first, &v.services.imageProfil);
  EXPECT_TRUE(v.services.images[0].second);
  EXPECT_TRUE(v.services.exports.empty());
}

TEST(LumerisPluginQuickExport, SelectionGivesOneItemOfTheSelectedParts) {
  QuickExport v;
  ASSERT_TRUE(v.ok);
  kv::tPIIDVector ids;
  ids.insert(kv::BuildSource, 7);
  ids.insert(kv::BuildSource, 9);
  v.viewer.plugin->editSelection()->setSelectionFromPartInstances(ids, kv::client::Selection::Replace, nullptr,
                                                                   false);
  // The layer is there to be passed over: were layers still collected, the item would carry a
  // content.
  v.addLayer("Ignored while something is selected");
  for (int choice : {1, 2}) {
    v.trigger(choice);
    // The reference is valid only until the next export is pushed, so it is taken anew in each
    // round.
    const RecordingServices::Export& last = v.services.exports.back();
    // Two selected parts still make one item, which holds both instead of splitting into an item
    // per part.
    ASSERT_EQ(last.items.size(), 1u);
    EXPECT_EQ(last.items[0].mContent, nullptr);
    EXPECT_FALSE(last.items[0].mPartInstances.isAllEmpty());
    EXPECT_EQ(last.items[0].mSimplification, 0);
  }
  ASSERT_EQ(v.services.exports.size(), 2u);
  // Geometry with the geometric profile and the display's materials,
  // metadata with the metadata profile alone.
  EXPECT_EQ(v.services.exports[0].geometric, &v.services.geometricProfil);
  EXPECT_EQ(v.services.exports[0].metadata, nullptr);
  EXPECT_TRUE(v.services.exports[0].displayMaterials);
  EXPECT_EQ(v.services.exports[1].geometric, nullptr);
  EXPECT_EQ(v.services.exports[1].metadata, &v.services.metadataProfil);
  EXPECT_FALSE(v.services.exports[1].displayMaterials);
}

TEST(LumerisPluginQuickExport, WithoutSelectionOneItemPerLayerSkippingMissingOnes) {
  QuickExport v;
  ASSERT_TRUE(v.ok);
  const QByteArray front = v.addLayer("Front");
  const QByteArray back = v.addLayer("Back");
  const QByteArray side = v.addLayer("Side");
  // Four ids go in, the second unknown to the container, and three names must come out in list
  // order: Front, Back, Side.
  v.activeVisibility({front, "no-such-layer", back, side});
  v.trigger(1);
  ASSERT_EQ(v.services.exports.size(), 1u);
  EXPECT_EQ(v.layersOfTheLastExport(), (QStringList{"Front", "Back", "Side"}));
  v.trigger(2);
  EXPECT_EQ(v.layersOfTheLastExport(), (QStringList{"Front", "Back", "Side"}));
}

// An empty list of layers still exports: a single item without content is handed over, whether the
// active visibility lists only unknown ids or does not exist itself.
TEST(LumerisPluginQuickExport, WithoutLayersOneEmptyItemForTheVisibilityContext) {
  const struct {
    const char* name;
    bool visibility;
  } cases[] = {{"a visibility without layers", true}, {"no visibility content", false}};
  for (const auto& c : cases) {
    // A fresh fixture for each case, so the count of one export below is not affected by the case
    // before.
    QuickExport v;
    ASSERT_TRUE(v.ok);
    // The task's own visibility holds a layer: another one is made active.
    if (c.visibility)
      v.activeVisibility({"no-such-layer"});
    else
      v.viewer.plugin->editContext()->setActiveVisibility("no-such-visibility", false);
    v.trigger(1);
    ASSERT_EQ(v.services.exports.size(), 1u) << c.name;
    EXPECT_EQ(v.layersOfTheLastExport(), QStringList{"<visibility>"}) << c.name;
  }
}

TEST(LumerisPluginQuickExport, NoActiveTaskContainerExportsNothing) {
  QuickExport v;
  ASSERT_TRUE(v.ok);
  // Replaces the valid task that the fixture made active with an id that has no container.
  v.viewer.plugin->editContext()->setActiveTask("no-such-task");
  v.trigger(1);
  EXPECT_TRUE(v.services.exports.empty());
}

// The plug-in's own action: the one registered under its name.
TEST(LumerisPluginQuickExport, ThePluginRegistersTheAction) {
  lumerisplugintest::StartedViewer v;
  ASSERT_TRUE(v.ok);
  kal::kalActionManager* actions = v.viewer.getActionManager();
  ASSERT_NE(actions, nullptr);
  // The cast gives null for an action of another class as well, so the next check covers both the
  // name and the type.
  auto* action = qobject_cast<kv::client::QuickExportAction*>(actions->getActionByName("quickexportaction"));
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->text(), "Quick export");
}

} // namespace
