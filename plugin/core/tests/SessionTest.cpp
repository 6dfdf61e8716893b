/*
 * Runs the plug-in's session and consultation task inside a started viewer that has a build open.
 * The tests follow the session file and the recent list, the folders derived from it, the order of
 * events in a new session, the removal of containers and the life of the consultation layer.
 * Starting the viewer already runs a first new session, so what happens on the first one is tested
 * on a second session object over the same application. The switch to the active task is queued,
 * so a test pumps the event loop before it looks at the result. The consultation layer is built
 * once per process, and the tests that need to see it built skip themselves when it is too late.
 */
#include "AdapterDatabase.h"
#include "ViewerWithBuild.h"

#include <LumerisPlugin/KevraneDisplay.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>
#include <LumerisPlugin/AggregationAction.h>

#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/GuiScriptCustomizer.h>
#include <KevraneDBAdapter/MetadataEngine.h>

#include <KalKernel/kalActionManager.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/Container.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/Session.h>
#include <TaskCore/VisibilityModel.h>

#include <qzSystem/qzDirUtils.h>

#include <QzLogCapture.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <QVector4D>

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::client::ConsultationTask;
using kv::client::SessionSettingsModel;
using lumerisplugintest::StartedViewer;
using lumerisplugintest::ViewerWithBuild;

// `stored` and `expected` are the recent list as one string with '|' between the paths, before and
// after `file` becomes the session file.
struct RecentCase {
  const char* name;
  QString stored;
  QString file;
  QString expected;
};

TEST(LumerisPluginSession, TheSessionFileGoesToTheFrontOfTheProjectsRecentList) {
  ViewerWithBuild viewer;
  ASSERT_TRUE(viewer.ok);
  const RecentCase cases[] = {
      {"every copy moves to the front", "/s/B.oo|/s/A.oo|/s/A.oo", "/s/A.oo", "/s/A.oo|/s/B.oo"},
      {"an empty list", "", "/s/A.oo", "/s/A.oo"},
      {"empty parts dropped as read", "/s/a.oo||/s/b.oo|", "/s/c.oo", "/s/c.oo|/s/a.oo|/s/b.oo"},
      {"made absolute", "", "rel/x.oo", QDir::current().absoluteFilePath("rel/x.oo")},
      // The separator is legal in a Linux name, but the list could not read
      // such a path back: it stays out, and its older copies go.
      {"a path holding the separator stays out", "/s/B.oo", "/s/a|b.oo", "/s/B.oo"},
  };
  for (const RecentCase& c : cases) {
    // Forgets the file of the previous case. The first two cases both use "/s/A.oo", and setting
    // an unchanged path does nothing, so without this step the second case would neither signal
    // nor touch its list.
    viewer.session->setSessionFile(QString());
    viewer.storeRecent(c.stored);
    // Created after the reset above, whose own signal would otherwise be counted.
    QSignalSpy named(viewer.session, &kv::client::Session::sessionNameChanged);
    viewer.session->setSessionFile(c.file);
    viewer.session->setSessionFile(c.file);
    EXPECT_EQ(named.count(), 1) << c.name << ": the same file again signals nothing";
    // The session keeps the path as it was given, while the list gets the absolute one: "rel/x.oo"
    // is still relative here.
    EXPECT_EQ(viewer.session->getSessionFile(), c.file) << c.name;
    EXPECT_EQ(viewer.storedRecent(), c.expected) << c.name;
  }
  viewer.storeRecent(QStringLiteral("a||b"));
  EXPECT_EQ(kv::client::Session::getLastOpenedSessions(viewer.application()), (QStringList{"a", "b"}));

  // An empty path is stored and signalled and leaves the list alone.
  QSignalSpy named(viewer.session, &kv::client::Session::sessionNameChanged);
  // The last case left a path set, so going back to an empty one is a change and signals once.
  viewer.session->setSessionFile(QString());
  EXPECT_EQ(named.count(), 1);
  EXPECT_TRUE(viewer.session->getSessionFile().isEmpty());
  EXPECT_EQ(viewer.storedRecent(), QStringLiteral("a|b"));
}

