// The clearance panel over a real geometric cache, LiveGen's test retriever
// over a synthetic pack, the real clash library, a real selection and a
// real configuration context (whose backend is the documents tests'
// stand-in: the real one queries the build's server). The application is
// the kernel tests' host. The menu and the modal drag are the panel's
// seams; drags and drops are events sent to the drop zones.
#include <LumerisPlugin/ClashComputationThread.h>
#include <LumerisPlugin/ClashInstanceGroup.h>
#include <LumerisPlugin/ClearanceSelectorTool.h>
#include <LumerisPlugin/Selection.h>

#include "GraphicsTestSupport.h"
#include "QueryTestSupport.h"
#include "QzTestSupport.h"
#include "ScopedSceneGraph.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"
#include "TestHost.h"

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>
#include <TaskCore/ConfContext.h>


#include <QApplication>
#include <QDataStream>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using kv::client::ClearanceSelectorTool;

std::array<float, 12> Shifted(float z) { return {0, 0, z, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }

QByteArray ClashGroupBytes(bool fromZoneA) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << fromZoneA;
  return bytes;
}

QByteArray Selection3dBytes(std::initializer_list<quint32> ids) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << quint32(ids.size());
  for (quint32 id : ids) stream << id;
  return bytes;
}

// Source model 1 is one planar fan at z = -7 (x 7 to 11, y 0 to 16).
// Geometries 1, 2 and 3 place it at z offsets 0, -1 and 30: 1 and 2 are
// 1 unit apart, 3 far from both. The cache's boxes hold the placed fans.
struct ClearancePanel : ::testing::Test {
  const clashtest::ScopedSceneGraph sceneGraph;
  const qztest::ScopedObjectLocking objectLocking;
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  ofLoader::GeometricDataRetrieverTestImplementation retriever;
  kaltest::TestGuiPlugin gui;
  kaltest::TestApplication application{&gui};
  kv::client::Selection selection{nullptr};
  kv::client::ConfContext conf;
  ClearanceSelectorTool::Build build;
  std::vector<QString> menuTexts;
  int menuChoice = -1;
  std::vector<QByteArray> drags;
  std::unique_ptr<ClearanceSelectorTool> panel;

  /// Writes a build of the three placed fans at the z offsets into
  /// `folder` and loads it into the cache and the retriever.
  static void LoadBuild(const std::string& folder, const std::array<float, 3>& offsets,
                        of::ofGeometricDbCache& cache, ofLoader::GeometricDataRetrieverTestImplementation& retriever) {
    ASSERT_TRUE(livegentest::writeHighPack(folder, {{1, 5001, 1, 1}}));
    std::vector<std::array<float, 12>> placements;
    for (float z : offsets) placements.push_back(Shifted(z));
    graphicstest::writeBuildTables(folder, {1, 1, 1}, 1, placements);
    std::fstream aabb(folder + "/AABBAndIdsTable.bin", std::ios::in | std::ios::out | std::ios::binary);
    for (std::uint32_t id = 1; id <= 3; ++id) {
      const float z = -7.0f + offsets[id - 1];
      const std::array<float, 6> box{7, 0, z, 11, 16, z};
      // Version, two counts and the build's box come first.
      aabb.seekp(44 + 32 * std::streamoff(id - 1));
      aabb.write(reinterpret_cast<const char*>(box.data()), sizeof box);
    }
    ASSERT_TRUE(aabb.flush());
    aabb.close();
    ASSERT_TRUE(cache.loadGeometricDbCache(folder));
    retriever.onNewDMU({}, graphicstest::buildAt(folder), {});
  }

  void SetUp() override {
    LoadBuild(temp.path(), {0, -1, 30}, cache, retriever);
    if (HasFatalFailure()) return;

    // Every geometry is visible.
    auto* backend = querytest::Attach<querytest::FakeConfImplementation>(conf);
    conf.setActiveConfs({"C"});
    backend->mGeometryInstances = querytest::IdsOf<kv::tGIIDVector>({1, 2, 3});
    backend->complete();
    ASSERT_TRUE(querytest::PumpUntil([&] { return conf.isAsyncDocumentReady(); }));

    QSettings& settings = application.getSettings();
    settings.setValue("Clash/noWorkerThreads", "2");
    settings.setValue("Clash/maxNoTrianglesPerBatch", "6000000");
    settings.setValue("Clash/maxNoTrianglesInCache", "1000000");

    build.plugin = true;
    build.cache = &cache;
    build.retriever = &retriever;
    build.unit = ofUnit::U_Millimeter;
    build.confContext = &conf;
    ClearanceSelectorTool::Environment environment;
    environment.build = [this] { return build; };
    environment.selection = [this] { return &selection; };
    environment.execMenu = [this](QMenu& menu, const QPoint&) -> QAction* {
      for (QAction* action : menu.actions()) menuTexts.push_back(action->text());
      return menuChoice >= 0 ? menu.actions().value(menuChoice) : nullptr;
    };
    environment.execDrag = [this](QDrag& drag) {
      drags.push_back(drag.mimeData()->data(QStringLiteral("application/kevrane.clashgroup")));
    };
    panel = std::make_unique<ClearanceSelectorTool>(&application, nullptr, Qt::WindowFlags(), environment);
  }

