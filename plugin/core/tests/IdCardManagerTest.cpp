// The identity-card manager over the selection of a build of the test
// cluster (its solver answers over PostgreSQL: part instances 1, 2, 3), the
// real script customizer running small "idcard_compute" scripts, the
// plug-in's annotation view manager bound to a recording renderer, and a
// solver answering part-instance infos from a table (the test cluster holds
// no identity-card tables for the adapter's own implementation).
#include "AnnotationTestHost.h"
#include "ConnectedAdapter.h"
#include "PendingTableImplementation.h"

#include <FakeDictionary.h>
#include <QzLogCapture.h>

#include <LumerisPlugin/FullIdCardWidget.h>
#include <LumerisPlugin/IdCardHierarchyButton.h>
#include <LumerisPlugin/IdCardCopies.h>
#include <LumerisPlugin/IdCardHierarchyGraph.h>
#include <LumerisPlugin/IdCardHierarchyGraphicItem.h>
#include <LumerisPlugin/IdCardHierarchyViewer.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/Selection.h>

#include <JsonQtKit/Json2Qt.h>
#include <KalKernel/kalActionManager.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/UseCaseGetPartInstanceInfo.h>

#include <QApplication>
#include <QClipboard>
#include <QGraphicsView>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using kv::client::IdCardHierarchyButton;
using kv::client::IdCardManager;
using kv::client::IdCardRowNeighbours;
using kv::client::PartInstanceInfo;
using kv::client::Selection;
using kv::client::UseCaseGetPartInstanceInfo;
using tIds = std::vector<std::uint32_t>;

void* const kReplayedSelection = reinterpret_cast<void*>(std::uintptr_t(0xDEADBEEF));

kv::tPIIDVector Parts(tIds ids) {
  kv::tPIIDVector list;
  list.editList(kv::BuildSource) = std::move(ids);
  return list;
}

kv::tPartInstanceId Instance(std::uint32_t id) { return kv::tPartInstanceId(id, kv::BuildSource); }

// A branch whose path is `path`; level k carries the annotation view
// 100 + 10 * path[k] and the part metadata Material "M<k>".
PartInstanceInfo Branch(const tIds& path) {
  PartInstanceInfo info;
  QVariantList partmd;
  for (std::size_t k = 0; k < path.size(); ++k) {
    info.instanceIds.push_back(Instance(path[k]));
    info.instanceClassIds.emplace_back(500 + path[k], kv::BuildSource);
    info.statusBits.push_back(0);
    kv::tAnnotationViewInfo view;
    view.viewId = 100 + 10 * path[k];
    view.annotationCount = 1;
    info.annotationViews.push_back({view});
    info.attachedDocuments.emplace_back();
    info.transformations.emplace_back();
    partmd.append(QVariantMap{{"metadata", QVariantMap{{"Material", QString("M%1").arg(k)}}}});
  }
  info.metadata["partmd"] = partmd;
  info.instanceId = info.instanceIds.back();
  info.isLeaf = true;
  return info;
}

// One card per level of every branch, named "B<branch>L<level>", the root
// level not cascading its annotations; `index` is the selected branch,
// `shortBranch` loses its last card, `highlight` is a JS expression of k.
QString Script(int index, int shortBranch = -1, const char* highlight = "0") {
  return QString(R"(function version_getVersion() { return 7; }
function idcard_compute(branches) {
  var out = [];
  for (var i = 0; i < branches.length; ++i) {
    var levels = [];
    var n = branches[i].partmd.length - (i == %2 ? 1 : 0);
    for (var k = 0; k < n; ++k)
      levels.push({name: "B" + i + "L" + k, highlightlevel: %3, cascadeannotations: k != 0,
                   metadata: {Material: {valuepath: "partmd." + k + ".metadata.Material"}}});
    out.push(levels);
  }
  return {hierarchicalMetadataBranches: out, selectedBranchIndex: %1};
})")
      .arg(index)
      .arg(shortBranch)
      .arg(highlight);
}

