// The material table and the per-instance material state table: their
// texel layouts on the CPU, what reaches the texture on the test context,
// and the controller calls of an engine. The engine is the scene graph's
// test engine (EngineTestSupport.h), which says whether it draws with
// OpenGL as a concrete engine does.

#include "EngineTestSupport.h"
#include "GLTestContext.h"
#include "RenderingTestSupport.h"

#include <qzRendering/qzGPUMaterialManager.h>
#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzRendering/qzMaterialStateTable.h>

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzScene.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using qz::qzGPUMaterialManager;
using qz::qzMaterialStateTable;

// Checks two tables that keep a CPU image and send it to a texture: one with two float RGBA texels
// per material, one with a 16-bit material index per instance stored as two bytes. Writes change
// the CPU image, which the tests read through getData; update, updateController or beforeDraw then
// carry it to GL, where it is read back with glGetTexImage. The engine's mNeedOpenGL flag, set
// before a table is built, decides whether that table has a texture and a material manager. A
// float texel takes 16 bytes, hence the offset used here.
std::vector<float> texelsOf(const qzGPUMaterialManager& manager, std::uint32_t firstTexel, std::uint32_t count) {
  std::vector<float> values(4 * count);
  std::memcpy(values.data(), manager.getGPUTextureBuffer().getData() + std::size_t(firstTexel) * 16,
              values.size() * sizeof(float));
  return values;
}