TEST(LumerisPluginSession, FoldersComeFromTheRecentListAndTheStoredFolderWhileTheyExist) {
  ViewerWithBuild viewer;
  ASSERT_TRUE(viewer.ok);
  kal::qzDMIApplication* application = viewer.application();
  const QString documents = QString::fromStdString(qz::qzDirUtils::GetDocumentsFolderUtf8());
  QTemporaryDir sessions;
  QTemporaryDir tasks;
  // Starts from an empty list, so that whatever the application had stored before does not decide
  // the folder.
  viewer.storeRecent(QString());
  EXPECT_EQ(kv::client::Session::getSessionFolder(application), documents) << "no recent file";
  viewer.storeRecent(QStringLiteral("/no/such/folder/s.oo"));
  EXPECT_EQ(kv::client::Session::getSessionFolder(application), documents) << "a gone folder";
  // The file s.oo is not created: its folder has to exist, not the file. The first entry of the
  // list decides, and the gone folder of the second one does not matter.
  viewer.storeRecent(sessions.filePath("s.oo") + QStringLiteral("|/no/such/t.oo"));
  EXPECT_EQ(kv::client::Session::getSessionFolder(application), sessions.path());

  // The task folder falls back on the session folder, which still comes from the recent list set
  // above.
  EXPECT_EQ(kv::client::Session::getLastTaskImportExportFolder(application), sessions.path()) << "none stored";
  kv::client::Session::setLastTaskImportExportFolder(application, tasks.path());
  EXPECT_EQ(kv::client::Session::getLastTaskImportExportFolder(application), tasks.path());
  // A folder is accepted when stored and checked when read: the missing one is not returned, and
  // the session folder takes its place again.
  kv::client::Session::setLastTaskImportExportFolder(application, QStringLiteral("/no/such/folder"));
  EXPECT_EQ(kv::client::Session::getLastTaskImportExportFolder(application), sessions.path()) << "a gone folder";
}