struct InfoRequest {
  tIds ids;
};

// Answers each part-instance info request with `infos`.
class TableInfoImplementation
    : public plugintest::PendingTableImplementation<UseCaseGetPartInstanceInfo, InfoRequest> {
public:
  using PendingTableImplementation::PendingTableImplementation;
  std::vector<PartInstanceInfo> infos;
  std::string getImplementationDebugString() const override { return "TableInfoImplementation"; }

protected:
  InfoRequest read(const UseCaseGetPartInstanceInfo& input) const override {
    return {input.getPiids() ? input.getPiids()->getList(kv::BuildSource) : tIds()};
  }
  void fill(const InfoRequest&, UseCaseGetPartInstanceInfo& answer) const override {
    answer.getPartInstanceInfoResult() = infos;
  }
};

class IdCardManagerTest : public plugintest::ConnectedAdapter {
protected:
  void SetUp() override {
    ConnectedAdapter::SetUp();
    if (HasFatalFailure()) return;
    mSelection.createUseCaseSolver();
    QObject::connect(&mSelection, &Selection::selectionSyncDone, [this](void*) { ++mSyncs; });
    mViews.open();
    mManager = std::make_unique<IdCardManager>(nullptr, nullptr);
    IdCardManager::Neighbours neighbours;
    neighbours.selection = &mSelection;
    neighbours.customizer = &mCustomizer;
    neighbours.annotationViews = &mViews.manager;
    neighbours.dictionary = [this] { return &mDictionary; };
    neighbours.declareGlobals = [this](const QMap<QString, QVariant>& globals) {
      mGlobals = globals;
    };
    neighbours.filtersTarget = [this] { return mFilters; };
    neighbours.toast = [this](const QString& text) { mToasts.push_back(text); };
    neighbours.consultationTaskId = [] { return kv::asset::tContainerId("consultation"); };
    mManager->setNeighbours(neighbours);
    mManager->setClock([this] { return mNow += mClockStep; });
    mManager->setSolverFactory([this] { return plugintest::MakeTableSolver(mTable); });
    mManager->createUseCaseSolver();
    QObject::connect(mManager->getUseCaseSolver(),
                     &kv::client::AsyncDocument::asyncDocumentUpdateDone, [this] { ++mAnswers; });
    ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(Script(0)));
  }
  void TearDown() override {
    mManager.reset();
    mSelection.releaseUseCaseSolver();
    ConnectedAdapter::TearDown();
  }

  /// The user selects `ids` and the selection finishes its synchronisation.
  void select(const tIds& ids, bool singleInstance) {
    const int before = mSyncs;
    mSelection.setSelectionFromPartInstances(Parts(ids), Selection::Replace, &mUser,
                                             singleInstance);
    ASSERT_TRUE(adaptertest::WaitFor([&] { return mSyncs > before; }));
  }
  /// The pending part-instance info request answered with `infos` and
  /// applied by the manager.
  void answer(std::vector<PartInstanceInfo> infos) {
    mTable->infos = std::move(infos);
    const int before = mAnswers;
    ASSERT_TRUE(mTable->answer());
    ASSERT_TRUE(adaptertest::WaitFor([&] { return mAnswers > before; }));
  }
  /// One instance selected and its cards built from `infos`.
  void show(const std::vector<PartInstanceInfo>& infos) {
    select({1}, true);
    answer(infos);
  }
  /// Waits until the manager's own 3D selection is synchronised.
  void settle() {
    ASSERT_TRUE(adaptertest::WaitFor(
        [&] { return mSelection.getUseCaseSolver()->isAsyncDocumentReady(); }));
  }
  std::vector<QString> panelNames() const {
    std::vector<QString> names;
    for (const kv::client::tIdCard& card : mManager->getPanel()->getIdCards())
      names.push_back(card.mName);
    return names;
  }

  int mUser = 0;
  int mSyncs = 0;
  int mAnswers = 0;
  std::int64_t mNow = 0;
  std::int64_t mClockStep = 0;
  Selection mSelection{nullptr};
  kv::client::GuiScriptCustomizer mCustomizer;
  querytest::FakeDictionary mDictionary;
  annotationtest::AnnotationTestHost mViews;
  QMap<QString, QVariant> mGlobals;
  IdCardManager::FiltersTarget mFilters;
  std::vector<QString> mToasts;
  TableInfoImplementation* mTable = nullptr;
  std::unique_ptr<IdCardManager> mManager;
};

