/*
 * Exercises pass pipelines from compilation to destruction. Passes are pushed into a named
 * configuration, the configuration is added to a pipeline, activation compiles it by binding
 * variables by name and type, and draw() then runs the enabled passes. Recording passes append
 * their names to a shared log vector, which is how the tests see what ran and in which order.
 * Diagnostics are captured from stderr and mostly compared word for word, so rewording a message
 * in the library breaks these tests. The last test uses a visible set producer on its own, without
 * a pipeline.
 */
#include "EngineTestSupport.h"

#include <qzSceneGraph/qzStatisticsCollector.h>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

using qz::qzGenericPassPipeline;
using qz::qzGenericPassPipelineCompileContext;
using Configuration = qz::qzGenericPassPipeline::Configuration;

namespace {

/// A pass that declares or asks for one variable in its constructor.
RecordingPass* pass(const std::string& name, std::vector<std::string>* log) { return new RecordingPass(name, log); }

// Runs the action with stderr redirected and returns what it wrote. GoogleTest allows one stderr
// capture at a time, so an action must not call stderrOf itself.
std::string stderrOf(const std::function<void()>& action) {
  testing::internal::CaptureStderr();
  action();
  return testing::internal::GetCapturedStderr();
}

// Binds one variable along both routes: b lists its input in advance, while c calls
// ResolveInputVariable from its own hook during compilation. Both must end up with the address
// that a declared.
TEST(PassPipeline, VariablesBindOneAddressForEveryConsumer) {
  std::vector<std::string> log;
  float depth = 0.5f;
  void* seenByB = nullptr;
  void* seenByC = nullptr;
  qzGenericPassPipeline pipeline;
  RecordingPass* a = pass("a", &log);
  a->addOutputPipelineObject({"Depth", "float*", &depth, false});
  RecordingPass* b = pass("b", &log);
  // An input passes the address of a pointer for compilation to fill in, whereas an output passes
  // the address of the variable itself. Hence seenByB becomes &depth.
  b->addInputPipelineObject({"Depth", "float*", &seenByB, false});
  RecordingPass* c = pass("c", &log);
  c->mResolve = [&](qzGenericPassPipelineCompileContext* context) {
    qzGenericPassPipeline::ResolveInputVariable("Depth", "float*", &seenByC, context, false);
  };
  Configuration configuration("C", "");
  // The producer goes in ahead of its consumers, because a name has to be registered before it can
  // be resolved. The log checked below shows that passes also run in this order.
  for (RecordingPass* p : {a, b, c}) configuration.pushPass(p);
  ASSERT_TRUE(pipeline.addConfiguration(configuration));
  ASSERT_TRUE(pipeline.activateConfiguration("C", true));
  EXPECT_TRUE(pipeline.getConfiguration("C")->isValid());
  EXPECT_EQ(seenByB, &depth);
  EXPECT_EQ(seenByC, &depth);

  qz::qzGenericRenderingContext context;
  // The second argument reaches the passes as mLastFlag. The detailed flag stays false here
  // because the pipeline has no statistics collector.
  pipeline.draw(&context, true);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(context.mConfigurationName, "C");
  EXPECT_EQ(b->mContext, &context);
  EXPECT_TRUE(b->mLastFlag);
  EXPECT_FALSE(b->mLastDetailed);

  // Compiled again: the variables resolve anew, the passes initialise once.
  ASSERT_TRUE(pipeline.activateConfiguration("C", true));
  EXPECT_EQ(a->mInitialized, 1);
}

// A failed compilation does not make activation fail: the configuration becomes active and counts
// as compiled, but it is not valid. Drawing it still writes its name into the context, yet runs no
// pass.
TEST(PassPipeline, ATypeMismatchLeavesTheConfigurationUndrawn) {
  std::vector<std::string> log;
  float depth = 0.0f;
  void* target = nullptr;
  qzGenericPassPipeline pipeline;
  RecordingPass* producer = pass("producer", &log);
  producer->addOutputPipelineObject({"Depth", "float*", &depth, false});
  RecordingPass* consumer = pass("consumer", &log);
  consumer->addInputPipelineObject({"Depth", "int*", &target, false});
  Configuration configuration("Broken", "");
  configuration.pushPass(producer);
  configuration.pushPass(consumer);
  ASSERT_TRUE(pipeline.addConfiguration(configuration));
  const std::string err = stderrOf([&] { EXPECT_TRUE(pipeline.activateConfiguration("Broken", true)); });
  // The log identifies a pass by its address, which changes from run to run, so the expected text
  // is built with the same pointer formatting. The cast to void* makes the stream print an
  // address.
  std::ostringstream address;
  address << static_cast<const void*>(consumer);
  EXPECT_EQ(err, "Fail to compile the configuration Broken\nError on pass class RecordingPass(" + address.str() +
                     "), compilation log :\nType inconsistency, request int* and got float*\n");
  EXPECT_EQ(target, nullptr);
  EXPECT_TRUE(pipeline.getConfiguration("Broken")->isCompiled());
  EXPECT_FALSE(pipeline.getConfiguration("Broken")->isValid());
  qz::qzGenericRenderingContext context;
  pipeline.draw(&context, false);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(context.mConfigurationName, "Broken");
  EXPECT_TRUE(pipeline.getPassEnabledFlags().empty());
}

// Runs each static variable operation against a small context and checks three results: the return
// value, the log text and the success flag. A false return alone does not mean that compilation
// failed, as the unknown optional input shows.
TEST(PassPipeline, VariableOperationsReportEachProblem) {
  int value = 0, other = 0;
  void* target = nullptr;
  struct Case {
    const char* name;
    std::function<bool(qzGenericPassPipelineCompileContext*)> operation;
    bool result;
    // An empty text also means that mSuccess must stay true. Any other text means that the
    // operation must have cleared it.
    const char* log;
  };
  const Case cases[] = {
      {"unknown input",
       [&](auto* c) { return qzGenericPassPipeline::ResolveInputVariable("Missing", "int*", &target, c, false); },
       false, "The variable : Missing with type : int* is not registered\n"},
      {"unknown optional input",
       [&](auto* c) { return qzGenericPassPipeline::ResolveInputVariable("Missing", "int*", &target, c, true); },
       false, ""},
      {"optional input of another type",
       [&](auto* c) { return qzGenericPassPipeline::ResolveInputVariable("Out", "bool", &target, c, true); }, false,
       "Type inconsistency, request bool and got int*\n"},
      {"global input", [&](auto* c) { return qzGenericPassPipeline::ResolveInputVariable("G", "int*", &target, c, false); },
       true, ""},
      {"output declared twice",
       [&](auto* c) { return qzGenericPassPipeline::DeclareOutputVariable("Out", "float", &other, c); }, false,
       "The variable : Out is already register with type : int*\n"},
      {"output named as a global",
       [&](auto* c) { return qzGenericPassPipeline::DeclareOutputVariable("G", "int*", &other, c); }, false,
       "The variable : G is already register with type : int*\n"},
      {"null output", [&](auto* c) { return qzGenericPassPipeline::DeclareOutputVariable("New", "int*", nullptr, c); },
       false, "Variable :New, the input ptr is invalid\n"},
      {"overwrite of an output", [&](auto* c) {
         // Overwriting replaces the address but keeps the registered type: "other" is passed in,
         // and the entry still says int*.
         return qzGenericPassPipeline::OverWriteOutputVariable("Out", "other", &other, c) &&
                c->mOutputVariables["Out"].mAddress == &other && c->mOutputVariables["Out"].mType == "int*";
       },
       true, ""},
      {"overwrite of a global",
       [&](auto* c) { return qzGenericPassPipeline::OverWriteOutputVariable("G", "int*", &other, c); }, false,
       "The variable : G is already registered as a global variable with type : int*\n"},
      {"null overwrite",
       [&](auto* c) { return qzGenericPassPipeline::OverWriteOutputVariable("Out", "int*", nullptr, c); }, false,
       "Variable :Out, the input ptr is invalid\n"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh context, since operations append to mLog and change mSuccess or the
    // stored variables. G and Out start with the same type and address and differ only in being a
    // global and an output.
    qzGenericPassPipelineCompileContext context;
    context.mGlobalVariables["G"] = {"int*", &value};
    context.mOutputVariables["Out"] = {"int*", &value};
    EXPECT_EQ(c.operation(&context), c.result) << c.name;
    EXPECT_EQ(context.mLog, c.log) << c.name;
    EXPECT_EQ(context.mSuccess, *c.log == '\0') << c.name;
  }
  // Only the global input case resolves successfully, so it is the one that stored this address.
  EXPECT_EQ(target, &value);

  qzGenericPassPipeline pipeline;
  // Global variables are declared on the pipeline itself. With a null last argument the errors go
  // to stderr, and the final check confirms that none of them reached the log of the pipeline's
  // global context.
  EXPECT_TRUE(pipeline.declareGlobalVariable("G", "int*", &value, nullptr));
  std::ostringstream address;
  address << static_cast<void*>(&value);
  // The message quotes the type and address of the first declaration, int* and &value, not those
  // of the rejected one.
  EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(pipeline.declareGlobalVariable("G", "bool", &other, nullptr)); }),
            "The variable : G is already register with type : int* and  address : " + address.str() + "\n");
  EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(pipeline.declareGlobalVariable("H", "int*", nullptr, nullptr)); }),
            "The input ptr is invalid\n");
  EXPECT_TRUE(pipeline.editGlobalCompileContext().mLog.empty());
}

