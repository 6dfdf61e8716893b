/*
 * Fills a small display, made of a state table, a material table and two named materials, lets
 * ExportColourSnapshot::take copy what is shown, and checks the buffer that comes back. The tables
 * tell which geometries are coloured and with which material index, and the callback turns that
 * index into a material. The copies must not be the display's own objects, so pointers and names
 * are compared on both sides.
 */
#include <LumerisPlugin/ExportColourSnapshot.h>

#include <LiveGenGraphics/ofVisualStateTable.h>
#include <qzRendering/qzMaterialStateTable.h>

#include <qzSceneGraph/qzMaterialState.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using kv::client::ExportColourSnapshot;

struct Display {
  Display() {
    states.initializeVisualStateTable(6);
    table.initialize(6);
    for (std::uint16_t index : {4, 7}) {
      materials[index] = new qz::qzMaterialState();
      materials[index]->SetName("display" + std::to_string(index));
    }
  }
  kv::client::ExportColourBuffer take() {
    return ExportColourSnapshot::take(states, &table, [this](std::uint16_t index) -> const qz::qzMaterialState* {
      // find, not operator[], which would add an empty entry for an index that has no material.
      const auto found = materials.find(index);
      return found == materials.end() ? nullptr : found->second.get();
    });
  }
  of::ofVisualStateTable states{nullptr};
  qz::qzMaterialStateTable table{nullptr, "materials"};
  std::map<std::uint16_t, qz::qzPointer<qz::qzMaterialState>> materials;
};

TEST(LumerisPluginExportColours, SnapshotHoldsNamedCopiesOfTheShownMaterials) {
  Display display;
  // Every geometry drawn with its own material: nothing to keep.
  kv::client::ExportColourBuffer untouched = display.take();
  EXPECT_EQ(untouched.materialIndexes, std::vector<std::uint16_t>(7, 0));
  EXPECT_EQ(untouched.materials.size(), 1024u);
  EXPECT_EQ(untouched.materialOf(2), nullptr);

  // 2 selected, 3 and 4 coloured; 2 and 3 share material 4.
  display.table.setMaterialIndex(2, 4);
  display.table.setMaterialIndex(3, 4);
  display.table.setMaterialIndex(4, 7);
  display.states.setState({2}, 0x02);
  display.states.resetState({3, 4}, 0x20);
  const kv::client::ExportColourBuffer snapshot = display.take();
  // A stored index is the display's plus one, which leaves 0 free for "no material": 4 becomes 5
  // and 7 becomes 8, and the copies are named after the stored number.
  EXPECT_EQ(snapshot.materialIndexes, (std::vector<std::uint16_t>{0, 0, 5, 5, 8, 0, 0}));
  ASSERT_NE(snapshot.materialOf(2), nullptr);
  EXPECT_EQ(snapshot.materialOf(2), snapshot.materialOf(3));
  EXPECT_NE(snapshot.materialOf(2), display.materials[4].get()) << "a copy, not the display's own";
  EXPECT_EQ(snapshot.materialOf(2)->GetName(), "Mat_5");
  EXPECT_EQ(snapshot.materialOf(4)->GetName(), "Mat_8");
  EXPECT_EQ(display.materials[4]->GetName(), "display4") << "the display's material keeps its name";
  EXPECT_EQ(snapshot.materialOf(0), nullptr);
  // 99 lies past the seven entries, 0 to 6, and gets the same null as an uncoloured geometry.
  EXPECT_EQ(snapshot.materialOf(99), nullptr);
}

} // namespace
