/*
 * These tests cover a table that holds one state byte per geometry id, mirrors it in a texture and
 * hands copies to a receiver. Writes change the bytes in memory; updateTable then uploads them,
 * compares them with a shadow copy where needed, sets the flags the tests query and calls the
 * receiver. Its result tells whether there was anything to refresh. Most tests run on a real
 * engine, and the last one passes a null engine to show what remains without a texture. A table
 * must be initialised with its highest id before writes have an effect.
 */
#include <LiveGenGraphics/ofVisualStateReceiver.h>
#include <LiveGenGraphics/ofVisualStateTable.h>
#include <LiveGenGraphics/ofVisualStateTableBufferUpdater.h>

#include "ofGraphicsTestAccess.h"
#include "GLTestContext.h"
#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"

#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzRendering/qzOpenGLEngine.h>

#include <qzSceneGraph/qzScene.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

using of::ofVisualStateTable;

/// The scheduler's side: counts the copies it was handed and keeps the last.
struct Receiver : of::ofVisualStateReceiver {
  // A copy clears the wish again, so a set flag asks for one copy only. Copies that arrive while
  // it is false come from the table's own decision.
  bool wantsStateCopy() const override { return wants; }
  bool copyStates(const std::uint8_t* states, std::uint64_t size) override {
    ++copies;
    // The bytes are copied, so the tests can look at them after the table has changed again.
    last.assign(states, states + size);
    wants = false;
    return true;
  }
  bool wants = true;
  int copies = 0;
  std::vector<std::uint8_t> last;
};

/// The real OpenGL engine (it installs the GL renderer on the test
/// context), so that the table keeps a texture and a shadow copy.
class VisualStateTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    QZ_REQUIRE_GL();
    engine = std::make_unique<qz::qzOpenGLEngine>();
    engine->initializeEngine();
    engine->setScene(scene.get());
  }
  // Tables are local to the test bodies and thus gone by now, while the engine they were given is
  // still alive.
  void TearDown() override { engine.reset(); }

  // Reads back the whole texture, one byte per texel, so the index into the result is the geometry
  // id. The result may be longer than the number of ids, since the texture is a full rectangle.
  std::vector<std::uint8_t> texture(const ofVisualStateTable& table) {
    const qz::qzGPUTextureBuffer& buffer = table.getGPUBuffer();
    std::vector<std::uint8_t> bytes(std::size_t(buffer.getGPUTexWidth()) *
                                    buffer.getGPUTexHeight());
    glBindTexture(GL_TEXTURE_2D, buffer.getGPUTexId());
    // With the default alignment of 4, rows whose width is no multiple of 4 would be padded and
    // the read would run past the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
  }

  // Members are destroyed in reverse order, so the registry outlives the scene and the engine.
  livegentest::Registry registry;
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  std::unique_ptr<qz::qzOpenGLEngine> engine;
};

TEST_F(VisualStateTableTest, InitialisationSizesTheR8TextureAndEveryStateIsVertexMaterial) {
  // The capture has to exist before the table is initialised, because the log line checked below
  // is written by then.
  qztest::LogCapture log;
  ofVisualStateTable table(engine.get());
  EXPECT_EQ(table.getPriority(), 2147483647);
  table.initializeVisualStateTable(10);
  // The highest id is inclusive: 10 means eleven states, ids 0 to 10. Reading an id beyond it
  // gives 0.
  EXPECT_EQ(table.getMaxGeomId(), 10u);
  for (std::uint32_t id = 0; id <= 10; ++id)
    EXPECT_EQ(table.getState(id), of::ST_USE_VERTEX_MATERIAL) << id;
  EXPECT_EQ(table.getState(11), 0);
  EXPECT_EQ(table.getGPUBuffer().getInternalFormat(), std::uint32_t(GL_R8));
  EXPECT_EQ(table.getGPUBuffer().getRealCPUBufferSizeByte() % 32, 0u);
  EXPECT_TRUE(
      log.has(qz::DEBUG, "memory",
              std::string("B of memory and ") + table.getUpdaterName() + " simd instructions"));
  // Reading the flag clears it, so tests that care about later changes read it once beforehand.
  EXPECT_TRUE(table.visibilityStateChanged()) << "once after a clear";
  EXPECT_FALSE(table.visibilityStateChanged());

  Receiver receiver;
  table.setStateReceiver(&receiver);
  EXPECT_TRUE(table.updateTable());
  const auto bytes = texture(table);
  ASSERT_GE(bytes.size(), 11u);
  // The vertex material bit is 32. Texels behind the last id must be 0.
  for (std::size_t id = 0; id < bytes.size(); ++id) EXPECT_EQ(bytes[id], id <= 10 ? 32 : 0) << id;
  EXPECT_EQ(receiver.copies, 1);
}