TEST_F(IdCardManagerTest, SeveralOrNonSingleInstancesShowACountInsteadOfCards) {
  struct Case {
    tIds ids;
    const char* message;
  };
  for (const Case& c :
       {Case{{1, 2, 3}, "3 instances selected"}, Case{{2}, "1 instance selected"}}) {
    select(c.ids, false);
    EXPECT_EQ(mManager->getPanel()->getMessage(), c.message);
    EXPECT_TRUE(mManager->getPanel()->isMessageFrameShown());
  }
  EXPECT_TRUE(mTable->requests.empty()) << "no identity card is asked for";
}

// The solver reports a cancelled request as done; that is no answer to
// apply: the count of the newer selection stays shown, no cards appear.
TEST_F(IdCardManagerTest, ACancelledRequestIsNotAnAnswer) {
  select({1}, true);
  ASSERT_TRUE(mTable->pending());
  const int before = mAnswers;
  select({1, 2, 3}, false);
  EXPECT_EQ(mTable->cancelled, 1);
  ASSERT_TRUE(adaptertest::WaitFor([&] { return mAnswers > before; }));
  EXPECT_EQ(mManager->getPanel()->getMessage(), "3 instances selected");
  EXPECT_TRUE(mManager->getPanel()->isMessageFrameShown());
  EXPECT_TRUE(mManager->getBranchInfos().empty());
  EXPECT_TRUE(mManager->getBranches().empty());
}

TEST_F(IdCardManagerTest, OneInstanceGivesTheCardsOfEveryBranchAtItsOwnLevel) {
  ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(Script(1, -1, "k == 0 ? 9 : -3")));
  qztest::LogCapture log;
  select({1}, true);
  ASSERT_EQ(mTable->requests.size(), 1u);
  EXPECT_EQ(mTable->requests[0].ids, (tIds{1}));
  EXPECT_TRUE(mManager->getPanel()->isWaiting());
  // Given out of branch order: the manager sorts them by path.
  answer({Branch({2, 7}), Branch({2, 5, 1})});

  ASSERT_EQ(mManager->getBranches().size(), 2u);
  EXPECT_EQ(mManager->getBranchInfos()[0].instanceIds[1], Instance(5));
  EXPECT_EQ(mManager->getBranches()[0].size(), 3u);
  EXPECT_EQ(mManager->getBranches()[1].size(), 2u);
  EXPECT_EQ(mManager->getSelectedBranchIndex(), 1u);
  EXPECT_EQ(mManager->getSelectedLevel(), 1) << "the selected instance's own level";
  EXPECT_EQ(mManager->getMaxLevel(), 1);
  EXPECT_EQ(panelNames(), (std::vector<QString>{"B1L0", "B1L1"}));
  EXPECT_EQ(mManager->getPanel()->getShownLevel(), 1);
  EXPECT_EQ(mManager->getPanel()->getBranchCount(), 2u);
  EXPECT_EQ(mManager->getBranches()[1][0].mHighlightLevel, 5) << "9 is clamped";
  EXPECT_EQ(mManager->getBranches()[1][1].mHighlightLevel, 0) << "-3 is clamped";
  EXPECT_FALSE(mManager->getPanel()->isWaiting());
  // Two branches: the viewer has both, following the selection.
  EXPECT_EQ(mManager->getHierarchyViewer()->getBranches().size(), 2u);
  EXPECT_EQ(mManager->getHierarchyViewer()->getShownBranch(), 1u);
  // The script input is declared for the meta-annotation script.
  EXPECT_EQ(mGlobals.value("sCompleteIdCard").toList().size(), 2);
  // The script moved the branch: the answer's second showing of it selects
  // the new branch's instance in 3D (the first one only skipped it).
  EXPECT_EQ(mSelection.getPartInstanceIds().getList(kv::BuildSource), (tIds{7}));
  settle();
  EXPECT_FALSE(log.has(qz::WARNING, "", "Inconsistent")) << "index 1 of 2 is valid";
  EXPECT_FALSE(log.has(qz::DEBUG, "perf", "script getIdCard took too long"));

  // One branch: the viewer is hidden.
  mManager->getHierarchyViewer()->show();
  ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(Script(0)));
  show({Branch({3})});
  EXPECT_TRUE(mManager->getHierarchyViewer()->isHidden());
  EXPECT_EQ(mManager->getSelectedBranchIndex(), 0u);
  EXPECT_EQ(mManager->getSelectedLevel(), 0);
}