// Names need not be unique, but they must not be empty. Two configurations called "First" are both
// accepted, and a lookup by name returns the one added earlier, which is also active before any
// activation call.
TEST(PassPipeline, ConfigurationsAreFoundByNameAndTheFirstIsTheDefault) {
  std::vector<std::string> log;
  qzGenericPassPipeline pipeline;
  EXPECT_EQ(stderrOf([&] { EXPECT_FALSE(pipeline.addConfiguration({"", ""})); }),
            "Your configuration has an invalid name\n");
  EXPECT_TRUE(pipeline.getConfigurations().empty());

  auto* producer = new ProducerPass();
  Configuration first("First", "");
  first.pushPass(pass("one", &log));
  first.pushPass(producer);
  // The description is what tells the two apart: a lookup that returned this one would yield
  // "twin" instead of an empty text.
  Configuration twin("First", "twin");
  twin.pushPass(pass("twin", &log));
  ASSERT_TRUE(pipeline.addConfiguration(first));
  ASSERT_TRUE(pipeline.addConfiguration(twin));
  EXPECT_EQ(pipeline.getConfiguration("First")->getDescription(), "");
  EXPECT_EQ(pipeline.getActiveConfiguration(), "First");
  EXPECT_EQ(pipeline.getConfiguration("First")->getPassByTypeName("class ProducerPass").size(), 1u);

  // Without an activation by name the producers are not listed.
  std::vector<qz::qzVisibleSetProducer*> producers{nullptr};
  // The vector starts with one null entry, so finding it empty afterwards shows that the call
  // discards old contents even when it has nothing to add.
  pipeline.getAllVisibleSetProducers(producers);
  EXPECT_TRUE(producers.empty());
  ASSERT_TRUE(pipeline.activateConfiguration("First", true));
  pipeline.getAllVisibleSetProducers(producers);
  ASSERT_EQ(producers.size(), 1u);
  // The cast gives the address of the producer base inside the pass object, which need not equal
  // the address of the pass itself.
  EXPECT_EQ(producers[0], static_cast<qz::qzVisibleSetProducer*>(producer));

  // An unknown name is refused and leaves the active configuration alone, so the draw below still
  // runs "one". It does not run "twin", which belongs to the other configuration.
  EXPECT_FALSE(pipeline.activateConfiguration("Unknown", true));
  EXPECT_EQ(pipeline.getActiveConfiguration(), "First");
  pipeline.draw(nullptr, false);
  EXPECT_EQ(log, std::vector<std::string>{"one"});
  // This search is not limited to the active configuration: the pass lives in the second "First",
  // which a lookup by configuration name does not return.
  EXPECT_EQ(pipeline.getPassByApplicationName("class RecordingPass", "twin")->getApplicationName(), "twin");
  EXPECT_EQ(pipeline.getPassByApplicationName("class RecordingPass", "none"), nullptr);

  producer->mVisible.assign(3, nullptr);
  // With true the storage is released too, which is why the capacity is checked as well as the
  // size. Clearing a vector alone would leave room for the three entries.
  pipeline.clearAllVisibleSetProducers(true);
  EXPECT_TRUE(producer->mVisible.empty());
  EXPECT_EQ(producer->mVisible.capacity(), 0u);
}