// The value's bits within the mask choose the way of writing. All set: they are or-ed in. All
// clear: the mask's bits are removed. Mixed: the mask's bits are removed and the whole value is
// or-ed in, so 0x21 with mask 0x05 and value 0x0c gives 0x20 | 0x0c = 0x2c.
TEST_F(VisualStateTableTest, WritesFollowMaskAndValue) {
  struct Case {
    const char* what;
    std::uint8_t mask, value, before, after;
  } cases[] = {
      {"mixed: clears 1, sets 4", 0x05, 0x04, 0x21, 0x24},
      {"all set: sets 4 only", 0x04, 0x04, 0x21, 0x25},
      {"all clear: clears 4 only", 0x04, 0x00, 0x25, 0x21},
      {"mixed with value bits outside the mask: they are set", 0x05, 0x0c, 0x21, 0x2c},
      {"all clear ignores value bits outside the mask", 0x04, 0x08, 0x25, 0x21},
  };
  for (const Case& c : cases) {
    ofVisualStateTable table(engine.get());
    table.initializeVisualStateTable(40);
    // Initialisation has already set 0x20 and this call only adds bits: 0x20 | 0x01 gives the 0x21
    // wanted as the start.
    table.setStateForAll(c.before & ~0x20);
    table.updateStateForAll(c.mask, c.value);
    EXPECT_EQ(table.getState(40), c.after) << "all: " << c.what;
    table.setStateForAll(0xff);
    // Setting all bits and then clearing those not in the start value brings every id back to it:
    // 0xff without 0xde is 0x21.
    table.resetStateForAll(std::uint8_t(~c.before));
    // Id 41 is one past the end; it must be skipped without stopping the write to id 3.
    table.updateState({3, 41}, c.mask, c.value);
    EXPECT_EQ(table.getState(3), c.after) << "per id: " << c.what;
    EXPECT_EQ(table.getState(4), c.before) << c.what;
  }
  // Never initialised, so there is no state to write to and reads give 0.
  ofVisualStateTable empty(engine.get());
  empty.setState({0}, 1);
  empty.updateStateForAll(0xff, 1);
  EXPECT_EQ(empty.getState(0), 0) << "an empty table ignores writes";
}

TEST_F(VisualStateTableTest, FramesUploadWhatChangedAndTellTheScheduler) {
  ofVisualStateTable table(engine.get());
  table.initializeVisualStateTable(100);
  Receiver receiver;
  table.setStateReceiver(&receiver);
  ASSERT_TRUE(table.updateTable());
  // The first update uses up the receiver's initial wish, and this read clears the flag. Whatever
  // is seen from here on comes from the writes below.
  table.visibilityStateChanged();
  receiver.copies = 0;

  // Only ST_HIDELOWDEF: uploaded without comparing, nothing else moves.
  table.setState({7}, of::ST_HIDELOWDEF);
  EXPECT_TRUE(table.updateTable());
  EXPECT_EQ(texture(table)[7], 32 | 64);
  EXPECT_FALSE(table.visibilityStateChanged());
  EXPECT_EQ(receiver.copies, 0);

  // The next comparison finds that change; after it, an id beyond the
  // table changes nothing and is not redrawn.
  table.setState({101}, of::ST_SELECTED_STATE_VALUE);
  EXPECT_TRUE(table.updateTable());
  EXPECT_FALSE(table.visibilityStateChanged());
  table.setState({101}, of::ST_SELECTED_STATE_VALUE);
  EXPECT_FALSE(table.updateTable());
  EXPECT_FALSE(table.updateTable()) << "nothing pending";

  table.setState({5}, of::ST_TRANSPARENT_STATE_VALUE);
  EXPECT_TRUE(table.updateTable());
  EXPECT_TRUE(table.hasTransparentItems());
  EXPECT_TRUE(table.visibilityStateChanged());
  EXPECT_EQ(receiver.copies, 1) << "the transparent bit is a scheduling bit";
  EXPECT_EQ(receiver.last.at(5), 32 | 4);
  EXPECT_EQ(texture(table)[5], 32 | 4);
  // The write to id 101 was dropped, so it must not count as a selected item.
  EXPECT_FALSE(table.hasSelectedItems()) << "only an id beyond the table was selected";
  table.resetState({5}, of::ST_TRANSPARENT_STATE_VALUE);
  EXPECT_TRUE(table.updateTable());
  EXPECT_FALSE(table.hasTransparentItems());

  // A non-scheduling visibility bit: redrawn, no copy unless asked.
  table.setState({9}, of::ST_HIDE_STATE_VALUE);
  EXPECT_TRUE(table.updateTable());
  // The two copies stem from setting and resetting the transparent bit; hiding id 9 added none.
  EXPECT_EQ(receiver.copies, 2);
  receiver.wants = true;
  // No byte has changed since the last update, so the forced one is what gets the receiver its
  // copy.
  table.forceUpdate();
  EXPECT_TRUE(table.updateTable());
  EXPECT_EQ(receiver.copies, 3);
  // Selection is seen the same way as transparency.
  table.setState({7}, of::ST_SELECTED_STATE_VALUE);
  EXPECT_TRUE(table.updateTable());
  EXPECT_TRUE(table.hasSelectedItems());
  table.resetStateForAll(of::ST_SELECTED_STATE_VALUE);
  EXPECT_TRUE(table.updateTable());
  EXPECT_FALSE(table.hasSelectedItems());

  // With the flags cleared first, the bit checked below can only come from updateController.
  scene->Clean_Flags();
  table.setState({9}, of::ST_FORCE_LOAD);
  table.updateController(nullptr);
  EXPECT_NE(scene->getDirtinessFlags() & 1u, 0u) << "a redraw marks the scene";
}