// Out of range, negative, beyond the int range (2^32 + 1 must not wrap
// round to 1).
TEST_F(IdCardManagerTest, ABranchIndexOutOfRangeSelectsTheFirstBranch) {
  for (const char* index : {"5", "-1", "4294967297"}) {
    SCOPED_TRACE(index);
    ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(Script(1)));
    show({Branch({1, 2}), Branch({1, 3})});
    ASSERT_EQ(mManager->getSelectedBranchIndex(), 1u);
    ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(
        Script(1).replace("selectedBranchIndex: 1", QString("selectedBranchIndex: ") + index)));
    qztest::LogCapture log;
    show({Branch({1, 2}), Branch({1, 3})});
    EXPECT_TRUE(log.has(
        qz::WARNING, "",
        "Inconsistent returned script values. Selected branch index must be between 0 and 2"));
    EXPECT_EQ(mManager->getSelectedBranchIndex(), 0u);
    EXPECT_EQ(panelNames(), (std::vector<QString>{"B0L0", "B0L1"}));
  }
}

TEST_F(IdCardManagerTest, AShortBranchKeepsThePreviousCards) {
  show({Branch({1, 2}), Branch({1, 3})});
  ASSERT_EQ(mManager->getBranches().size(), 2u);
  ASSERT_TRUE(mCustomizer.initializeScriptCustomizer(Script(0, 1)));
  qztest::LogCapture log;
  show({Branch({1, 4}), Branch({1, 5})});
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Idcard, script return inconsistant customized idcard"));
  EXPECT_TRUE(log.has(qz::DEBUG, "idcard",
                      "Idcard raw data {\"partmd\":[{\"metadata\":{\"Material\":\"M0\"}}"));
  ASSERT_EQ(mManager->getBranches().size(), 2u);
  EXPECT_EQ(mManager->getBranches()[1][1].mPartInstanceId, Instance(3))
      << "the cards of the first answer";
}

TEST_F(IdCardManagerTest, ASolverErrorWithoutInfosIsToastedAndKeepsTheCards) {
  show({Branch({1, 2})});
  qztest::LogCapture log;
  select({2}, true);
  mTable->error = "no build";
  answer({});
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to retrieve idcard no build"));
  EXPECT_TRUE(log.has(qz::WARNING, "", "no build"));
  EXPECT_EQ(mToasts, (std::vector<QString>{"no build"}));
  EXPECT_FALSE(mManager->getPanel()->isMessageFrameShown());
  EXPECT_EQ(mManager->getBranches().size(), 1u);
}

