/*
 * Checks how materials become packed 64-bit entries in a software table, and how the material
 * manager hands out material ids and assigns them to instances. The managers here are made without
 * an engine, so each material they register can be read back from the packed table at its own id.
 * Ids follow a fixed order: the default material, then the materials of the build, then the named
 * ones, so the named ids shift with the size of the build. Assignments go to two separate tables,
 * one for streamed instances and one for scene items, chosen by the instance id.
 */
#include <LumerisPlugin/MaterialManager.h>
#include <LumerisPlugin/SoftMaterialTable.h>

#include <LiveGenCore/ofGeometricDbCache.h>

#include <TaskCore/IdVectors.h>

#include <qzRendering/qzMaterialStateTable.h>
#include <qzSceneGraph/qzMaterialState.h>

#include "GraphicsTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using kv::client::MaterialManager;
using kv::client::SoftMaterialTable;

// Returns an owning pointer: callers that pass on the raw state must keep the result, or the full
// expression that made it, alive for the call.
qz::qzPointer<qz::qzMaterialState> material(Wm4::ColorRGB diffuse, Wm4::ColorRGB specular, float level,
                                            float shininess) {
  qz::qzPointer<qz::qzMaterialState> state = new qz::qzMaterialState();
  state->setDiffuse(diffuse);
  state->setSpecular(specular);
  state->setSpecularLevel(level);
  state->setShininess(shininess);
  return state;
}