// Follows one new session through its signals. The context first clears the active task, then the
// loading listeners run while no task is active, and the stored task is activated later from the
// event loop. Listeners of loadingComplete can therefore finish before a task becomes active.
TEST(LumerisPluginSession, NewSessionActivatesTheStoredTaskAfterTheLoadingListeners) {
  ViewerWithBuild viewer;
  ASSERT_TRUE(viewer.ok);
  kv::client::Session* session = viewer.session;
  kv::client::Context* context = viewer.context;
  ConsultationTask* consultation = session->getConsultationTask();
  ASSERT_NE(consultation, nullptr);
  const QByteArray consultationId = consultation->getContainerId();
  // The consultation container is found through the plug-in's session but not through the asset
  // session it wraps, so it does not show up among the user's own tasks.
  EXPECT_EQ(session->getContainer(consultationId), consultation->editContainer());
  EXPECT_EQ(session->editAssetSession()->getContainer(consultationId), nullptr) << "not in the user's session";
  EXPECT_EQ(session->getContainer(QByteArray()), nullptr);
  EXPECT_FALSE(consultation->editContainer()->hasUnsavedModifications());
  EXPECT_EQ(consultation->editContainer()->getName(), QStringLiteral("Consultation"));
  EXPECT_EQ(consultation->editContainer()->getApplicationType(), QStringLiteral("ConsultationTask"));

  std::vector<std::string> events;
  // Gone before `events`: the plug-in's shut-down still clears the context.
  QObject listener;
  // Records the active id at the moment of the signal, which shows whether the switch had already
  // happened by then.
  QObject::connect(session, &kv::client::Session::loadingComplete, &listener, [&] {
    events.push_back("loaded, active " + context->getActiveTaskId().toStdString());
  });
  QObject::connect(context, &kv::client::ContextInterface::activeTaskChanged, &listener,
                   [&](const QByteArray& id) { events.push_back("active " + id.toStdString()); });
  // `stored` counts only when `storeKnownTask` is false; otherwise the id of the added task is
  // stored instead.
  struct Step {
    const char* name;
    QByteArray stored;
    bool storeKnownTask;
  };
  kv::asset::Container* task = viewer.addTask();
  ASSERT_NE(task, nullptr);
  const QByteArray taskId = task->getContainerId();
  QCoreApplication::processEvents(); // the plug-in activates an added task
  const Step steps[] = {
      {"a new session opens on the consultation", QByteArray(), false},
      {"the stored task", QByteArray(), true},
      {"an unknown stored id gives the consultation", "unknown", false},
      {"an empty stored id gives the consultation", QByteArray(), false},
  };
  for (const Step& step : steps) {
    // An id that none of the steps expects, so that both the clearing and the later switch are
    // real changes and signal.
    context->setActiveTask("before");
    // The settings model follows the context: stored after the switch.
    if (SessionSettingsModel* settings = session->getSessionSettingsModel())
      settings->setActiveTaskId(step.storeKnownTask ? taskId : step.stored);
    const QByteArray expected = step.storeKnownTask ? taskId : consultationId;
    // Drops what the preparation above recorded, so the list begins with newSession.
    events.clear();
    session->newSession();
    // The context clears itself first when the session has loaded.
    const std::vector<std::string> loaded{"active ", "loaded, active "};
    EXPECT_EQ(events, loaded) << step.name << ": the switch is queued";
    // Runs the queued switch, which adds the third and last event.
    QCoreApplication::processEvents();
    EXPECT_EQ(events, (std::vector<std::string>{loaded[0], loaded[1], "active " + expected.toStdString()}))
        << step.name;
    EXPECT_EQ(context->getActiveTaskId(), expected) << step.name;
    EXPECT_EQ(consultation->isTaskActive(), expected == consultationId) << step.name;
    ASSERT_EQ(viewer.settingsModels().size(), 1u) << step.name << ": exactly one settings model";
    // The consultation is stored as an empty id and not under its own, so the unknown id of the
    // third step does not survive in the settings either.
    EXPECT_EQ(session->getSessionSettingsModel()->getActiveTaskId(), expected == consultationId ? QByteArray() : taskId)
        << step.name;
  }
  const SessionSettingsModel* settings = session->getSessionSettingsModel();
  // value(0) gives an empty string for an empty list, where at(0) would assert, so a missing key
  // shows up as a failed comparison.
  EXPECT_EQ(settings->getFilteredIdCardKeys().value(0), QStringLiteral("..Geometric Information"));
  EXPECT_FALSE(settings->getDisplayAutomaticAnnotation());
  EXPECT_TRUE(settings->getAnnotationTypeBlackList().isEmpty());
}