TEST_F(IdCardManagerTest, ThePanelKnowsWhenAnotherTaskThanTheConsultationIsActive) {
  for (const char* task : {"task-2", "consultation", "consultatio"}) {
    mManager->onActiveTaskChanged(task);
    EXPECT_EQ(mManager->getPanel()->isOtherTaskActive(), QByteArray(task) != "consultation") << task;
  }
}

TEST_F(IdCardManagerTest, ASlowScriptIsLoggedFrom250Ms) {
  struct Case {
    std::int64_t elapsed;
    bool logged;
  };
  for (const Case& c : {Case{249, false}, Case{250, true}, Case{300, true}}) {
    SCOPED_TRACE(c.elapsed);
    mClockStep = c.elapsed;
    qztest::LogCapture log;
    show({Branch({1})});
    EXPECT_EQ(log.has(qz::DEBUG, "perf", "script getIdCard took too long "), c.logged);
  }
}

TEST_F(IdCardManagerTest, LevelAndBranchChangesSelectInThreeDAndKeepTheLevelInTheBranch) {
  show({Branch({1, 2, 3}), Branch({1, 4})});
  ASSERT_EQ(mManager->getSelectedLevel(), 2);
  EXPECT_EQ(mSelection.getPartInstanceIds().getList(kv::BuildSource), (tIds{1}))
      << "an answer selects nothing";
  QSignalSpy levels(mManager.get(), &IdCardManager::selectedLevelChanged);

  mManager->setSelectedLevel(1, false, false);
  EXPECT_EQ(mSelection.getPartInstanceIds().getList(kv::BuildSource), (tIds{2}))
      << "level 1's instance";
  EXPECT_EQ(mManager->getPanel()->getShownLevel(), 1);
  ASSERT_EQ(levels.count(), 1);
  EXPECT_EQ(levels.takeFirst().at(0).toInt(), 1);
  settle();

  // Back to the deepest level, then a branch one level shorter.
  mManager->setSelectedLevel(2, false, false);
  settle();
  mManager->setSelectedBranch(1);
  EXPECT_EQ(mManager->getSelectedBranchIndex(), 1u);
  EXPECT_EQ(mManager->getSelectedLevel(), 1) << "that branch's deepest level";
  EXPECT_EQ(panelNames(), (std::vector<QString>{"B1L0", "B1L1"}));
  EXPECT_EQ(mSelection.getPartInstanceIds().getList(kv::BuildSource), (tIds{4}));
  EXPECT_EQ(mManager->getHierarchyViewer()->getShownLevel(), 1);
  settle();
  // Unknown or unchanged branches change nothing.
  levels.clear();
  mManager->setSelectedBranch(1);
  mManager->setSelectedBranch(7);
  EXPECT_EQ(levels.count(), 0);
}

TEST_F(IdCardManagerTest, AConfigurationChangeRecomputesTheLastInstanceAndKeepsTheLevel) {
  show({Branch({1, 2, 3})});
  mManager->setSelectedLevel(0, false, false);
  settle();
  emit mSelection.selectionSyncDone(kReplayedSelection);
  ASSERT_EQ(mTable->requests.size(), 2u);
  EXPECT_EQ(mTable->requests[1].ids, (tIds{3})) << "the last branch info's instance";
  answer({Branch({1, 2, 3})});
  EXPECT_EQ(mManager->getSelectedLevel(), 0);
  // A selection of the user's own resets it to the instance's level.
  show({Branch({1, 2, 3})});
  EXPECT_EQ(mManager->getSelectedLevel(), 2);
  // The manager's own selections are not its requests.
  emit mSelection.selectionSyncDone(mManager.get());
  EXPECT_EQ(mTable->requests.size(), 3u);
}

