/*
 * Saves small hand-made scene graphs through the JSON driver into a string and compares the exact
 * text. Without options the driver writes an array of documents, one set per definition; with
 * "allmetadata" it writes one object with a part section and an instance section. The last test
 * covers saves that must fail, by what was written up to then and by the returned flag. The save()
 * helper hands back both, so a partial text can be examined too.
 */
#include "ExportStructureFixture.h"

#include <LumerisPlugin/JsonDriver.h>

#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using exporttest::attributes;

// Only the translation is set, so the rotation stays the identity, seen as [1,0,0,0,1,0,0,0,1] in
// the expected texts.
qz::qzGenericTransformation<float> moved(float x, float y, float z) {
  qz::qzGenericTransformation<float> transformation;
  transformation.SetTranslate(Wm4::Vector3<float>(x, y, z));
  return transformation;
}

// RootNode
//   N1 at (1, 2, 3), first of its definition
//     L7 (leaf, first)   L7 at (0, 0, 5), not first
//   N1, not first
//     L7, not first
struct JsonStructure : exporttest::ExportStructure {
  // The flag passed to node() marks the first instance of a definition, and the number after it is
  // the instance id. N1 is used twice and L7 three times, yet each has a single first node.
  JsonStructure() {
    qz::qzNode* top = root();
    auto* assembly = part("N1", attributes({{"desc", "arm"}}), false);
    auto* leaf = part("L7", attributes({{"desc", "bolt"}}), true, "/models/7.qeb");
    qz::qzNode* first = node(top, assembly, nullptr, true, 11);
    first->editLocalTransform(true) = moved(1, 2, 3);
    node(first, leaf, nullptr, true, 21);
    node(first, leaf, nullptr, false, 22)->editLocalTransform(true) = moved(0, 0, 5);
    node(node(top, assembly, nullptr, false, 12), leaf, nullptr, false, 23);
  }
  qz::qzCoreMeshDriver::tObjects objects() const { return {qz::qzPointer<qz::qzObject>(mRoot.get())}; }
};

// The device writes into the local string by reference, so the string is declared before it. The
// text is returned even when the save fails, with the outcome in `saved`.
std::string save(const qz::qzCoreMeshDriver::tObjects& objects, const tMap& options, bool& saved,
                 qz::qzProgressNotifierInterface* notifier = nullptr) {
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  saved = kv::client::JsonDriver().saveMeshes(objects, device, notifier, options, false);
  return bytes;
}

// Two instances of N1 and three of L7 give one set of documents each, six documents in all with
// the root's structure. The root has no metadata document, though its structure still names
// "partmd_RootNode".
TEST(LumerisPluginJsonDriver, WritesOneDocumentSetPerDefinition) {
  const JsonStructure structure;
  bool saved = false;
  const std::string text = save(structure.objects(), tMap(), saved);
  EXPECT_TRUE(saved);
  // The synthetic root's structure first, then each first node's documents
  // in walk order (last child first); later instances write nothing, a
  // child at the identity has no transformation, a leaf's structure points
  // at its geometry document.
  EXPECT_EQ(text, "[{\"children\":{\"0\":{\"hasmetadata\":false,\"ref\":\"struct_N1\",\"rotation\":[1,0,0,0,1,0,0,0,1],"
            "\"translation\":[1,2,3]},\"1\":{\"hasmetadata\":false,\"ref\":\"struct_N1\"}},\"id\":\"struct_RootNode\","
            "\"partmdid\":\"partmd_RootNode\",\"type\":\"structure\"},"
            "{\"id\":\"partmd_N1\",\"metadata\":{\"desc\":\"arm\"},\"type\":\"partmetadata\"},"
            "{\"children\":{\"0\":{\"hasmetadata\":false,\"ref\":\"struct_L7\"},\"1\":{\"hasmetadata\":false,"
            "\"ref\":\"struct_L7\",\"rotation\":[1,0,0,0,1,0,0,0,1],\"translation\":[0,0,5]}},\"id\":\"struct_N1\","
            "\"partmdid\":\"partmd_N1\",\"type\":\"structure\"},"
            "{\"id\":\"partmd_L7\",\"metadata\":{\"desc\":\"bolt\"},\"type\":\"partmetadata\"},"
            "{\"geometrysettings\":{\"path\":\"/models/7.qeb\",\"sourcer\":\"3DAvaviLumeris_exported_filesourcer\"},"
            "\"id\":\"geomdoc_L7\",\"type\":\"geometry\"},"
            "{\"geometry\":\"geomdoc_L7\",\"id\":\"struct_L7\",\"partmdid\":\"partmd_L7\",\"type\":\"structure\"}]");

  // A leaf alone, without attributes: its geometry and structure only.
  exporttest::ExportStructure single;
  qz::qzNode* leaf = single.node(nullptr, single.part("L9", tMap(), true, "m.qeb"), nullptr, true, 9);
  // The structure refers to "partmd_L9" although no such document is written for a part without
  // attributes.
  EXPECT_EQ(save({qz::qzPointer<qz::qzObject>(leaf)}, tMap(), saved),
            "[{\"geometrysettings\":{\"path\":\"m.qeb\",\"sourcer\":\"3DAvaviLumeris_exported_filesourcer\"},"
            "\"id\":\"geomdoc_L9\",\"type\":\"geometry\"},"
            "{\"geometry\":\"geomdoc_L9\",\"id\":\"struct_L9\",\"partmdid\":\"partmd_L9\",\"type\":\"structure\"}]");
  EXPECT_TRUE(saved);
}