  template <class T> T* child(const char* name) const {
    T* widget = panel->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString text(const char* name) const { return child<QLabel>(name)->text(); }
  bool computeEnabled() const { return child<QPushButton>("computeClashButton")->isEnabled(); }
  QDoubleSpinBox* clearance() const { return child<QDoubleSpinBox>("ClearanceValueSpinBox"); }

  void select(std::initializer_list<std::uint32_t> ids) {
    selection.setSelection(querytest::IdsOf<kv::tGIIDVector>(ids), kv::client::Selection::Replace, nullptr);
  }
  std::vector<std::uint32_t> selected() const {
    return selection.getSelection().getList(kv::BuildSource);
  }
  /// Presses COMPUTE and waits for the end of the run, if one started.
  void compute(double value) {
    clearance()->setValue(value);
    child<QPushButton>("computeClashButton")->click();
    panel->thread().wait();
    QCoreApplication::sendPostedEvents();
  }
  /// Sends a drag enter then a drop of `data` to a zone; answers whether
  /// the enter was accepted.
  bool dragAndDrop(const char* zone, const QMimeData& data) {
    QFrame* frame = child<QFrame>(zone);
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
    return enter.isAccepted();
  }
};

TEST_F(ClearancePanel, ComputeWaitsForASelectionOfOneInstance) {
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(child<QFrame>("toolsFrame")->isVisible());
  EXPECT_EQ(panel->groupA().kind, kv::client::NotSet);
  EXPECT_EQ(text("dropZoneLabelA"), "<i> Drop instance set here </i>");
  EXPECT_EQ(text("dropZoneLabelB"), "All instances");
  EXPECT_FALSE(computeEnabled());

  struct Row {
    std::initializer_list<std::uint32_t> ids;
    const char* selectionText;
    const char* zoneText;
    bool enabled;
  };
  const Row rows[] = {
      {{}, "Selection contains 0 geometry", "<u>0 instance</u>", false},
      {{3}, "Selection contains 1 geometry", "<u>1 instance</u>", true},
      {{2, 3}, "Selection contains 2 geometries", "<u>2 instances</u>", true},
      // An id past the build counts in the selection, not in the group.
      {{2, 9}, "Selection contains 2 geometries", "<u>1 instance</u>", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.selectionText);
    if (row.ids.size() == 0)
      selection.clearSelection(nullptr);
    else
      select(row.ids);
    EXPECT_EQ(text("selectionFrame"), row.selectionText);
    EXPECT_EQ(text("dropZoneLabelA"), row.zoneText);
    EXPECT_EQ(computeEnabled(), row.enabled);
    EXPECT_EQ(child<QLabel>("unionLabel")->property("isSet").toBool(), row.enabled);
  }
  // Zone B cleared, then all instances again.
  child<QPushButton>("actionButtonZoneB")->click();
  EXPECT_EQ(panel->groupB().kind, kv::client::NotSet);
  EXPECT_FALSE(computeEnabled());
  child<QPushButton>("actionButtonZoneB")->click();
  EXPECT_EQ(panel->groupB().kind, kv::client::AllInstances);
  EXPECT_TRUE(computeEnabled());
}

TEST_F(ClearancePanel, AComputationSelectsThePairsCloserThanTheClearance) {
  panel->refreshForBuild();
  select({1});
  compute(0.5);
  EXPECT_FALSE(panel->isBusy());
  EXPECT_EQ(selected(), std::vector<std::uint32_t>{1}) << "no pair: the selection is kept";
  // The run showed status 6 and came back to idle, its updater removed.
  ASSERT_EQ(gui.statusChanges.size(), 2u);
  EXPECT_EQ(gui.statusChanges[0].first, 6);
  EXPECT_EQ(gui.statusChanges[1].first, 0);
  EXPECT_TRUE(application.getFrameUpdaters().empty());

  compute(2.0);
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{1, 2}));
  // The selection it set is group A now.
  EXPECT_EQ(text("dropZoneLabelA"), "<u>2 instances</u>");
  EXPECT_EQ(text("selectionFrame"), "Selection contains 2 geometries");
  EXPECT_TRUE(child<QFrame>("toolsFrame")->isEnabled());
}

