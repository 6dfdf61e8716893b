/*
 * Checks the application object's own services: frame updaters, status changes, metadata engines,
 * application ids, event listeners, diagnostic mode and the library's init count, along with
 * plug-in defaults and URL opening. Tests build their own TestApplication where they need one, so
 * settings and registrations don't carry over between them. Results are mostly observed through
 * logs, either the string log shared by scripted updaters or the events and status changes
 * recorded by the GUI plug-in. The updater tests concentrate on lists that change while they are
 * being walked.
 */
#include "TestHost.h"

#include <KalKernel/KalKernelVersion.h>
#include <KalKernel/kalFrameUpdater.h>
#include <KalKernel/kalKernelInit.h>
#include <KalKernel/kalMetadataEngine.h>

#include <QDesktopServices>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using kaltest::TestApplication;
using kaltest::TestGuiPlugin;

namespace {

// An updater that logs its calls and runs an optional action inside them.
class ScriptedUpdater : public kal::kalFrameUpdater {
public:
  // The log is held by reference and shared by several updaters, so its order is the order of the
  // calls. It must outlive them.
  ScriptedUpdater(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(log) {}
  void onFrameUpdate() override {
    // The name is logged before the action runs because the action may delete this updater. No
    // member may be touched after it returns.
    mLog.push_back(mName);
    if (action) action();
  }
  void cancelTreatment() override {
    // The prefix keeps cancellations apart from ticks in the shared log.
    mLog.push_back("cancel " + mName);
    if (action) action();
  }
  std::function<void()> action;

private:
  std::string mName;
  std::vector<std::string>& mLog;
};

using tLog = std::vector<std::string>;

// The refused second install leaves no extra entry behind: one tick logs a single "a", and one
// removal is enough to empty the list.
TEST(KalKernelFrameUpdaters, DuplicateInstallIsRefusedAndCalledOnce) {
  TestApplication app;
  tLog log;
  ScriptedUpdater a("a", log);
  EXPECT_TRUE(app.installFrameUpdater(&a));
  EXPECT_FALSE(app.installFrameUpdater(&a));
  app.onFrameUpdate();
  EXPECT_EQ(log, tLog{"a"});
  EXPECT_TRUE(app.removeFrameUpdater(&a));
  EXPECT_FALSE(app.removeFrameUpdater(&a));
}

// Each case sets up updaters a, b, c (installed in that order) whose
// actions change the list during the first tick, then runs two ticks.
struct TickCase {
  const char* name;
  // The action gets the owning pointers rather than plain ones, so that it can delete an updater
  // during a tick. A slot emptied this way stays in the vector as null.
  std::function<void(TestApplication&, std::vector<std::unique_ptr<ScriptedUpdater>>&)> arrange;
  // The calls of both ticks in one row, without a separator between them.
  tLog expected;
};

TEST(KalKernelFrameUpdaters, ChangesDuringATick) {
  const std::vector<TickCase> cases = {
      {"self-removal stops from the next tick on",
       [](TestApplication& app, auto& u) {
         ScriptedUpdater* a = u[0].get();
         // The first tick still reaches b and c after a has left the list, so removal must not
         // make the walk skip the next entry.
         a->action = [&app, a] { app.removeFrameUpdater(a); };
       },
       {"a", "b", "c", "b", "c"}},
      {"an install during a tick runs from the next tick",
       [](TestApplication& app, auto& u) {
         // c has to leave the list first, or the install in the action would be refused as a
         // duplicate. On the second tick the action installs c again; that is refused, and c is
         // still called once.
         app.removeFrameUpdater(u[2].get());
         ScriptedUpdater* c = u[2].get();
         u[0]->action = [&app, c] { app.installFrameUpdater(c); };
       },
       {"a", "b", "a", "b", "c"}},
      {"an updater removed and deleted by an earlier one is not called",
       [](TestApplication& app, auto& u) {
         ScriptedUpdater* a = u[0].get();
         // This points at the slot in the vector, not at the updater, so the action can empty it.
         // The vector must not grow after this, as that would move the slots.
         auto* victim = &u[1];
         a->action = [&app, victim, a] {
           if (*victim) {
             app.removeFrameUpdater(victim->get());
             victim->reset();
           }
           // Clearing the action makes it run in the first tick only. It comes last because it
           // destroys the closure whose captures the lines above use.
           a->action = nullptr;
         };
       },
       {"a", "c", "a", "c"}},
      {"an updater that deletes itself in its tick",
       [](TestApplication& app, auto& u) {
         auto* self = &u[1];
         (*self)->action = [&app, self] {
           app.removeFrameUpdater(self->get());
           // This destroys the updater together with the closure being run, so nothing captured
           // may be read afterwards. The walk must also go on to c without looking at b again.
           self->reset();
         };
       },
       {"a", "b", "c", "a", "c"}},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestApplication app;
    tLog log;
    std::vector<std::unique_ptr<ScriptedUpdater>> updaters;
    for (const char* name : {"a", "b", "c"}) {
      updaters.push_back(std::make_unique<ScriptedUpdater>(name, log));
      app.installFrameUpdater(updaters.back().get());
    }
    c.arrange(app, updaters);
    app.onFrameUpdate();
    app.onFrameUpdate();
    EXPECT_EQ(log, c.expected);
    // Survivors leave the list before their owners are destroyed. Slots emptied during a tick are
    // null and were already removed.
    for (auto& updater : updaters)
      if (updater) app.removeFrameUpdater(updater.get());
  }
}

// Cancelling follows the same rule as a tick: b is removed by a before its turn, so it is not
// called, and c is still reached. Cancelling doesn't empty the list, so a and c remain installed.
TEST(KalKernelFrameUpdaters, CancelReachesEveryUpdaterAndKeepsThem) {
  TestApplication app;
  tLog log;
  ScriptedUpdater a("a", log);
  auto b = std::make_unique<ScriptedUpdater>("b", log);
  ScriptedUpdater c("c", log);
  app.installFrameUpdater(&a);
  app.installFrameUpdater(b.get());
  app.installFrameUpdater(&c);
  // a drops b while the cancellation walks the list.
  a.action = [&] {
    app.removeFrameUpdater(b.get());
    b.reset();
    a.action = nullptr;
  };
  app.cancelFrameUpdaters();
  EXPECT_EQ(log, (tLog{"cancel a", "cancel c"}));
  EXPECT_EQ(app.getFrameUpdaters().size(), 2u);
}

// The application starts idle, so four calls give two notifications. The first repeats the idle
// status and the third repeats the importing one. Only the status is compared, so a new message
// with the same status is dropped.
TEST(KalKernelApplication, StatusChangeReachesTheGuiPluginOnlyWhenItDiffers) {
  TestGuiPlugin plugin;
  TestApplication app(&plugin);
  app.setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QStringLiteral("ignored"));
  app.setApplicationStatus(kal::qzDMIApplication::AppStatusImporting, QStringLiteral("importing"));
  app.setApplicationStatus(kal::qzDMIApplication::AppStatusImporting, QStringLiteral("other text"));
  app.setApplicationStatus(kal::qzDMIApplication::AppStatusIdle, QString());
  ASSERT_EQ(plugin.statusChanges.size(), 2u);
  EXPECT_EQ(plugin.statusChanges[0].first, 1);
  EXPECT_EQ(plugin.statusChanges[0].second, QStringLiteral("importing"));
  EXPECT_EQ(plugin.statusChanges[1].first, 0);
  // Without a GUI plug-in the status still changes.
  TestApplication bare;
  bare.setApplicationStatus(kal::qzDMIApplication::AppStatusCancelling, QString());
  EXPECT_EQ(bare.getApplicationStatus(), kal::qzDMIApplication::AppStatusCancelling);
}

TEST(KalKernelApplication, MetadataEnginesAreFoundInAnyCaseAndTheFirstStays) {
  TestApplication app;
  kal::kalMetadataEngine first(QStringLiteral("Kevrane"), &app);
  kal::kalMetadataEngine second(QStringLiteral("KEVRANE"), &app);
  EXPECT_TRUE(app.registerMetadataEngine(&first));
  // Registering a second engine under a taken name also returns true, so the result doesn't tell
  // whether the engine was stored. The lookups below still give the first one.
  EXPECT_TRUE(app.registerMetadataEngine(&second));
  EXPECT_EQ(app.getMetadataEngine(QStringLiteral("kevrane")), &first);
  EXPECT_EQ(app.getMetadataEngine(QStringLiteral("KeVrAnE")), &first);
  EXPECT_EQ(app.getMetadataEngine(QStringLiteral("other")), nullptr);
  // Unregistering by name removes whatever engine holds it.
  EXPECT_TRUE(app.unregisterMetadataEngine(&second));
  EXPECT_EQ(app.getMetadataEngine(QStringLiteral("kevrane")), nullptr);
  // The entry was already removed through the other engine of the same name, so nothing is left to
  // unregister.
  EXPECT_FALSE(app.unregisterMetadataEngine(&first));
}

// The id is put in upper case before the duplicate check, so the first two calls leave one entry.
// The order of registration is kept.
TEST(KalKernelApplication, IdsAreStoredOnceInUpperCase) {
  TestApplication app;
  app.registerApplicationId(QStringLiteral("{ab12-cd}"));
  app.registerApplicationId(QStringLiteral("{AB12-CD}"));
  app.registerApplicationId(QStringLiteral("{ef}"));
  ASSERT_EQ(app.getApplicationIds().size(), 2u);
  EXPECT_EQ(app.getApplicationIds()[0], QStringLiteral("{AB12-CD}"));
  EXPECT_EQ(app.getApplicationIds()[1], QStringLiteral("{EF}"));
}

TEST(KalKernelApplication, ListenersAndFlags) {
  TestGuiPlugin plugin;
  TestApplication app(&plugin);
  EXPECT_TRUE(app.registerAppEventListener(&plugin));
  // A second registration is refused. If it were stored, the event below would arrive three times
  // instead of twice.
  EXPECT_FALSE(app.registerAppEventListener(&plugin));
  app.notifyAppEvent(kal::kalAppEventCompleteLoading);
  EXPECT_EQ(plugin.events.size(), 2u); // as plug-in, then as listener
  EXPECT_TRUE(app.unregisterAppEventListener(&plugin));
  EXPECT_FALSE(app.unregisterAppEventListener(&plugin));

  EXPECT_FALSE(app.getNeedRestartApplication());
  app.setNeedRestartApplication(true);
  EXPECT_TRUE(app.getNeedRestartApplication());
  EXPECT_FALSE(app.isXP());
  EXPECT_NE(app.getActionManager(), nullptr);
}

TEST(KalKernelApplication, DiagModeReadsDevModeThenEnableDiag) {
  struct Case {
    const char* devMode;
    const char* enableDiag;
    bool expected;
  };
  // Null leaves the key unset. Either key is enough to turn the mode on, and a false DevMode does
  // not block a true enablediag. The text "0" counts as false.
  const Case cases[] = {
      {nullptr, nullptr, false}, {"true", nullptr, true},   {nullptr, "true", true},
      {"false", "false", false}, {"false", "true", true}, {nullptr, "0", false},
  };
  for (const Case& c : cases) {
    // A new application per case brings an empty settings file, so keys set by one case can't leak
    // into the next.
    TestApplication app;
    if (c.devMode) app.getSettings().setValue(QStringLiteral("DevMode"), c.devMode);
    if (c.enableDiag) app.getSettings().setValue(QStringLiteral("enablediag"), c.enableDiag);
    EXPECT_EQ(app.isDiagModeEnable(), c.expected) << (c.devMode ? c.devMode : "-") << " "
                                                  << (c.enableDiag ? c.enableDiag : "-");
  }
}

TEST(KalKernelApplication, VersionStylesheetAndInitPair) {
  // The short version leaves out the 0 that stands third in the descriptive string. Both literals
  // have to change when the kernel version does.
  EXPECT_EQ(kal::qzDMIApplication::GetKernelVersion(), QStringLiteral("1.1.237"));
  EXPECT_STREQ(KalKernel::Version::GetDescStringMajorMinorReleaseRevisionDate(), "1.1.0.237 2026-6");
  EXPECT_TRUE(kal::qzDMIApplication::GetStylesheet(QStringLiteral("no-such-sheet")).isEmpty());

  const int before = kal::kalGetKernelLibraryInitCount();
  kal::kalInitializeKernelLibrary();
  kal::kalInitializeKernelLibrary();
  EXPECT_EQ(kal::kalGetKernelLibraryInitCount(), before + 2);
  kal::kalTerminateKernelLibrary();
  kal::kalTerminateKernelLibrary();
  // One call more than the two initialisations above. Starting from 0 the count goes 2, 1, 0 and
  // stays 0, so it never turns negative. The final check needs a starting count of 0 or 1.
  kal::kalTerminateKernelLibrary();
  EXPECT_EQ(kal::kalGetKernelLibraryInitCount(), 0);
}

// The two names come from the constructor, while version, path and splash screen are empty at
// first. setApplication must run before getApplication, which gives a reference and so has no way
// to report that none was set.
TEST(KalKernelPlugin, NamesAndDefaults) {
  TestGuiPlugin plugin;
  EXPECT_EQ(plugin.getPluginStdName(), QStringLiteral("TestPlugin"));
  EXPECT_EQ(plugin.getPluginGuiName(), QStringLiteral("Test plug-in"));
  EXPECT_TRUE(plugin.getPluginVersion().isEmpty());
  EXPECT_TRUE(plugin.getPath().isEmpty());
  EXPECT_TRUE(plugin.getSplashcreen().isEmpty());
  plugin.setPluginVersion(QStringLiteral("2.0"));
  plugin.setPath(QStringLiteral("/opt/plugins/test.gui"));
  EXPECT_EQ(plugin.getPluginVersion(), QStringLiteral("2.0"));
  EXPECT_EQ(plugin.getPath(), QStringLiteral("/opt/plugins/test.gui"));
  TestApplication app(&plugin);
  plugin.setApplication(&app);
  EXPECT_EQ(&plugin.getApplication(), &app);
}

TEST(KalKernelApplication, OpenUrlGoesToTheDesktopHandler) {
  kaltest::UrlRecorder recorder;
  // Qt calls the named slot for URLs of this scheme instead of passing them to the desktop, so
  // nothing is opened. The slot is found by its name at run time.
  QDesktopServices::setUrlHandler(QStringLiteral("kaltest"), &recorder, "open");
  kal::qzDMIApplication::OpenUrl(QUrl(QStringLiteral("kaltest://host/page")));
  // The handler is removed before the assertion, which leaves the function on failure, and before
  // the recorder goes out of scope.
  QDesktopServices::unsetUrlHandler(QStringLiteral("kaltest"));
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(recorder.urls[0].toString(), QStringLiteral("kaltest://host/page"));
}

} // namespace