// The comparison is made on the text because the key "L7" appears twice, and a JSON parser would
// usually keep just one of them. Instance 43 precedes 42, since the last child is visited first.
TEST(LumerisPluginJsonDriver, WritesAllMetadataUnderPrefixedInstanceKeys) {
  exporttest::ExportStructure structure;
  qz::qzNode* top = structure.root();
  auto* leaf = structure.part("L7", attributes({{"desc", "bolt"}}), true);
  qz::qzNode* first = structure.node(top, leaf, nullptr, true, 42);
  first->editLocalTransform(true) = moved(1, 0, 0);
  // The cast is unchecked: it relies on the fixture having put instance metadata in this slot.
  // Only instance 42 gets a colour, so 43 is expected with an empty object.
  auto* instance = static_cast<qz::qzInstanceMetaData*>(first->getMetadata(4).get());
  instance->editInstanceMd()["colour"] = "red";
  // A second definition of the part: its metadata a second time.
  structure.node(top, leaf, nullptr, true, 43);
  // This form writes world transformations, which are derived from the local ones, so they are
  // brought up to date after the last change to the graph and before the save.
  top->UpdateGS(true);
  bool saved = false;
  tMap options = attributes({{"allmetadata", true}, {"allmetadata_instanceprefix", "P"}});
  const std::string text = save({qz::qzPointer<qz::qzObject>(top)}, options, saved);
  EXPECT_TRUE(saved);
  // The synthetic root is in neither section.
  EXPECT_EQ(text, "{\"partmetadata\":{\"L7\":{\"desc\":\"bolt\"},\"L7\":{\"desc\":\"bolt\"}},\"instances\":{"
            "\"P43\":{\"worldxform\":{\"rotation\":[1,0,0,0,1,0,0,0,1],\"translation\":[0,0,0]},"
            "\"instancemetadata\":{},\"partmetadataid\":\"L7\"},"
            "\"P42\":{\"worldxform\":{\"rotation\":[1,0,0,0,1,0,0,0,1],\"translation\":[1,0,0]},"
            "\"instancemetadata\":{\"colour\":\"red\"},\"partmetadataid\":\"L7\"}}}");
}

// What the JSON conversion refuses, or a cancel, fails the save instead of
// leaving a dangling separator in a file called written.
TEST(LumerisPluginJsonDriver, FailsOnWhatCannotBeWritten) {
  // The cases below hold references to these two maps, which therefore have to outlive the table.
  const tMap array;
  const tMap all = attributes({{"allmetadata", true}});
  const struct {
    const char* name;
    const char* value;
    const tMap& options;
    const char* written;
  } cases[] = {
      {"L1", "bad \xff", array, "[{\"children\":"},
      {"L1", "bad \xff", all, "{\"partmetadata\":{\"L1\":"},
      {"bad \xff", "good", all, "{\"partmetadata\":{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    exporttest::ExportStructure structure;
    qz::qzNode* top = structure.root();
    // A valid sibling added first. As the last child is visited first, the bad part is met before
    // this one.
    structure.node(top, structure.part("L0", attributes({{"desc", "good"}}), true), nullptr, true, 5);
    structure.node(top, structure.part(c.name, attributes({{"desc", c.value}}), true), nullptr, true, 6);
    bool saved = true;
    const std::string text = save({qz::qzPointer<qz::qzObject>(top)}, c.options, saved);
    EXPECT_FALSE(saved);
    // With position 0, rfind() can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(text.rfind(c.written, 0), 0u) << text;
  }

  const JsonStructure structure;
  qz::qzProgressNotifier cancelled;
  // Cancelled before the save begins: the opening bracket is all that is written, and the save
  // reports failure.
  cancelled.setInternalCancelFlag(true);
  bool saved = true;
  EXPECT_EQ(save(structure.objects(), tMap(), saved, &cancelled), "[");
  EXPECT_FALSE(saved);
  // On Linux /dev/full opens normally but refuses writes as a full disk does, so the overload that
  // takes a path must report a write error and not just a failed open.
  EXPECT_FALSE(kv::client::JsonDriver().saveMeshes(structure.objects(), "/dev/full", nullptr, tMap(), false));
}

} // namespace