// A disabled pass is not run but still gets a line in the statistics. The test repeats the frame
// at both levels, because only LEVEL_DETAILS sets the detailed flag that a pass receives.
TEST(PassPipeline, StatisticsTimeEveryPassAndReportDisabledOnes) {
  std::vector<std::string> log;
  qz::qzStatisticsCollector collector;
  qzGenericPassPipeline pipeline;
  pipeline.setStatisticsCollector(&collector);
  RecordingPass* on = pass("on", &log);
  RecordingPass* off = pass("off", &log);
  off->setEnabled(false);
  Configuration configuration("C", "");
  configuration.pushPass(on);
  configuration.pushPass(off);
  ASSERT_TRUE(pipeline.addConfiguration(configuration));
  ASSERT_TRUE(pipeline.activateConfiguration("C", true));

  for (auto level : {qz::qzStatisticsCollector::LEVEL_PASSES, qz::qzStatisticsCollector::LEVEL_DETAILS}) {
    log.clear();
    collector.setInfoLevel(level);
    // The collector's frame is opened before the draw and closed after it, and the result lines
    // are read only once it is closed.
    collector.startUpdateScene();
    pipeline.draw(nullptr, false);
    collector.endDrawFrame(nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"on"});
    EXPECT_EQ(on->mLastDetailed, level == qz::qzStatisticsCollector::LEVEL_DETAILS);
    const std::vector<std::string> lines = collector.getStatsResult();
    ASSERT_GE(lines.size(), 2u);
    // The disabled pass was pushed last, so its line comes last. The type name has 19 characters
    // and is right-aligned in a column of 37, which leaves 37 - 19 = 18 spaces in front.
    EXPECT_EQ(lines[lines.size() - 1], " #RenderPass: " + std::string(37 - 19, ' ') + "class RecordingPass -> disabled");
  }
}