TEST_F(VisualStateTableTest, AReceiverAttachedLateGetsTheChangesMadeWithoutOne) {
  // Frames without a receiver still upload the texture (the passes read
  // it) and so compare against the shadow: a scheduler attached later must
  // not miss what that comparison absorbed.
  ofVisualStateTable table(engine.get());
  table.initializeVisualStateTable(20);
  EXPECT_TRUE(table.updateTable());
  table.setState({3}, of::ST_FORCE_LOAD);
  EXPECT_TRUE(table.updateTable());
  EXPECT_EQ(texture(table)[3], 32 | 16) << "uploaded without a receiver";

  Receiver receiver;
  // The receiver does not ask, so the copy it gets can only be the change it missed.
  receiver.wants = false;
  table.setStateReceiver(&receiver);
  // Nothing was written since the last update; attaching the receiver alone makes this one do
  // work.
  EXPECT_TRUE(table.updateTable());
  ASSERT_EQ(receiver.copies, 1);
  EXPECT_EQ(receiver.last.at(3), 32 | 16);
  EXPECT_FALSE(table.updateTable()) << "owed once";
  table.setStateReceiver(&receiver);
  EXPECT_FALSE(table.updateTable()) << "the same receiver again is nothing new";
  EXPECT_EQ(receiver.copies, 1);
}

TEST_F(VisualStateTableTest, EveryUpdaterGivesTheSameTableAndCopies) {
  std::vector<std::vector<std::uint8_t>> results;
  for (int kind : {0, 1, 2}) {
    if (!of::ofVisualStateTableBufferUpdaterInterface::IsKindAvailable(
            of::ofVisualStateTableBufferUpdaterInterface::tKind(kind)))
      continue;
    of::impl::VisualStateUpdaterAccess::ForceKind(kind);
    ofVisualStateTable table(engine.get());
    table.initializeVisualStateTable(1000);
    Receiver receiver;
    table.setStateReceiver(&receiver);
    // The seed is fixed and the generator's sequence is set by the standard, so each kind goes
    // through the same 200 steps.
    std::mt19937 random(7);
    std::vector<std::uint8_t> trace;
    for (int step = 0; step < 200; ++step) {
      // The two declarators are evaluated in order, so a takes the first number and b the second.
      const std::uint8_t a = std::uint8_t(random()), b = std::uint8_t(random());
      switch (random() % 4) {
      case 0:
        table.updateStateForAll(a, b);
        break;
      case 1:
        // Keeps the bits up to 16, so this branch never sets 32, 64 or 128.
        table.setStateForAll(a & 0x1f);
        break;
      case 2:
        table.resetStateForAll(a);
        break;
      default:
        // Valid ids end at 1000, so roughly one write in eleven aims past the table.
        table.updateState({std::uint32_t(random() % 1100)}, a, b);
        break;
      }
      trace.push_back(table.updateTable() ? 1 : 0);
      trace.push_back(table.hasTransparentItems() ? 1 : 0);
      trace.push_back(table.visibilityStateChanged() ? 1 : 0);
    }
    trace.insert(trace.end(), receiver.last.begin(), receiver.last.end());
    for (std::uint32_t id = 0; id <= 1000; ++id) trace.push_back(table.getState(id));
    results.push_back(trace);
  }
  // The kind is forced by a static call, not on a table, so it would carry over into later tests.
  // This comes before the assertion, which leaves the test when it fails.
  of::impl::VisualStateUpdaterAccess::ForceKind(-1);
  // With a single kind the comparison would hold trivially.
  ASSERT_GE(results.size(), 2u);
  for (const auto& result : results) EXPECT_EQ(result, results.front());
}

TEST(VisualStateTableCpu, WithoutOpenGLOnlyTheVisibilityFlagMoves) {
  ofVisualStateTable table(nullptr);
  table.initializeVisualStateTable(3);
  // Clears the flag raised by the initialisation, so that the later check sees only the write.
  table.visibilityStateChanged();
  Receiver receiver;
  table.setStateReceiver(&receiver);
  table.setState({1}, of::ST_SELECTED_STATE_VALUE);
  EXPECT_FALSE(table.updateTable()) << "no texture to refresh";
  EXPECT_TRUE(table.visibilityStateChanged());
  // The receiver still wants a copy, but without a texture the update ends before it is asked to
  // take one.
  EXPECT_EQ(receiver.copies, 0);
  EXPECT_EQ(table.getGPUBuffer().getGPUTexId(), 0u);
  // Clearing drops the states and the highest id, so the table reads like one that was never
  // initialised.
  table.clearController();
  EXPECT_EQ(table.getState(1), 0);
  EXPECT_EQ(table.getMaxGeomId(), 0u);
}

} // namespace