TEST(LumerisDisplaySoftMaterialTable, GrowsAndKeepsTheSelectionAfterTheLastMaterial) {
  SoftMaterialTable table;
  ASSERT_EQ(table.getEntries().size(), 1u);
  EXPECT_EQ(table.getEntries()[0], 0xFF00000080FFC90Eull);
  EXPECT_EQ(table.getCount(), 0u);
  EXPECT_TRUE(table.isDirty());
  // Cleared so that the dirty flag checked after setMaterial can only come from that call.
  table.clearDirty();

  const auto grey = material({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f, 400.0f);
  // Setting index 5 in an empty table defines 0 to 5, so the count is 6. The skipped indices 0 to
  // 4 get the default entry, and the selection entry moves to index 6, just past the last
  // material.
  const std::uint64_t packed = table.setMaterial(5, grey.get());
  EXPECT_TRUE(table.isDirty());
  EXPECT_EQ(table.getCount(), 6u);
  ASSERT_EQ(table.getEntries().size(), 1024u);
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(table.getEntries()[i], 0x6400000080808080ull) << i;
  EXPECT_EQ(table.getEntries()[5], packed);
  EXPECT_EQ(table.getEntries()[6], 0xFF00000080FFC90Eull);
  EXPECT_EQ(table.getEntries()[7], 0x6400000080808080ull);

  // An index already defined moves nothing; a null state is the default.
  table.setMaterial(2, nullptr);
  EXPECT_EQ(table.getCount(), 6u);
  EXPECT_EQ(table.getEntries()[6], 0xFF00000080FFC90Eull);

  // Index 1023 makes the count 1024, so the selection entry needs slot 1024, one more than the
  // 1024 entries held. The table therefore grows to 2048 although the material itself would have
  // fitted.
  table.setMaterial(1023, grey.get());
  EXPECT_EQ(table.getEntries().size(), 2048u);
  EXPECT_EQ(table.getEntries()[6], 0x6400000080808080ull) << "the old selection slot";
  EXPECT_EQ(table.getEntries()[1024], 0xFF00000080FFC90Eull);
}

TEST(LumerisDisplaySoftMaterialTable, PacksClampedTruncatedBytes) {
  struct Case {
    const char* name;
    Wm4::ColorRGB diffuse, specular;
    float level, shininess;
    std::uint64_t packed;
  };
  // The low three bytes are diffuse red, green and blue: 0.2 * 255 = 51 is 0x33, and 0.5 * 255 =
  // 127.5 is cut to 0x7F. The next byte is specular times level, so 1.0 at level 0.5 also gives
  // 0x7F. The top byte is shininess / 4: 400 gives 100 (0x64), and 5000 is held at 0xFF. Below 4
  // that byte is 0 and the specular byte is dropped too.
  const Case cases[] = {
      {"grey", {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 1.0f, 400.0f, 0x640000007F7F7F7Full},
      {"channels in order", {1.0f, 0.2f, 0.0f}, {1.0f, 1.0f, 1.0f}, 0.5f, 40.0f, 0x0A0000007FFF3300ull},
      {"shininess below 4: no specular", {0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 1.0f, 3.9f, 0x00000000000000FFull},
      {"out of range", {2.0f, -1.0f, 1.5f}, {4.0f, 4.0f, 4.0f}, 2.0f, 5000.0f, 0xFF000000FFFF00FFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SoftMaterialTable::packMaterial(*material(c.diffuse, c.specular, c.level, c.shininess)), c.packed);
  }
}

// The tables of a small build whose material table holds `materials`
// records, written into a folder that a real geometric cache loads.
struct BuildCache {
  explicit BuildCache(std::uint32_t materials) {
    const std::string path = folder.path().toStdString();
    // Writes a complete set of tables first; the material table is then replaced by the one built
    // below, before the cache loads the folder.
    graphicstest::writeBuildTables(path, {1, 1, 1}, 1);
    std::string table;
    graphicstest::appendWords(table, {5, materials, 1});
    // Each record is 15 bytes, all equal to its index modulo 200, which keeps the value within one
    // byte.
    for (std::uint32_t i = 0; i < materials; ++i) table.append(15, char(i % 200));
    graphicstest::appendWords(table, {1, 0, 1});
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the cache reads it.
    std::ofstream(path + "/MaterialsTable.bin", std::ios::binary) << table;
    EXPECT_TRUE(cache.loadGeometricDbCache(path));
  }
  // Declared before the cache, so the folder is removed only after the cache has been destroyed.
  QTemporaryDir folder;
  of::ofGeometricDbCache cache;
};

std::uint16_t entry(const qz::qzMaterialStateTable& table, std::uint32_t index) {
  // Starts from a value no test expects, so a failed lookup cannot pass for a real material index.
  std::uint16_t value = 0xFFFF;
  EXPECT_TRUE(table.getMaterialIndex(index, value)) << index;
  return value;
}

// Without an engine the manager keeps the software engine's packed table.
TEST(LumerisDisplayMaterialManager, ABuildsMaterialsThenTheNamedOnes) {
  BuildCache build(66);
  ASSERT_EQ(build.cache.getMaxMaterialBuildId(), 66u);
  MaterialManager manager(nullptr);
  EXPECT_EQ(manager.getGPUMaterialManager(), nullptr);
  ASSERT_NE(manager.getSoftMaterialTable(), nullptr);
  manager.setMaxGeometryInstanceId(build.cache.getMaxGeomId());
  manager.clearMaterialInstances();
  manager.loadBuildMaterials(build.cache);
  manager.createNamedMaterials();

  // Build material n gets id n + 1, because id 1 is the default material. Record 1 is therefore id
  // 2, and the 66 records fill ids 2 to 67, which puts the first named material at 68.
  EXPECT_EQ(manager.getMaterialName(kal::MaterialId(2)), "Material\x01");
  EXPECT_EQ(manager.getMaterialName(kal::MaterialId(66)), "MaterialA") << "the character of code 65";
  EXPECT_EQ(manager.getPickMaterialId(), kal::MaterialId(68));
  EXPECT_EQ(manager.getForegroundExportMaterialId(), kal::MaterialId(69));
  EXPECT_EQ(manager.getBackgroundExportMaterialId(), kal::MaterialId(70));
  EXPECT_EQ(manager.getClashMaterialAId(), kal::MaterialId(71));
  EXPECT_EQ(manager.getMaterialName(kal::MaterialId(72)), "ClashMaterialB");
  const qz::qzMaterialState* foreground = manager.findMaterialState(manager.getForegroundExportMaterialId());
  ASSERT_NE(foreground, nullptr);
  EXPECT_FLOAT_EQ(foreground->getAmbient()[1], 0.366f);
  EXPECT_EQ(manager.findMaterialState(kal::MaterialId(500)), nullptr);
  // Every registered material is in the packed table at its id.
  EXPECT_EQ(manager.getSoftMaterialTable()->getCount(), 73u);
  EXPECT_EQ(manager.getSoftMaterialTable()->getEntries()[68], 0x0000000000FFFFFFull);

  // Every instance of the build starts with the default material.
  for (std::uint32_t id = 0; id <= build.cache.getMaxGeomId(); ++id) EXPECT_EQ(entry(manager.getStreamedTable(), id), 1);

  // A second build starts the ids again.
  manager.loadBuildMaterials(build.cache);
  manager.createNamedMaterials();
  EXPECT_EQ(manager.getPickMaterialId(), kal::MaterialId(68));
}

TEST(LumerisDisplayMaterialManager, AnInvalidCacheStillGetsTheNamedMaterials) {
  of::ofGeometricDbCache invalid;
  MaterialManager manager(nullptr);
  // An invalid cache is not asked for its highest id; 0 leaves a table with the single instance 0.
  manager.setMaxGeometryInstanceId(invalid.isValid() ? invalid.getMaxGeomId() : 0);
  manager.loadBuildMaterials(invalid);
  manager.createNamedMaterials();
  EXPECT_EQ(manager.getStreamedTable().getMaxMaterialId(), 0u);
  EXPECT_EQ(entry(manager.getStreamedTable(), 0), 1);
  // With no build materials the named ones follow the default directly, from 2 to 6.
  EXPECT_EQ(manager.getPickMaterialId(), kal::MaterialId(2));
  EXPECT_EQ(manager.getMaterialName(kal::MaterialId(6)), "ClashMaterialB");
}

TEST(LumerisDisplayMaterialManager, InstancesAndScenItemsHaveTheirOwnTables) {
  MaterialManager manager(nullptr);
  manager.setMaxGeometryInstanceId(9);
  manager.setInstanceMaterial(5, 7);
  // Ids from 0x40000000 up address scene items, and the rest of the id is the index: this one is
  // item 1. Streamed instance 1 keeps the default, as checked below.
  manager.setInstanceMaterial(0x40000000u + 1, 8);
  manager.setDMInstanceMaterial(kal::qzDMGeometricInstanceId(0x40000000u), kal::MaterialId(3));
  EXPECT_EQ(entry(manager.getStreamedTable(), 5), 7);
  EXPECT_EQ(entry(manager.getStreamedTable(), 1), 1);
  EXPECT_EQ(entry(manager.getSceneItemTable(), 1), 8);
  EXPECT_EQ(entry(manager.getSceneItemTable(), 0), 3);
  // The scene-item table holds two entries: item 5 is beyond it.
  manager.setInstanceMaterial(0x40000000u + 5, 9);
  std::uint16_t value = 0;
  EXPECT_FALSE(manager.getSceneItemTable().getMaterialIndex(5, value));
  EXPECT_EQ(entry(manager.getStreamedTable(), 5), 7);

  kv::tGIIDVector ids;
  // Instance 40 is above the maximum of 9 set earlier; it must not stop the other ids of the call
  // from being assigned.
  ids.editList(kv::BuildSource) = {2, 3, 40};
  ids.editList(kv::SecondarySource) = {1};
  manager.setMaterialIndex(ids, kal::MaterialId(12));
  EXPECT_EQ(entry(manager.getStreamedTable(), 2), 12);
  EXPECT_EQ(entry(manager.getStreamedTable(), 3), 12);
  EXPECT_EQ(entry(manager.getSceneItemTable(), 1), 12);
  // A material id the 16-bit tables cannot hold changes nothing.
  manager.setMaterialIndex(ids, kal::MaterialId(0x10002));
  EXPECT_EQ(entry(manager.getStreamedTable(), 2), 12);
}

TEST(LumerisDisplayMaterialManager, ChangingAMaterialChecksItsIdAndType) {
  MaterialManager manager(nullptr);
  manager.setMaterialTypes({QStringLiteral("metal"), QStringLiteral("paint")});
  const auto red = material({1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
  const kal::MaterialId id = manager.instanciateMaterial(red.get(), nullptr, QStringLiteral("red"), 1,
                                                         kal::MaterialId::null);
  ASSERT_EQ(id, kal::MaterialId(2));
  const auto blue = material({0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f);
  struct Case {
    kal::MaterialId id;
    int type;
    bool accepted;
  };
  // Two type names are set, so types 0 and 1 exist. Type -1 is accepted as well, whereas 2 and -2
  // are refused, and id 9 was not created here.
  const Case cases[] = {{id, -1, true}, {id, 1, true}, {id, 2, false}, {id, -2, false}, {kal::MaterialId(9), -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id.mId << " type " << c.type);
    // Captured anew for each row, so an accepted change must print nothing and a refused one
    // exactly one message.
    testing::internal::CaptureStdout();
    EXPECT_EQ(manager.changeMaterialFromMaterialLibrary(c.id, blue.get(), nullptr, c.type), c.accepted);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              c.accepted ? "" : "kalMaterialManager::changeMaterialFromMaterialLibrary error, unknown material\n");
  }
  // The same pointer comes back, so the manager refers to the state it was given rather than to a
  // copy.
  EXPECT_EQ(manager.findMaterialState(id), blue.get());
  EXPECT_EQ(manager.getMaterialType(id), 1);
  EXPECT_EQ(manager.getMaterialName(id), "red");
  EXPECT_EQ(manager.getSoftMaterialTable()->getEntries()[2], 0x00000000000000FFull);
}

} // namespace