TEST_F(ClearancePanel, TheClearanceIsTakenInTheBuildsUnit) {
  EXPECT_EQ(clearance()->suffix(), "mm");
  const std::pair<ofUnit::Unit, const char*> rows[] = {
      {ofUnit::U_Centimeter, "cm"}, {ofUnit::U_Inch, "inch"}, {ofUnit::U_Meter, "m"}};
  // The viewer's display has no retriever yet when a build has loaded.
  build.retriever = nullptr;
  for (const auto& [unit, suffix] : rows) {
    build.unit = unit;
    panel->refreshForBuild();
    EXPECT_EQ(clearance()->suffix(), suffix);
  }
  build.retriever = &retriever;
  // 1.5 m passes as 1.5: the pair 1 unit apart, not the one 31 apart (it
  // would be in millimetres, 1500).
  select({1});
  compute(1.5);
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(ClearancePanel, ABuildChangeDropsTheRunningComputationsEnd) {
  panel->refreshForBuild();
  select({1});
  clearance()->setValue(2.0);
  child<QPushButton>("computeClashButton")->click();
  ASSERT_TRUE(panel->isBusy());
  // The run found the pair; its end waits in the event queue, so the panel
  // is still busy and a second press changes nothing.
  panel->thread().wait();
  child<QPushButton>("computeClashButton")->click();
  ASSERT_EQ(panel->thread().getResults().size(), 1u);
  // The build is replaced before that end arrives.
  panel->endComputation();
  EXPECT_FALSE(panel->isBusy());
  EXPECT_TRUE(application.getFrameUpdaters().empty());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(selected(), std::vector<std::uint32_t>{1}) << "ids of the old build are not selected";
  // The next build's run is heard again.
  panel->refreshForBuild();
  compute(2.0);
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{1, 2}));
}

// The panel deleted while its run goes on: the run is cancelled and joined
// before the groups and sources it reads go, and the updater leaves.
TEST_F(ClearancePanel, DeletingThePanelMidRunEndsTheRun) {
  select({1, 2, 3});
  clearance()->setValue(10000.0);
  child<QPushButton>("computeClashButton")->click();
  ASSERT_TRUE(panel->isBusy());
  panel.reset();
  EXPECT_TRUE(application.getFrameUpdaters().empty());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{1, 2, 3}));
}

// A second build's sources are made anew over its own cache and retriever:
// there 1 and 2 are 20 apart, and the clearance of 2 finds no pair.
TEST_F(ClearancePanel, TheNextBuildsComputationReadsThatBuild) {
  select({1});
  compute(2.0);
  ASSERT_EQ(selected(), (std::vector<std::uint32_t>{1, 2}));

  qztest::ScopedTempDir otherFolder;
  of::ofGeometricDbCache otherCache;
  ofLoader::GeometricDataRetrieverTestImplementation otherRetriever;
  LoadBuild(otherFolder.path(), {0, -20, 30}, otherCache, otherRetriever);
  ASSERT_FALSE(HasFatalFailure());
  panel->endComputation();
  build.cache = &otherCache;
  build.retriever = &otherRetriever;
  panel->refreshForBuild();
  select({1});
  compute(2.0);
  EXPECT_EQ(selected(), std::vector<std::uint32_t>{1}) << "the first build's pair is not found again";
  compute(25.0);
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{1, 2}));
  // The panel lets the sources go before the build they read does.
  panel->endComputation();
}

TEST_F(ClearancePanel, NoPluginOrNoRetrieverStartsNothing) {
  const std::pair<bool, const char*> rows[] = {{false, "error: no plugin!\n"},
                                               {true, "error: no GeometricDataRetriever!\n"}};
  select({1});
  for (const auto& [plugin, line] : rows) {
    build.plugin = plugin;
    build.retriever = nullptr;
    std::ostringstream captured;
    std::streambuf* previous = std::cerr.rdbuf(captured.rdbuf());
    compute(2.0);
    std::cerr.rdbuf(previous);
    EXPECT_EQ(captured.str(), line);
    EXPECT_FALSE(panel->isBusy());
    EXPECT_TRUE(gui.statusChanges.empty());
  }
  EXPECT_EQ(selected(), std::vector<std::uint32_t>{1});
}