// The start's opening of the build ran the plug-in's own session's first
// new session: a session object of the test's own, on the same application,
// shows what a first new session does.
TEST(LumerisPluginSession, TheFirstNewSessionDeclaresTheStaticConfigurationsAndTheTasksTags) {
  ViewerWithBuild viewer;
  ASSERT_TRUE(viewer.ok);
  kv::client::GuiScriptCustomizer* customizer = viewer.plugin->editScriptCustomizer();
  ASSERT_NE(customizer, nullptr);
  // A small script with a version and an identity card function; the customizer has to accept it
  // before global variables can be expected to reach the scripts.
  ASSERT_TRUE(customizer->initializeScriptCustomizer(
      "function version_getVersion() { return 7; }\nfunction idcard_compute(branches) { return 0; }\n"));
  kv::client::Session session;
  session.initialize(viewer.application());
  // Builds the container completely before adding it, so its tags are in place when the first new
  // session collects them.
  const auto addTask = [&session](const QStringList& tags) {
    auto* container = new kv::asset::Container();
    container->setApplicationType(QStringLiteral("AnnotationTask"));
    container->setTags(tags);
    return session.editAssetSession()->addContainer(container, -1);
  };
  ASSERT_TRUE(addTask({"wing", "draft"}));
  // Shares "draft" with the first task. A tag is registered once, in the order it is first met,
  // which gives "wing", "draft", "body".
  ASSERT_TRUE(addTask({"draft", "body"}));
  auto* aggregation = qobject_cast<kv::client::AggregationAction*>(
      viewer.application()->getActionManager()->getActionByName(QStringLiteral("AggregationAction")));
  ASSERT_NE(aggregation, nullptr);
  // The action belongs to the application, not to this session, so it may already know tags. The
  // checks below measure what is added to them.
  const QStringList knownBefore = aggregation->getTagCompleterList();

  // The build's engine is there but holds no configuration without a
  // database: the list is declared empty.
  qztest::LogCapture log;
  session.newSession();
  EXPECT_EQ(log.count(R"(Declare global variables {"sConfDict":[]})"), 1);
  EXPECT_TRUE(customizer->getGlobalVariables().contains(QStringLiteral("sConfDict")));
  EXPECT_TRUE(session.getStaticConfigurations().empty());
  EXPECT_EQ(aggregation->getTagCompleterList(), (knownBefore + QStringList{"wing", "draft", "body"}));

  log.clear();
  // The "late" tag would make four if the second new session collected tags again; the expected
  // count stays at three.
  ASSERT_TRUE(addTask({"late"}));
  session.newSession();
  EXPECT_EQ(log.count(R"(Declare global variables {"sConfDict":[]})"), 0) << "once per session object";
  EXPECT_EQ(aggregation->getTagCompleterList().size(), knownBefore.size() + 3)
      << "tags are registered by the first new session only";
}

// Removal and deletion are two steps: the container leaves the session at once, but the object
// lives on until the event loop deletes it, so listeners of taskRemoved can still use it.
TEST(LumerisPluginSession, ARemovedContainerGoesAfterTheRemovalListeners) {
  ViewerWithBuild viewer;
  ASSERT_TRUE(viewer.ok);
  // A QPointer turns null when its object is destroyed, which lets the test see the moment of
  // deletion without touching freed memory.
  QPointer<kv::asset::Container> task = viewer.addTask();
  ASSERT_FALSE(task.isNull());
  const QByteArray id = task->getContainerId();
  bool aliveInListener = false;
  QObject::connect(viewer.session, &kv::client::Session::taskRemoved,
                   [&](const QByteArray&, int) { aliveInListener = !task.isNull(); });
  EXPECT_TRUE(viewer.session->removeContainer(id));
  EXPECT_TRUE(aliveInListener);
  EXPECT_EQ(viewer.session->getContainer(id), nullptr);
  // The object still exists at this point, yet its id is already unknown to the session, so a
  // second removal reports failure.
  EXPECT_FALSE(viewer.session->removeContainer(id));
  // Deferred deletions are delivered explicitly: outside a running event loop a plain
  // processEvents leaves them pending.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(task.isNull()) << "deleted, not leaked";
}

// A consultation task that outlives the plug-in's context (a session kept
// past the GUI's shut-down) finds no context and touches nothing.
TEST(LumerisPluginSession, AConsultationTaskOutlivingTheContextSkipsIt) {
  ViewerWithBuild viewer;
  ASSERT_TRUE(viewer.ok);
  // While the context lives, the task takes its visual context out of it.
  auto first = std::make_unique<kv::client::Session>();
  first->initialize(viewer.application());
  const QByteArray firstId = first->getConsultationTask()->getContainerId();
  ASSERT_TRUE(viewer.context->createVisualContext(firstId));
  // Destroying the session destroys its consultation task, which removes the visual context made
  // for it.
  first.reset();
  EXPECT_EQ(viewer.context->getVisualContext(firstId), nullptr);

  // Held by pointer so the test can choose the moment of destruction, which has to come after the
  // plug-in's shut-down.
  auto session = std::make_unique<kv::client::Session>();
  session->initialize(viewer.application());
  ASSERT_TRUE(viewer.context->createVisualContext(session->getConsultationTask()->getContainerId()));
  session->newSession();
  // Runs the queued switch while the context still exists, so that no activation is left waiting
  // when the context goes.
  QCoreApplication::processEvents();
  viewer.plugin->finalizeGuiPlugin();
  ASSERT_EQ(viewer.plugin->getContext(), nullptr);
  // The session now has no context behind it. Both the switch and the destruction that follows
  // have to cope with a null one; reaching the end of the test without a crash is the check.
  session->setActiveTask("t");
  session.reset();
}