// A configuration change while the user's instance is still being asked
// for: no infos to take the instance from yet, so the user's request is
// asked again in the new configuration, and its answer is the user's.
TEST_F(IdCardManagerTest, AConfigurationChangeWhileWaitingAsksForTheSameInstanceAgain) {
  select({4}, true);
  ASSERT_TRUE(mTable->pending());
  emit mSelection.selectionSyncDone(kReplayedSelection);
  ASSERT_EQ(mTable->requests.size(), 2u);
  EXPECT_EQ(mTable->requests[1].ids, (tIds{4}));
  EXPECT_TRUE(mTable->pending());
  EXPECT_TRUE(mManager->getPanel()->isWaiting());
  answer({Branch({1, 2, 4})});
  EXPECT_EQ(mManager->getBranches().size(), 1u);
  EXPECT_EQ(mManager->getSelectedLevel(), 2) << "the selected instance's own level";
}

TEST_F(IdCardManagerTest, AnnotationViewsCascadeUpToTheRootAndAnEmptySelectionReleasesThem) {
  show({Branch({1, 2, 3})});
  // Level 2 and level 1 (which cascades); the root does not cascade.
  std::vector<kv::client::tInstanceAnnotationViews> collected;
  mManager->collectAnnotationViews(2, collected);
  ASSERT_EQ(collected.size(), 2u);
  EXPECT_EQ(collected[0].mPartInstanceId, Instance(3));
  EXPECT_EQ(collected[0].mViewIds, (tIds{130}));
  EXPECT_EQ(collected[1].mViewIds, (tIds{120}));
  collected.clear();
  mManager->collectAnnotationViews(0, collected);
  ASSERT_EQ(collected.size(), 1u) << "a level's own views count whatever its flag";

  EXPECT_FALSE(mManager->hasAnnotationViews(2));
  mManager->showAnnotationViews(2, true, true);
  EXPECT_TRUE(mManager->hasAnnotationViews(2));
  EXPECT_TRUE(mViews.manager.hasAnnotationsOnInstances(Instance(2), {120}));
  EXPECT_FALSE(mViews.manager.hasAnnotationsOnInstances(Instance(1), {110}));
  EXPECT_EQ(mManager->getShownAnnotationViews().size(), 2u);
  // Hiding without remembering withdraws them and keeps the record.
  mManager->showAnnotationViews(1, false, false);
  EXPECT_FALSE(mViews.manager.hasAnnotationsOnInstances(Instance(2), {120}));
  EXPECT_TRUE(mViews.manager.hasAnnotationsOnInstances(Instance(3), {130}));
  EXPECT_EQ(mManager->getShownAnnotationViews().size(), 2u);

  mSelection.clearSelection(&mUser);
  EXPECT_FALSE(mViews.manager.hasAnnotationsOnInstances(Instance(3), {130}));
  EXPECT_TRUE(mManager->getShownAnnotationViews().empty());
  EXPECT_TRUE(mManager->getPanel()->getIdCards().empty());
  EXPECT_EQ(mManager->getPanel()->getBranchCount(), 0u);
  EXPECT_FALSE(mManager->getPanel()->isMessageFrameShown());
  EXPECT_EQ(mTable->requests.size(), 1u);
}

TEST_F(IdCardManagerTest, TheFiltersMenuFollowsTheSelectedCardOnlyWithAGroupAndACard) {
  kal::kalActionManager actions(nullptr);
  kv::client::CreateLiteralFilterAction material(&actions, "Material");
  material.setEnabled(true);
  material.setProperty("3DValue", "before");
  kv::asset::Container container;
  kv::client::ObjectGroupModel group;
  mFilters.actions = {&material};
  mFilters.container = &container;
  mFilters.groupId = "group";

  // A card but no object group.
  show({Branch({1, 2})});
  EXPECT_TRUE(material.isEnabled());
  EXPECT_EQ(material.property("3DValue"), QVariant("before"));
  // An object group but no card: the selection is being solved.
  mFilters.group = &group;
  select({1}, true);
  mManager->updateFiltersMenu();
  EXPECT_TRUE(material.isEnabled());
  EXPECT_EQ(material.property("3DValue"), QVariant("before"));
  // Both: the deeper level's value.
  answer({Branch({1, 2})});
  EXPECT_TRUE(material.isEnabled());
  EXPECT_EQ(material.property("3DValue"), QVariant(QString(":Material=M1")));
  EXPECT_EQ(material.property("has3DValue"), QVariant(true));
}