// Returns level 0 as four floats per texel, row after row, so texel n starts at index 4 * n. GL
// widens the stored half floats, which is why readers compare with a tolerance unless the value is
// exact in 16 bits. The 2D binding of the active unit is 0 afterwards.
std::vector<float> readFloatTexture(const qz::qzGPUTextureBuffer& buffer) {
  std::vector<float> values(std::size_t(buffer.getGPUTexWidth()) * buffer.getGPUTexHeight() * 4);
  glBindTexture(GL_TEXTURE_2D, buffer.getGPUTexId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, values.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return values;
}

// Returns a bare new object; callers put it into a qzPointer at once, which then holds it.
qz::qzMaterialState* material(Wm4::ColorRGB diffuse, Wm4::ColorRGB emissive, Wm4::ColorRGB specular, float level,
                              float shininess) {
  auto* state = new qz::qzMaterialState();
  state->setDiffuse(diffuse);
  state->setEmissive(emissive);
  state->setSpecular(specular);
  state->setSpecularLevel(level);
  state->setShininess(shininess);
  return state;
}

class MaterialTables : public ::testing::Test {
protected:
  void SetUp() override {
    QZ_REQUIRE_GL();
    // Errors left by earlier work are drained one by one, so that the check in TearDown speaks for
    // this test alone.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }
};

TEST_F(MaterialTables, MaterialManagerHoldsTwoTexelsPerMaterial) {
  qzGPUMaterialManager manager;
  EXPECT_EQ(manager.getGPUTextureBuffer().getGPUTexWidth(), 256u);
  EXPECT_EQ(manager.getGPUTextureBuffer().getGPUTexHeight(), 256u);
  EXPECT_EQ(manager.getCapacity(), 32768u);
  // A row of 256 texels holds 128 materials of two texels, and 256 rows give the capacity of 128 *
  // 256 = 32768.
  EXPECT_EQ(manager.getMaterialPerRow(), 128u);
  EXPECT_EQ(manager.getMaterialPixelCount(), 2u);
  EXPECT_EQ(manager.getGPUTextureBuffer().getInternalFormat(), GLenum(GL_RGBA16F));
  EXPECT_NE(manager.getGPUTextureBuffer().getPixelBufferId(), 0u);

  // The expected level is 0.33 times the sum of the three channels, held at zero or above: (1, 1,
  // 1) gives 0.99, (0.5, 0.5, 0.5) gives 0.33 * 1.5 = 0.495, and (-1, 0, 0) gives 0.
  const struct {
    Wm4::ColorRGB emissive;
    float level;
  } emissives[] = {
      {{1, 1, 1}, 0.99f}, {{-1, 0, 0}, 0.0f}, {{0.5f, 0.5f, 0.5f}, 0.33f * 1.5f}, {{0, 0, 0}, 0.0f}};
  std::uint32_t index = 0;
  for (const auto& e : emissives) {
    qz::qzPointer<qz::qzMaterialState> state = material({0.1f, 0.2f, 0.3f}, e.emissive, {1.0f, 0.5f, 0.25f}, 0.5f, 40);
    manager.addMaterial(state, index);
    // The first texel is the diffuse colour with the emissive level in alpha. The second is the
    // specular colour times its level, here (1, 0.5, 0.25) * 0.5, with the shininess in alpha.
    EXPECT_EQ(texelsOf(manager, 2 * index, 2),
              (std::vector<float>{0.1f, 0.2f, 0.3f, e.level, 0.5f, 0.25f, 0.125f, 40.0f}))
        << "emissive " << e.emissive[0];
    ++index;
  }

  // The last material fills the last two texels; one past it is ignored,
  // as is a material that is not there.
  qz::qzPointer<qz::qzMaterialState> last = material({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 2.0f, 7);
  // Kept to show that neither index 32768 nor the null material writes over the first entry.
  const std::vector<float> before = texelsOf(manager, 0, 2);
  manager.addMaterial(last, 32767);
  manager.addMaterial(last, 32768);
  manager.addMaterial(nullptr, 0);
  // Material 32767 starts at texel 2 * 32767 = 65534. Its specular green is 1 * 2.0 = 2.
  EXPECT_EQ(texelsOf(manager, 65534, 2), (std::vector<float>{1, 0, 0, 0, 0, 2, 0, 7}));
  EXPECT_EQ(texelsOf(manager, 0, 2), before);

  // Up to here the checks read the CPU image; this call sends it to the texture.
  manager.update(nullptr);
  const std::vector<float> gpu = readFloatTexture(manager.getGPUTextureBuffer());
  EXPECT_EQ(std::vector<float>(gpu.end() - 8, gpu.end()), (std::vector<float>{1, 0, 0, 0, 0, 2, 0, 7}));
  // Half floats: 0.99 is kept to within 2^-11 of its size.
  EXPECT_NEAR(gpu[3], 0.99f, 1e-3f);
  EXPECT_NEAR(gpu[0], 0.1f, 1e-3f);
  // Texels no material was written to are zero.
  EXPECT_EQ(gpu[4 * 1000], 0.0f);
}

TEST_F(MaterialTables, CpuOnlyStateTableKeepsSixteenBitEntries) {
  FakeEngine engine;
  engine.mNeedOpenGL = false;
  qzMaterialStateTable table(&engine, "states");
  EXPECT_EQ(table.getPriority(), 2147483647);
  EXPECT_EQ(table.getName(), "states");
  EXPECT_EQ(table.getMaterialManager(), nullptr);
  EXPECT_EQ(table.getMaxMaterialId(), 0u);

  // Before initialize every call is a no-op.
  std::uint16_t value = 7;
  // A failed lookup leaves the output argument alone, so the 7 set above must survive both calls.
  EXPECT_FALSE(table.getMaterialIndex(0, value));
  table.setMaterialIndex(0, 3);
  table.setMaterialIndexForAll(3);
  table.clearMaterialStateTable();
  EXPECT_FALSE(table.getMaterialIndex(0, value));
  EXPECT_EQ(value, 7);

  {
    qztest::LogCapture log;
    // The argument is the largest id, not a count: ids 0 to 99999 are 100000 entries. At 512 per
    // row they need 196 rows, and 512 * 196 * 2 bytes = 200704 bytes, which is the 196 kB of the
    // log line.
    table.initialize(99999);
    EXPECT_TRUE(log.has(qz::DEBUG, "memory", "qzMaterialStateTable use 196kB of memory"));
  }
  EXPECT_EQ(table.getMaxMaterialId(), 99999u);
  EXPECT_EQ(table.getWidth(), 512u);
  EXPECT_EQ(table.getHeight(), 196u);
  EXPECT_EQ(table.getGPUBuffer().getRealCPUBufferSizeByte(), 200704u);
  EXPECT_EQ(table.getGPUBuffer().getGPUTexId(), 0u);

  // The id past the end is skipped without stopping the other entries of the list from being
  // written.
  table.setMaterialIndex({0, 5, 100000}, 0x1234);
  table.setMaterialIndex(99999, 0xBEEF);
  table.setMaterialIndex(100000, 0xDEAD);
  const struct {
    std::uint32_t index;
    bool found;
    std::uint16_t value;
  } cases[] = {{0, true, 0x1234}, {1, true, 0}, {5, true, 0x1234}, {99999, true, 0xBEEF}, {100000, false, 0}};
  for (const auto& c : cases) {
    std::uint16_t got = 0;
    EXPECT_EQ(table.getMaterialIndex(c.index, got), c.found) << c.index;
    if (c.found) {
      EXPECT_EQ(got, c.value) << c.index;
    }
  }
  // The bytes past the last entry (the texture's padding) are untouched.
  EXPECT_EQ(table.getGPUBuffer().getData()[200000], 0);
  // Low byte first: R holds 0x34, G 0x12.
  EXPECT_EQ(table.getGPUBuffer().getData()[10], 0x34);
  // Entry 5 occupies bytes 10 and 11, so the value 0x1234 ends with its high byte here.
  EXPECT_EQ(table.getGPUBuffer().getData()[11], 0x12);

  table.setMaterialIndexForAll(0x0102);
  std::uint16_t got = 0;
  ASSERT_TRUE(table.getMaterialIndex(99999, got));
  EXPECT_EQ(got, 0x0102);
  // Filling all entries stops after id 99999, whose bytes are 199998 and 199999; the padding that
  // begins at byte 200000 keeps its zero.
  EXPECT_EQ(table.getGPUBuffer().getData()[200000], 0);
  table.clearMaterialStateTable();
  ASSERT_TRUE(table.getMaterialIndex(77, got));
  EXPECT_EQ(got, 0);
}

TEST_F(MaterialTables, TheLargestIdIsRefusedInsteadOfWrapping) {
  qztest::LogCapture log;
  qzMaterialStateTable table(nullptr, "huge");
  // The table needs one entry more than the largest id, and for this id the sum does not fit in 32
  // bits. The call warns and leaves the table as it was before initialize, so later writes and
  // reads do nothing.
  table.initialize(std::numeric_limits<std::uint32_t>::max());
  EXPECT_TRUE(log.has(qz::WARNING, "memory", "cannot hold"));
  EXPECT_TRUE(table.getGPUBuffer().empty());
  EXPECT_EQ(table.getMaxMaterialId(), 0u);
  std::uint16_t value = 0;
  table.setMaterialIndex(12345, 1);
  EXPECT_FALSE(table.getMaterialIndex(0, value));
}

TEST_F(MaterialTables, OpenGLStateTableUploadsOncePerChangeAndDirtiesTheScene) {
  FakeEngine engine;
  engine.mNeedOpenGL = true;
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  engine.setScene(scene);
  qzMaterialStateTable table(&engine, "states");
  // With an OpenGL engine and no manager given, the table provides one itself.
  ASSERT_NE(table.getMaterialManager(), nullptr);
  table.initialize(1000);
  ASSERT_NE(table.getGPUBuffer().getGPUTexId(), 0u);
  EXPECT_NE(table.getGPUBuffer().getPixelBufferId(), 0u);
  EXPECT_EQ(table.getGPUBuffer().getInternalFormat(), GLenum(GL_RG8));
  table.setMaterialIndex({3, 999}, 0x0201);
  table.setMaterialIndex(1000, 0xFFFF);

  // Cleared after the writes, so that bit 0x1 seen below can come from updateController alone.
  scene->Clean_Flags();
  const std::uint32_t dirtyBefore = scene->getDirtinessFlags();
  qz::qzGenericRenderingContext context(&engine);
  table.updateController(&context);
  EXPECT_EQ(scene->getDirtinessFlags() & 1u, 1u);
  EXPECT_EQ(dirtyBefore & 1u, 0u);

  const qz::qzGPUTextureBuffer& buffer = table.getGPUBuffer();
  std::vector<std::uint8_t> texels(buffer.getDataSizeByte());
  glBindTexture(GL_TEXTURE_2D, buffer.getGPUTexId());
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_UNSIGNED_BYTE, texels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Entry 3 lies at bytes 6 and 7 with the low byte first, so 0x0201 reads back as 0x01, 0x02.
  // Entry 1000, the largest valid id, lies at bytes 2000 and 2001.
  EXPECT_EQ(texels[6], 0x01);
  EXPECT_EQ(texels[7], 0x02);
  EXPECT_EQ(texels[2 * 999 + 1], 0x02);
  EXPECT_EQ(texels[2000], 0xFF);
  EXPECT_EQ(texels[2001], 0xFF);
  EXPECT_EQ(texels[4], 0);

  // Without a change nothing is sent and the scene stays clean.
  scene->Clean_Flags();
  table.updateController(&context);
  EXPECT_EQ(scene->getDirtinessFlags() & 1u, 0u);

  // beforeDraw hands the frame to the material manager.
  qz::qzPointer<qz::qzMaterialState> red = material({1, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0, 1);
  table.getMaterialManager()->addMaterial(red, 0);
  table.beforeDraw(&context);
  const std::vector<float> materials = readFloatTexture(table.getMaterialManager()->getGPUTextureBuffer());
  // Index 0 is the diffuse red and index 7 the shininess, the last float of the material's second
  // texel.
  EXPECT_EQ(materials[0], 1.0f);
  EXPECT_EQ(materials[7], 1.0f);
}

TEST_F(MaterialTables, AGivenManagerIsSharedAndOutlivesTheTable) {
  FakeEngine engine;
  engine.mNeedOpenGL = true;
  qzGPUMaterialManager manager;
  {
    // Both tables are destroyed at the end of this block. The manager must then still accept and
    // upload a material, so a table may not delete one it was given.
    qzMaterialStateTable first(&engine, "first", &manager);
    qzMaterialStateTable second(&engine, "second", &manager);
    EXPECT_EQ(first.getMaterialManager(), &manager);
    EXPECT_EQ(second.getMaterialManager(), &manager);
  }
  qz::qzPointer<qz::qzMaterialState> state = material({0, 1, 0}, {0, 0, 0}, {0, 0, 0}, 0, 1);
  manager.addMaterial(state, 1);
  manager.update(nullptr);
  // Material 1 starts at texel 2, which is float 8; index 9 is therefore its diffuse green.
  EXPECT_EQ(readFloatTexture(manager.getGPUTextureBuffer())[9], 1.0f);

  // An engine that does not draw with OpenGL takes no manager, given or not.
  engine.mNeedOpenGL = false;
  qzMaterialStateTable cpu(&engine, "cpu", &manager);
  EXPECT_EQ(cpu.getMaterialManager(), nullptr);
}

} // namespace