// The consultation cut plane starts at the centre of what the opened build
// shows, in the orientation it had; once per run, as the layer.
TEST(LumerisPluginConsultationTask, ItsCutPlaneStartsAtTheCentreOfTheVisibleGeometry) {
  // The flag is static and lasts as long as the process. If another test has already built the
  // layer, this viewer would not build it and the cut plane would not be placed from its box.
  if (ConsultationTask::IsInitialized()) GTEST_SKIP() << "the consultation layer was built earlier in this run";
  std::string properties = lumerisplugintest::InstalledBuild::properties();
  // Position 1 lies just behind the opening brace, so the box becomes the first member of the JSON
  // object; the comma at its end joins it to the members that follow.
  properties.insert(1, R"("fullaabb":[10,20,-4,4,100,110],)");
  lumerisplugintest::StartedViewer viewer(false, {{"engine", "software"}},
                                          {{"buildinfo", QString::fromStdString(properties)}});
  ASSERT_TRUE(viewer.ok);
  ASSERT_TRUE(ConsultationTask::IsInitialized());
  const kv::client::CutPlaneModel* cutPlane = viewer.plugin->getSession()->getConsultationTask()->getCutPlane();
  ASSERT_NE(cutPlane, nullptr);
  // The box lists minimum and maximum for each axis, so the centre is ((10 + 20) / 2, (-4 + 4) /
  // 2, (100 + 110) / 2) = (15, 0, 105). The last column of the matrix is its translation.
  EXPECT_EQ(cutPlane->getTransformation().column(3), QVector4D(15, 0, 105, 1));
  EXPECT_EQ(cutPlane->getTransformation().column(2), QVector4D(0, 0, 1, 0)) << "its orientation stays";
}

// Counts the direct children of the root filter; filters nested deeper are not included.
std::size_t rootFilterCount(const kv::client::LayerModel* layer) {
  return layer->getFilterSolver()->getRootFilter()->getFilters().size();
}