TEST_F(IdCardManagerTest, CopiesPutTheShownCardsAndTheWholeHierarchyOnTheClipboard) {
  show({Branch({1, 2}), Branch({1, 3})});
  mManager->copyIdCardToClipboard();
  EXPECT_EQ(QApplication::clipboard()->text(),
            kv::client::idcardcopies::cardsJson(mManager->getPanel()->getIdCards()));
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("[{\"name\" : \"B0L1\""));
  mManager->copyHierarchyJsonToClipboard();
  QVariantList hierarchy;
  const QByteArray text = QApplication::clipboard()->text().toUtf8();
  ASSERT_TRUE(qz::json::Json2Qt::Convert(text.constData(), text.size(), hierarchy));
  EXPECT_EQ(hierarchy.size(), 2);
}

// The panel steps the manager's level by the wheel over its strip, never
// past either end, and its level buttons select their level.
TEST_F(IdCardManagerTest, ThePanelsStripStepsTheSelectedLevelWithinTheBranch) {
  IdCardManager* manager = mManager.get();
  IdCardRowNeighbours::SetSource([manager](kal::qzDMIApplication*) {
    IdCardRowNeighbours neighbours;
    neighbours.manager = manager;
    return neighbours;
  });
  show({Branch({1, 2, 3})});
  settle();
  kv::client::FullIdCardWidget* panel = mManager->getPanel();
  ASSERT_EQ(mManager->getSelectedLevel(), 2);
  auto* strip = panel->findChild<QScrollArea*>("hierarchyScrollArea");
  ASSERT_NE(strip, nullptr);
  auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    EXPECT_TRUE(QApplication::sendEvent(strip->viewport(), &event)) << "consumed";
  };
  struct Step {
    int delta;
    int level;
  };
  for (const Step& step : {Step{-120, 2}, Step{120, 1}, Step{120, 0}, Step{120, 0}, Step{-120, 1}}) {
    wheel(step.delta);
    EXPECT_EQ(mManager->getSelectedLevel(), step.level) << step.delta;
    EXPECT_EQ(panel->getShownLevel(), step.level);
    ASSERT_EQ(panel->getHierarchyButtons().size(), 3u);
    EXPECT_TRUE(panel->getHierarchyButtons()[static_cast<std::size_t>(step.level)]->isChecked());
    settle();
  }
  const auto& buttons = panel->getHierarchyButtons();
  EXPECT_EQ(buttons[0]->getShape(), IdCardHierarchyButton::FirstShape);
  EXPECT_EQ(buttons[1]->getShape(), IdCardHierarchyButton::MiddleShape);
  EXPECT_EQ(buttons[2]->getShape(), IdCardHierarchyButton::LastLeafShape);
  buttons[2]->click();
  EXPECT_EQ(mManager->getSelectedLevel(), 2);
  EXPECT_TRUE(buttons[2]->isChecked());
  EXPECT_FALSE(buttons[1]->isChecked());
  settle();
  IdCardRowNeighbours::SetSource({});
}