/// A meta pass that draws its sub-pipeline when it runs.
// Its owned sub-pipeline would be deleted by the copy and the original.
static_assert(!std::is_copy_constructible_v<qz::qzGenericMetaPass> && !std::is_copy_assignable_v<qz::qzGenericMetaPass>);

// Since run() takes no argument, the context has to be remembered from setCurrentContext() until
// the sub-pipeline is drawn. The pointer is only borrowed and may be null, as in the draw below.
class SubPipelinePass : public qz::qzGenericMetaPass {
public:
  explicit SubPipelinePass(const std::string& name) : qz::qzGenericMetaPass(name) {}
  void setCurrentContext(qz::qzGenericRenderingContext* context) override { mContext = context; }
  void run() override { drawWithSubPipeline(mContext); }
  qz::qzGenericRenderingContext* mContext = nullptr;
};

// Compiles the same nested arrangement twice. Whether the inner consumer can see the outer Depth
// variable depends only on useParentContext.
TEST(PassPipeline, MetaPassesCompileAndDrawTheirSubPipeline) {
  std::vector<std::string> log;
  float depth = 0.0f;
  void* seen = nullptr;

  // Builds an outer configuration of p1, meta and p2, with s1 and s2 inside meta. Depth is
  // declared by p1 outside and requested by s2 inside.
  auto build = [&](bool useParent, qzGenericPassPipeline& outer) {
    auto* meta = new SubPipelinePass("meta");
    auto* sub = new qzGenericPassPipeline();
    RecordingPass* s1 = pass("s1", &log);
    s1->setEnabled(false);
    RecordingPass* s2 = pass("s2", &log);
    s2->addInputPipelineObject({"Depth", "float*", &seen, false});
    Configuration inner("Inner", "");
    inner.pushPass(s1);
    inner.pushPass(s2);
    EXPECT_TRUE(sub->addConfiguration(inner));
    meta->setSubPipeline(sub, true);
    meta->useParentContext(useParent);
    RecordingPass* p1 = pass("p1", &log);
    // Disabling affects drawing but not compilation: p1 never runs, yet its output is still
    // registered and s2 binds to it. That is why the log holds only s2 and p2.
    p1->setEnabled(false);
    p1->addOutputPipelineObject({"Depth", "float*", &depth, false});
    Configuration configuration("Outer", "");
    configuration.pushPass(p1);
    configuration.pushPass(meta);
    configuration.pushPass(pass("p2", &log));
    EXPECT_TRUE(outer.addConfiguration(configuration));
  };

  qzGenericPassPipeline outer;
  build(true, outer);
  ASSERT_TRUE(outer.activateConfiguration("Outer", true));
  EXPECT_TRUE(outer.getConfiguration("Outer")->isValid());
  EXPECT_EQ(seen, &depth);
  outer.draw(nullptr, false);
  EXPECT_EQ(log, (std::vector<std::string>{"s2", "p2"}));
  EXPECT_EQ(outer.getPassEnabledFlags(), (std::vector<bool>{true, true, false, false}));

  qzGenericPassPipeline isolated;
  build(false, isolated);
  // Without the parent context s2 cannot find Depth, and the failure of the inner pipeline makes
  // the outer configuration invalid too.
  const std::string err = stderrOf([&] { isolated.activateConfiguration("Outer", true); });
  EXPECT_NE(err.find("The variable : Depth with type : float* is not registered\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Could not validate sub pipeline\n"), std::string::npos) << err;
  EXPECT_FALSE(isolated.getConfiguration("Outer")->isValid());
}