TEST_F(ClearancePanel, AZoneDroppedOnTheOtherOffersTheMenu) {
  select({3});
  QMimeData fromA;
  fromA.setData(QStringLiteral("application/kevrane.clashgroup"), ClashGroupBytes(true));
  // Onto itself: refused, no menu, only allBut cleared.
  EXPECT_FALSE(dragAndDrop("dropZoneFrameA", fromA));
  EXPECT_TRUE(menuTexts.empty());
  EXPECT_EQ(panel->groupA().kind, kv::client::InstanceSet);

  // Onto B, menu closed without a choice: B keeps its kind.
  EXPECT_TRUE(dragAndDrop("dropZoneFrameB", fromA));
  EXPECT_EQ(menuTexts, (std::vector<QString>{"Set : 1 instance", "Set : All but not 1 instance"}));
  EXPECT_EQ(panel->groupB().kind, kv::client::AllInstances);

  // Onto B, "all but" chosen: B holds A's bits, turned round.
  menuChoice = 1;
  EXPECT_TRUE(dragAndDrop("dropZoneFrameB", fromA));
  EXPECT_EQ(panel->groupB().kind, kv::client::InstanceSet);
  EXPECT_TRUE(panel->groupB().allBut);
  ASSERT_NE(panel->groupB().instances, nullptr);
  EXPECT_EQ(panel->groupB().instances->getNoTrueVars(), 1u);
  EXPECT_EQ(panel->groupB().instances->getVar(3), 1u);
  EXPECT_EQ(text("dropZoneLabelB"), "All but not <u>1 instance</u>");

  // A drag without its bool is refused.
  QMimeData broken;
  broken.setData(QStringLiteral("application/kevrane.clashgroup"), QByteArray());
  EXPECT_FALSE(dragAndDrop("dropZoneFrameA", broken));
  QMimeData other;
  other.setText(QStringLiteral("x"));
  EXPECT_FALSE(dragAndDrop("dropZoneFrameA", other));
}

TEST_F(ClearancePanel, ASelection3dDropKeepsTheBuildsIdsAndAClickSelectsThem) {
  QMimeData data;
  data.setData(QStringLiteral("application/kevrane.selection3d"), Selection3dBytes({2, 0x40000003u, 3, 0x80000001u, 99}));
  EXPECT_TRUE(dragAndDrop("dropZoneFrameB", data));
  EXPECT_EQ(panel->groupB().kind, kv::client::InstanceSet);
  EXPECT_EQ(text("dropZoneLabelB"), "<u>2 instances</u>");
  // A count past the bytes: an empty set.
  QMimeData cut;
  cut.setData(QStringLiteral("application/kevrane.selection3d"), Selection3dBytes({2}).left(6));
  dragAndDrop("dropZoneFrameA", cut);
  EXPECT_EQ(text("dropZoneLabelA"), "<u>0 instance</u>");
  EXPECT_FALSE(computeEnabled());

  // A left click on the label of a set selects its ids.
  select({1});
  QLabel* label = child<QLabel>("dropZoneLabelB");
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(label, &release);
  EXPECT_EQ(selected(), (std::vector<std::uint32_t>{2, 3}));
}

TEST_F(ClearancePanel, APressThenAMoveFarOrLongDragsTheZone) {
  QFrame* zoneB = child<QFrame>("dropZoneFrameB");
  const auto send = [zoneB](QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(zoneB, &event);
  };
  send(QEvent::MouseButtonPress, QPoint(5, 5));
  send(QEvent::MouseMove, QPoint(6, 5));
  EXPECT_TRUE(drags.empty()) << "near and soon: no drag yet";
  send(QEvent::MouseMove, QPoint(5 + QApplication::startDragDistance(), 5));
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0], ClashGroupBytes(false));
  // Held long enough, a drag starts without moving far.
  const int dragTime = QApplication::startDragTime();
  QApplication::setStartDragTime(0);
  send(QEvent::MouseButtonPress, QPoint(5, 5));
  send(QEvent::MouseMove, QPoint(5, 6));
  QApplication::setStartDragTime(dragTime);
  EXPECT_EQ(drags.size(), 2u);
  // A move after the release drags nothing.
  send(QEvent::MouseButtonRelease, QPoint(5, 5));
  send(QEvent::MouseMove, QPoint(50, 5));
  EXPECT_EQ(drags.size(), 2u);
}

} // namespace