// Branch 0 runs through A (2) and X (6), branch 1 through B (4) and Y
// (5), branch 2 through B and X. A click on a node of the selected branch
// selects its level there; off the branch, the lowest branch through the
// node and the selected node, else the node's own lowest branch; only the
// left button counts.
TEST_F(IdCardManagerTest, ClicksOnTheHierarchyViewersItemsSelectABranchAndALevel) {
  kv::client::IdCardHierarchyViewer* viewer = mManager->getHierarchyViewer();
  viewer->resize(400, 600);
  viewer->show();
  show({Branch({1, 2, 6, 3}), Branch({1, 4, 5, 3}), Branch({1, 4, 6, 3})});
  settle();
  ASSERT_EQ(mManager->getSelectedBranchIndex(), 0u);
  ASSERT_EQ(mManager->getSelectedLevel(), 3);
  const std::size_t requests = mTable->requests.size();
  auto click = [&](std::uint32_t id, Qt::MouseButton button) {
    const kv::client::tIdCardHierarchyNode* node =
        viewer->getGraph().findNode(kv::tPartInstanceClassId(500 + id, kv::BuildSource));
    ASSERT_TRUE(node && node->mItem) << id;
    QGraphicsView* view = viewer->getView();
    QTest::mouseClick(view->viewport(), button, Qt::NoModifier,
                      view->mapFromScene(node->mItem->sceneBoundingRect().center()));
    settle();
  };
  struct Case {
    std::uint32_t id;
    Qt::MouseButton button;
    unsigned branch;
    int level;
  };
  const Case cases[] = {
      {6, Qt::LeftButton, 0, 2},  // X, on the branch
      {4, Qt::LeftButton, 2, 1},  // B: branch 2 is through X too, branch 1 is not
      {2, Qt::LeftButton, 0, 1},  // A: nothing in common with B, its own branch
      {5, Qt::RightButton, 0, 1}, // Y
      {5, Qt::MiddleButton, 0, 1},
      {5, Qt::LeftButton, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.button);
    click(c.id, c.button);
    EXPECT_EQ(mManager->getSelectedBranchIndex(), c.branch);
    EXPECT_EQ(mManager->getSelectedLevel(), c.level);
    EXPECT_EQ(viewer->getShownBranch(), c.branch);
    EXPECT_EQ(viewer->getShownLevel(), c.level);
    EXPECT_EQ(mManager->getPanel()->getShownLevel(), c.level);
    ASSERT_NE(viewer->getGraph().getSelectedNode(), nullptr);
    EXPECT_EQ(viewer->getGraph().getSelectedNode()->mItem->getState(), 4);
  }

  // No node selected (the graph's level lies on none): B, off branch 0,
  // takes its own lowest branch, not one through the node X selected
  // before.
  click(6, Qt::LeftButton);
  ASSERT_EQ(mManager->getSelectedBranchIndex(), 0u);
  ASSERT_TRUE(viewer->editGraph().select(0, 7));
  ASSERT_EQ(viewer->getGraph().getSelectedNode(), nullptr);
  click(4, Qt::LeftButton);
  EXPECT_EQ(mManager->getSelectedBranchIndex(), 1u);
  EXPECT_EQ(mManager->getSelectedLevel(), 1);
  ASSERT_NE(viewer->getGraph().getSelectedNode(), nullptr);
  EXPECT_EQ(viewer->getGraph().getSelectedNode()->mClassId.value(), 504u);
  EXPECT_EQ(mTable->requests.size(), requests) << "the viewer's selections ask for no cards";
}

// 60 levels, the selected instance at the bottom of a 600 pixels high
// window: the view scrolls down to it.
TEST_F(IdCardManagerTest, TheHierarchyViewerShowsTheSelectedNode) {
  kv::client::IdCardHierarchyViewer* viewer = mManager->getHierarchyViewer();
  viewer->resize(400, 600);
  viewer->show();
  tIds deep{1};
  for (std::uint32_t id = 10; id < 68; ++id) deep.push_back(id);
  deep.push_back(3);
  show({Branch(deep), Branch({1, 4, 3})});
  const kv::client::tIdCardHierarchyNode* selected = viewer->getGraph().getSelectedNode();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->mClassId.value(), 503u);
  QGraphicsView* view = viewer->getView();
  const QRect shown = view->mapFromScene(selected->mItem->getShapes().front()->sceneBoundingRect()).boundingRect();
  EXPECT_TRUE(view->viewport()->rect().contains(shown))
      << shown.y() << " in " << view->viewport()->height();
  settle();
}

} // namespace