// The consultation layer is built once per run of the program: this test
// needs a process of its own, as ctest gives it.
TEST(LumerisPluginConsultationTask, IsBuiltOnceAndResetKeepsTheFirstFilterAsOneUndoStep) {
  if (ConsultationTask::IsInitialized()) GTEST_SKIP() << "the consultation layer was built earlier in this run";
  ViewerWithBuild viewer;
  ASSERT_TRUE(viewer.ok);
  ConsultationTask* consultation = viewer.session->getConsultationTask();
  kv::asset::Container* container = consultation->editContainer();
  const kv::client::CutPlaneModel* cutPlane = consultation->getCutPlane();
  ASSERT_NE(cutPlane, nullptr);
  EXPECT_EQ(cutPlane->getContainer(), container);
  EXPECT_TRUE(cutPlane->property("consultationCutPlane").toBool());
  EXPECT_FALSE(cutPlane->property("keepActive").toBool());
  // The start's opening of the build ran the first new session, which
  // built the consultation layer; another new session builds nothing more.
  ASSERT_TRUE(ConsultationTask::IsInitialized());
  // Remembered so that the new session below can be seen to leave the same layer in place and not
  // to build a replacement.
  const QByteArray builtLayer = consultation->getLayerId();
  EXPECT_FALSE(builtLayer.isEmpty());
  viewer.session->newSession();
  QCoreApplication::processEvents();
  EXPECT_EQ(consultation->getLayerId(), builtLayer);
  auto* layer = container->getContent<kv::client::LayerModel>(consultation->getLayerId());
  ASSERT_NE(layer, nullptr);
  const std::vector<kv::client::VisibilityModel*> visibilities =
      container->getContentsOfType<kv::client::VisibilityModel>();
  ASSERT_EQ(visibilities.size(), 1u);
  // One visibility that lists one content, the layer: nothing else of the container is shown
  // through it.
  EXPECT_EQ(visibilities.front()->getContentList(), (std::list<QByteArray>{layer->getContentId()}));
  EXPECT_NE(viewer.context->getVisualContext(container->getContainerId()), nullptr);
  // Activated: the context points at the consultation's contents.
  EXPECT_EQ(viewer.context->getActiveVisualContextId(), container->getContainerId());
  EXPECT_EQ(viewer.context->getActiveObjectGroupId(), layer->getContentId());
  EXPECT_EQ(viewer.context->getActiveVisibilityId(), visibilities.front()->getContentId());
  // Building and activating the layer must not mark the container, as none of it is the user's
  // work.
  EXPECT_FALSE(container->hasUnsavedModifications());

  // Three user filters, then the reset.
  kal::kalActionManager* manager = viewer.application()->getActionManager();
  // The layer starts with one filter of its own; the three user filters bring the root to 1 + 3 =
  // 4.
  const std::size_t first = rootFilterCount(layer);
  ASSERT_EQ(first, 1u) << "no dictionary, no default filter";
  for (const char* value : {"a", "b", "c"}) {
    // The action lives for one pass of the loop. What it did stays on the undo stack, so the later
    // undo does not depend on this object.
    kv::client::CreateLiteralFilterAction create(manager, QStringLiteral("name"));
    create.setData(container, layer->getContentId(), kv::client::Filter::Union, QString::fromLatin1(value), "b1",
                   false);
    create.trigger();
  }
  ASSERT_EQ(rootFilterCount(layer), 4u);
  // A count of one after the reset would also fit a newly made filter. The id shows that the
  // original one was kept.
  const kv::client::Filter::FilterId firstId = layer->getFilterSolver()->getRootFilter()->getFilters().front()->getFilterId();
  // Taken after the three creations, so the difference measured below is the reset's alone.
  const int undoSteps = manager->getUndoStack().count();
  viewer.session->resetConsultationTask();
  EXPECT_EQ(rootFilterCount(layer), 1u);
  EXPECT_EQ(layer->getFilterSolver()->getRootFilter()->getFilters().front()->getFilterId(), firstId);
  EXPECT_EQ(manager->getUndoStack().count(), undoSteps + 1) << "one step";
  manager->editUndoStack().undo();
  EXPECT_EQ(rootFilterCount(layer), 4u) << "one undo restores the user filters";
  // The first reset removes the restored user filters, the second finds the first filter alone and
  // has to leave it.
  viewer.session->resetConsultationTask();
  viewer.session->resetConsultationTask();
  EXPECT_EQ(rootFilterCount(layer), 1u) << "a reset of the first filter alone removes nothing";

  // Once per run: another consultation task builds nothing.
  auto* other = new kv::asset::Container();
  // The container goes into the internal session, where the plug-in keeps its own containers apart
  // from the user's tasks.
  ASSERT_TRUE(viewer.session->editInternalSession()->addContainer(other, -1));
  {
    // Made directly and not by a session, with a scope of its own so that it is gone before the
    // viewer is. As the layer exists already in this run, initialize gives this task neither a
    // layer id nor a visual context.
    ConsultationTask second(other, viewer.application());
    second.initialize();
    EXPECT_TRUE(second.getLayerId().isEmpty());
    EXPECT_EQ(viewer.context->getVisualContext(other->getContainerId()), nullptr);
  }
}

} // namespace

