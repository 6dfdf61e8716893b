// Task activation over a container's asynchronous documents, a task that
// outlives its container, and the registration of the content models.

#include <TaskCore/ConfContext.h>
#include <TaskCore/TaskInterface.h>
#include <TaskCore/TaskLibraryInterface.h>
#include <TaskCore/TasksAPI.h>

#include "ContentModelsTestSupport.h"
#include "TestContents.h"

#include <memory>
#include <string>

namespace {

using kv::asset::Container;
using kv::asset::TaskInterface;

// Records each change of activity the base class reports, so a test can compare the calls made
// with the changes the task was told of.
class TestTask : public TaskInterface {
public:
  using TaskInterface::TaskInterface;
  void getExportProfilBuilders(tExportProfilBuilders&) const override {}
  std::vector<bool> mChanges;

protected:
  void onTaskActiveChanged(bool active) override { mChanges.push_back(active); }
};

/// A content that is a configuration context as well (found by a cross
/// cast). Each switch is logged with the object group solver's state at
/// that moment, so the log shows which was switched first.
class ConfContent : public tasktest::LeafContent, public kv::client::ConfContext {
public:
  ConfContent(std::string& log, const kv::client::FilterSolver& solver)
      : mLog(log), mSolver(solver) {}
  void setAsyncDocumentAcceptUpdate(bool accept) override {
    // The sign is the switch asked for and the bracket is the solver's state at that moment:
    // "+(off) " means the context is switched on while the solver is still off.
    mLog += accept ? "+" : "-";
    mLog += mSolver.isAsyncDocumentAcceptUpdate() ? "(on) " : "(off) ";
    // Passed on to the base class, as this override would otherwise log the switch without
    // carrying it out.
    ConfContext::setAsyncDocumentAcceptUpdate(accept);
  }

private:
  std::string& mLog;
  const kv::client::FilterSolver& mSolver;
};

// Members are initialised in the order they are declared, so the container and the log exist
// before the constructor body uses them. mSolver belongs to mGroup, which has been added to the
// container; a test that resets the container should leave both pointers alone afterwards.
struct TaskFixture {
  TaskFixture() {
    mGroup = contenttest::Add(*mContainer, static_cast<kv::client::ObjectGroupModel*>(
                                               kv::client::ObjectGroupModel::CreateInstance()));
    mGroup->initializeWithServices(&mServices.mBundle);
    mSolver = mGroup->editFilterSolver();
    contenttest::Add(*mContainer, new ConfContent(mLog, *mSolver));
  }
  contenttest::Services mServices;
  std::unique_ptr<Container> mContainer = std::make_unique<Container>();
  kv::client::ObjectGroupModel* mGroup = nullptr;
  kv::client::FilterSolver* mSolver = nullptr;
  std::string mLog;
};

TEST(TaskActivation, SwitchesContextsThenSolversAndTellsTheTaskOfChanges) {
  struct Case {
    const char* mName;
    std::vector<bool> mCalls;
    std::vector<bool> mChanges;
    std::string mLog;
    bool mAccepting;
  };
  // The solver starts out accepting. Activation switches off and then on again, contexts before
  // solvers each time: "-(on) " while the solver still accepts, then "+(off) " before it is
  // switched back on. A second activation logs nothing. Switching off an inactive task still
  // reaches the contexts, but the task is told of no change; in the last row the solver is
  // therefore already off when activation begins, giving "-(off) +(off) ".
  const Case cases[] = {
      {"never activated, switched off", {false}, {}, "-(on) ", false},
      {"activated", {true}, {true}, "-(on) +(off) ", true},
      {"activated twice", {true, true}, {true}, "-(on) +(off) ", true},
      {"activated, then off", {true, false}, {true, false}, "-(on) +(off) -(on) ", false},
      {"off, then on", {false, true}, {true}, "-(on) -(off) +(off) ", true},
  };
  for (const Case& c : cases) {
    TaskFixture fixture;
    TestTask task(fixture.mContainer.get());
    EXPECT_EQ(task.getContainerId(), fixture.mContainer->getContainerId()) << c.mName;
    for (bool active : c.mCalls) task.setTaskActive(active);
    EXPECT_EQ(task.mChanges, c.mChanges) << c.mName;
    EXPECT_EQ(task.isTaskActive(), c.mCalls.back()) << c.mName;
    EXPECT_EQ(fixture.mLog, c.mLog) << c.mName;
    EXPECT_EQ(fixture.mSolver->isAsyncDocumentAcceptUpdate(), c.mAccepting) << c.mName;
    if (!c.mAccepting) {
      // Once switched off, the solver must not be left in the middle of an update either.
      EXPECT_FALSE(fixture.mSolver->isAsyncDocumentUpdating()) << c.mName;
    }
  }
}

TEST(TaskActivation, ATaskOutlivesItsContainer) {
  TaskFixture fixture;
  TestTask task(fixture.mContainer.get());
  // Taken before the reset, since the container can't be asked afterwards; the task has to answer
  // the id from a copy of its own.
  const QByteArray id = fixture.mContainer->getContainerId();
  fixture.mContainer.reset();
  EXPECT_EQ(task.editContainer(), nullptr);
  EXPECT_EQ(task.getContainerId(), id);
  task.setTaskActive(true);
  EXPECT_TRUE(task.isTaskActive());
  // The task still changes state and is told so, while the empty log shows that no context was
  // switched.
  EXPECT_EQ(task.mChanges, std::vector<bool>{true});
  EXPECT_TRUE(fixture.mLog.empty());

  // A task may also start without a container: its id is empty and activation works the same way.
  TestTask orphan(nullptr);
  EXPECT_TRUE(orphan.getContainerId().isEmpty());
  orphan.setTaskActive(true);
  EXPECT_EQ(orphan.mChanges, std::vector<bool>{true});
}

// Gives empty answers to the functions a library has to provide, so that the base class can be
// built and its handling of the services checked.
class TestLibrary : public kv::asset::TaskLibraryInterface {
public:
  using TaskLibraryInterface::TaskLibraryInterface;
  std::vector<kv::asset::TaskDescriptor> getTaskDescriptors() override { return {}; }
  bool clearTasks() override { return true; }
  bool instantiateTask(Container*) override { return false; }
  bool migrateContainer(Container*) override { return false; }
  bool removeTask(const QByteArray&) override { return false; }
  void onDMULoaded() override {}
  void getExportProfilBuilders(TaskInterface::tExportProfilBuilders&) const override {}
  TaskInterface* getTaskInterface(const QByteArray&) const override { return nullptr; }
};

TEST(TaskLibrary, KeepsItsServices) {
  contenttest::Services services;
  const TestLibrary library(&services.mBundle);
  EXPECT_EQ(library.getServices(), &services.mBundle);
}

TEST(TasksApi, RegistersTheContentModelsUntilTheLastTermination) {
  std::vector<QByteArray> types;
  for (auto creator : contenttest::ContentModelCreators()) {
    // Built just to learn the type name, then freed at the end of the pass.
    const std::unique_ptr<kv::asset::Content> sample(creator());
    types.push_back(sample->getTypeName());
  }
  ASSERT_EQ(types.size(), 14u);
  // Counts the types the factory can build by name. An unregistered type gives null and adds 0.
  const auto registered = [&] {
    int count = 0;
    for (const QByteArray& type : types) {
      const std::unique_ptr<kv::asset::Content> made(kv::asset::factory::CreateContent(type, {}));
      count += made != nullptr;
    }
    return count;
  };
  // Has to be 0 beforehand, or the later counts would say nothing about the initialisation.
  ASSERT_EQ(registered(), 0);
  kv::asset::initializeTasksAPI();
  kv::asset::initializeTasksAPI();
  // Initialisations are counted: two of them less one termination leave one standing, so all 14
  // types stay registered until the second termination.
  kv::asset::terminateTasksAPI();
  EXPECT_EQ(registered(), 14);
  // The content types that may be ignored come and go with the same count.
  EXPECT_TRUE(kv::asset::factory::CouldIgnoreContent("configuration"));
  kv::asset::terminateTasksAPI();
  EXPECT_EQ(registered(), 0);
  EXPECT_FALSE(kv::asset::factory::CouldIgnoreContent("configuration"));
}

} // namespace