// Follows one reference-counted pass through two pipelines. The warning depends on whether the
// pass still belongs to a pipeline when it is destroyed.
TEST(PassPipeline, PassesWarnWhenDestroyedOutsideTheirPipeline) {
  qz::qzPointer<RecordingPass> shared = pass("shared", nullptr);
  auto first = std::make_unique<qzGenericPassPipeline>();
  // This local object is still in scope when the pass dies at the reset of shared, so a
  // Configuration does not keep its passes alive.
  Configuration configuration("C", "");
  configuration.pushPass(shared.get());
  ASSERT_TRUE(first->addConfiguration(configuration));
  qzGenericPassPipeline second;
  // Sharing a pass is reported but not refused: the call returns true, and the pass then names the
  // second pipeline as its own.
  EXPECT_EQ(stderrOf([&] { ASSERT_TRUE(second.addConfiguration(configuration)); }),
            "Error this pass is already used in an other pipeline\n");
  EXPECT_EQ(shared->getPipeline(), &second);
  // The first pipeline did not hold the last reference: no warning.
  EXPECT_EQ(stderrOf([&] { first.reset(); }), "");
  // Clearing the passes also removes the configurations and gives up the pipeline's hold on the
  // pass, leaving shared with the last reference.
  second.clearPasses();
  EXPECT_TRUE(second.getConfigurations().empty());
  // The pass outlived its pipeline; destroying it warns and touches nothing.
  EXPECT_EQ(stderrOf([&] { shared = nullptr; }), "Warning you try to destroy a pass outside of it's pipeline\n");

  EXPECT_EQ(stderrOf([] { delete pass("never added", nullptr); }),
            "Warning you try to destroy a pass outside of it's pipeline\n");
}

// Removal blanks entries instead of erasing them, so the set keeps its size and the remaining
// items keep their positions.
TEST(VisibleSetProducer, RemovingLeavesNullsAndCopiesReplaceOrAppend) {
  qz::qzPointer<ProducerPass> held = new ProducerPass();
  ProducerPass& producer = *held;
  // Only the pointer values matter: the sets never dereference them.
  auto* ra = reinterpret_cast<qz::qzRenderableSpatial*>(std::uintptr_t(0x10));
  auto* rb = reinterpret_cast<qz::qzRenderableSpatial*>(std::uintptr_t(0x20));
  // The duplicate shows that one call blanks every match. The second call finds none left and
  // returns false.
  producer.mVisible = {ra, rb, ra};
  EXPECT_TRUE(producer.removeVisibleItem(ra));
  EXPECT_FALSE(producer.removeVisibleItem(ra));
  EXPECT_EQ(producer.mVisible, (std::vector<qz::qzRenderableSpatial*>{nullptr, rb, nullptr}));
  std::vector<qz::qzRenderableSpatial*> out{ra};
  // With false the old content, here ra, is replaced. With true the three entries are appended,
  // giving 3 + 3 = 6.
  producer.copyVisibleSet(out, false);
  EXPECT_EQ(out, producer.mVisible);
  producer.copyVisibleSet(out, true);
  EXPECT_EQ(out.size(), 6u);
  // Source and destination are the same vector here, so the append must cope with its own source
  // growing or being reallocated.
  producer.copyVisibleSet(producer.mVisible, true);
  EXPECT_EQ(producer.mVisible.size(), 6u);
  EXPECT_NE(producer.editLODPolicy(), nullptr);
  producer.clear();
  EXPECT_TRUE(producer.mVisible.empty());
}

} // namespace