namespace {

using SessionConfigurations = lumerisplugintest::BuildWithConfigurations;

TEST_F(SessionConfigurations, AreSortedNaturallyAndDeclaredToTheScripts) {
  kv::client::GuiScriptCustomizer* customizer = mViewer->plugin->editScriptCustomizer();
  ASSERT_TRUE(customizer->initializeScriptCustomizer(
      "function version_getVersion() { return 7; }\nfunction idcard_compute(branches) { return 0; }\n"));
  // The start's opening ran the plug-in's session's first new session
  // before this database was connected: a session of the test's own reads
  // the configurations.
  kv::client::Session session;
  session.initialize(mViewer->application());
  qztest::LogCapture log;
  session.newSession();

  std::vector<std::string> ids;
  for (const kv::client::ConfigurationList::Entry& entry : session.getStaticConfigurations())
    ids.push_back(entry.id + "=" + entry.name.toStdString() + "/" + entry.description.toStdString());
  // Plain text order would put "Option 10" before "Option 2" and the lower-case "option 1" last;
  // the natural order reads 1 < 2 < 10 and ignores case.
  EXPECT_EQ(ids, (std::vector<std::string>{"c1=option 1/", "c2=Option 2/two", "c10=Option 10/ten"}))
      << "digit runs by value, case ignored";
  const QVariantList declared = customizer->getGlobalVariables().value(QStringLiteral("sConfDict")).toList();
  ASSERT_EQ(declared.size(), 3);
  QStringList declaredIds;
  // Stays empty when no declared configuration has the id "c10", and the check of its effectivity
  // then fails.
  QVariantMap ten;
  for (const QVariant& configuration : declared) {
    declaredIds << configuration.toMap().value("id").toString();
    if (declaredIds.back() == "c10") ten = configuration.toMap();
  }
  // Sorted as text, so the check does not depend on the order of declaration; "c10" then comes
  // before "c2".
  declaredIds.sort();
  EXPECT_EQ(declaredIds, (QStringList{"c1", "c10", "c2"}));
  EXPECT_EQ(ten.value("effectivity").toMap().value("k").toList(), QVariantList{"10"})
      << "each configuration's whole definition";
  // The opening brace behind the bracket shows a filled list, where a build without configurations
  // logs an empty one.
  EXPECT_TRUE(log.has(qz::DEBUG, "script", R"(Declare global variables {"sConfDict":[{)"));
}

// The build's dictionary, labelled by the project script, gives the quick
// identity card's keys and the consultation's default filters. Like the
// consultation test above, it needs a process of its own.
TEST_F(SessionConfigurations, TheDictionaryGivesTheIdCardKeysAndTheDefaultFiltersThatResetKeeps) {
  // Asks for this viewer's own layer and not for the static flag. The fixture has already started
  // the viewer, so the flag would be set whether this start or an earlier one built the layer.
  if (mViewer->session->getConsultationTask()->getLayerId().isEmpty())
    GTEST_SKIP() << "the consultation layer was built earlier in this run";
  kv::client::GuiScriptCustomizer* customizer = mViewer->plugin->editScriptCustomizer();
  // "zone" and "empty" are both marked as split helpers, so that the filter made for just one of
  // them shows what having values changes. "len" is marked for the quick identity card alone and
  // should get no default filter.
  ASSERT_TRUE(customizer->initializeScriptCustomizer(R"(
      function version_getVersion() { return 7; }
      function idcard_compute(branches) { return 0; }
      function attribute_getInfo() {
        return { zone: { isquicksplithelper: true }, empty: { isquicksplithelper: true },
                 len: { isinquickidcard: true } };
      })"));
  auto* engine =
      dynamic_cast<kv::client::MetadataEngine*>(mViewer->application()->getMetadataEngine(QStringLiteral("kevrane")));
  kv::client::AttributesDictionnary* dictionary = mViewer->plugin->editCommonServices()->editAttributesDictionnary();
  int announced = 0;
  QObject listener;
  // Connected before the request, so the signal cannot be missed. The listener is the connection's
  // context: when it is destroyed the connection ends, while the counter it writes to, declared
  // earlier, still exists.
  QObject::connect(dictionary, &kv::client::AttributesDictionnary::dictionnaryInitialized, &listener,
                   [&announced] { ++announced; });
  dictionary->requestInitializeDictionnary(engine->getKvDbAdapter(), customizer);
  // The dictionary is ready some time after the request returns. What follows reads it, so the
  // test waits for the announcement first.
  ASSERT_TRUE(adaptertest::WaitFor([&] { return announced > 0; }));

  // The start's opening made the plug-in's session settings and its
  // consultation layer before this dictionary was there: a session of the
  // test's own makes its settings from it, and a reset makes the
  // consultation's default filters.
  kv::client::Session session;
  session.initialize(mViewer->application());
  session.newSession();
  // Called on the plug-in's session and not on the new one: the layer was built for the former's
  // consultation task, and a second session gets none in the same run.
  mViewer->session->resetConsultationTask();
  QCoreApplication::processEvents();
  ASSERT_NE(session.getSessionSettingsModel(), nullptr);
  // The general key comes first, followed by the attribute that the script marked with
  // isinquickidcard.
  EXPECT_EQ(session.getSessionSettingsModel()->getFilteredIdCardKeys(),
            (QStringList{"..Geometric Information", "len"}));
  ConsultationTask* consultation = mViewer->session->getConsultationTask();
  kv::asset::Container* container = consultation->editContainer();
  auto* layer = container->getContent<kv::client::LayerModel>(consultation->getLayerId());
  ASSERT_NE(layer, nullptr);
  // "zone" is the one helper with values ("empty" has none, "mass" is no
  // helper): one exclusion filter on it, after the layer's first filter.
  const auto filters = [&] {
    // Reads the filters anew at each call. A reset or an undo changes them, so a vector kept from
    // before could hold pointers to filters that are gone.
    const std::list<kv::client::Filter*>& list = layer->getFilterSolver()->getRootFilter()->getFilters();
    return std::vector<const kv::client::Filter*>(list.begin(), list.end());
  };
  ASSERT_EQ(filters().size(), 2u);
  // A reference into the present filter, used up to the reset below and not beyond it.
  const kv::client::Filter::FilterDescriptor& helper = filters()[1]->getFilterDescriptor();
  EXPECT_EQ(helper.mOperator, kv::client::Filter::Exclusion);
  EXPECT_TRUE(helper.mInverted);
  EXPECT_EQ(helper.mDataBuild, "b1");
  // Searches the JSON text, so the check holds wherever in the filter's data the attribute's name
  // is placed; indexOf gives -1 when it is absent.
  EXPECT_NE(QJsonDocument::fromVariant(helper.mData).toJson().indexOf("zone"), -1)
      << QJsonDocument::fromVariant(helper.mData).toJson().toStdString();

  // Three user filters; the reset keeps the first and makes the default
  // filter again; one undo gives the five back.
  kal::kalActionManager* manager = mViewer->application()->getActionManager();
  const kv::client::Filter::FilterId firstId = filters()[0]->getFilterId();
  for (const char* value : {"a", "b", "c"}) {
    kv::client::CreateLiteralFilterAction create(manager, QStringLiteral("len"));
    create.setData(container, layer->getContentId(), kv::client::Filter::Union, QString::fromLatin1(value), "b1",
                   false);
    create.trigger();
  }
  ASSERT_EQ(filters().size(), 5u);
  mViewer->session->resetConsultationTask();
  // One filter kept and one default filter made anew give two, from 2 + 3 = 5 before the reset.
  ASSERT_EQ(filters().size(), 2u);
  EXPECT_EQ(filters()[0]->getFilterId(), firstId);
  EXPECT_EQ(filters()[1]->getFilterDescriptor().mOperator, kv::client::Filter::Exclusion);
  // A single undo has to take back both the removal and the new default filter; undoing just one
  // of them would not give five.
  manager->editUndoStack().undo();
  EXPECT_EQ(filters().size(), 5u);
}

} // namespace
