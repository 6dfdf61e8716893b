/*
 * Checks how a flat list of hierarchy entries becomes a tree of scene nodes in which equal
 * subtrees share one definition. Each test fills a Job, which owns the inputs and outputs, runs
 * the builder on it and reads the result through the links and metadata attached to the nodes. Two
 * tests pass the finished tree on to the bill of materials writer, which counts the shared
 * definitions. The containers of a Job must stay alive and unchanged while its nodes are read,
 * because the nodes point into them.
 */
#include <LumerisPlugin/BomDriver.h>
#include <LumerisPlugin/ExportStructureBuilder.h>
#include <LumerisPlugin/ExportTmpMetadata.h>

#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzProgressNotifier.h>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::client::ExportStructureBuilder;
using kv::client::ExportTmpMetadata;

// A parent of 0 makes a top entry and a geometry other than 0 makes a leaf. For example entry(2,
// 1, 6, 71) is instance 2 under instance 1, a leaf of part 6 that shows geometry 71, while
// entry(1, 0, 5) is a top assembly of part 5.
kv::HierarchyExportResult entry(std::uint32_t instance, std::uint32_t parent, std::uint32_t part,
                                std::uint32_t geometry = 0, kv::SourceName geometrySource = kv::BuildSource) {
  kv::HierarchyExportResult e;
  e.instanceId = kv::tPartInstanceId(instance, kv::BuildSource);
  e.parentId = kv::tPartInstanceId(parent, kv::BuildSource);
  e.partId = kv::tPartId(part, kv::BuildSource);
  e.geometryInstanceId = kv::tGeometryInstanceId(geometry, geometrySource);
  e.isLeaf = geometry != 0;
  return e;
}

qz::qzGenericTransformation<float> moved(float x) {
  qz::qzGenericTransformation<float> t;
  t.SetTranslate(Wm4::Vector3<float>(x, 0, 0));
  return t;
}

// One job's inputs and outputs: geometry g shows source model g / 10.
struct Job {
  explicit Job(std::vector<kv::HierarchyExportResult> entries) : hierarchy(std::move(entries)) {
    // Gives each entry an empty instance record, since the build fails for an entry without one.
    // `parts` starts empty and is filled by the build.
    for (const auto& e : hierarchy) instances[e.instanceId];
  }
  // Colour buffer 0 stands for no colours: the build then succeeds with an empty `colours`, while
  // another id must be present in it.
  bool build(ExportStructureBuilder::Options options = {}, std::int32_t colourBufferId = 0) {
    // The division drops the last digit, so geometries 71 and 72 both show source model 7 and
    // geometry 90 shows model 9.
    ExportStructureBuilder builder(options, [](std::uint32_t g) { return g / 10; }, &notifier);
    return builder.instanciatePs(hierarchy, parts, instances, root, geometry, colours, colourBufferId);
  }
  qz::qzSpatial* child(int index) const { return root->getChild(index); }

  std::vector<kv::HierarchyExportResult> hierarchy;
  kv::client::tBomParts parts;
  kv::client::tBomInstances instances;
  ExportStructureBuilder::tColourBuffers colours;
  qz::qzPointer<qz::qzNode> root;
  // The leaves' links hold addresses of entries in this map, as the first test checks for model 7.
  ExportStructureBuilder::tGeometryMap geometry;
  qz::qzProgressNotifier notifier;
};

// Slot 4 is read as instance metadata through an unchecked cast. A node without it, such as the
// synthetic root, gives null.
const qz::qzInstanceDefId* definitionOf(const qz::qzSpatial* node) {
  const auto* instance = static_cast<const qz::qzInstanceMetaData*>(node->getMetadata(4).get());
  return instance ? instance->getInstanceDefId().get() : nullptr;
}

// For nodes that carry an export link; the result of the lookup is dereferenced directly.
bool representative(const qz::qzSpatial* node) { return ExportTmpMetadata::find(*node)->representative; }

TEST(LumerisPluginExportStructure, RootNamesAndGeometryEntries) {
  // One top entry is the root; leaves are named "L" + part id, assemblies
  // "N" + part id when the script gave no name.
  Job single({entry(1, 0, 5), entry(2, 1, 6, 71), entry(3, 1, 6, 72), entry(4, 1, 8, 90)});
  // With a single top entry there is no extra node above it, so its own transformation must end up
  // on the root.
  single.hierarchy[0].transformation = moved(4);
  ASSERT_TRUE(single.build());
  EXPECT_EQ(single.root->GetName(), "N5");
  EXPECT_EQ(single.root->getLocalTransform(), moved(4));
  ASSERT_EQ(single.root->getNbChildren(), 3);
  EXPECT_EQ(single.child(0)->GetName(), "L6");
  EXPECT_EQ(single.parts.at(kv::tPartId(6, kv::BuildSource)).name, "L6") << "the default name becomes the part's";
  EXPECT_NE(single.root->getMetadata(2), nullptr) << "world units";
  // Each source model once, its leaves in hierarchy order.
  ASSERT_EQ(single.geometry.size(), 2u);
  const auto& seven = single.geometry.at(7);
  ASSERT_EQ(seven.leaves.size(), 2u);
  EXPECT_EQ(seven.leaves[0].get(), single.child(0));
  EXPECT_EQ(seven.leaves[1].get(), single.child(1));
  EXPECT_EQ(ExportTmpMetadata::find(*single.child(1))->geometryEntry, &seven);
  EXPECT_EQ(ExportTmpMetadata::find(*single.child(2))->sourceModelBuildId, 9u);
  EXPECT_EQ(dynamic_cast<qz::qzXRefNode*>(single.child(0)), nullptr);

  // Two top entries: a representative "RootNode" holds them in order; a
  // composite format makes the leaves external references; naming mode 1
  // uses the instance keys.
  Job two({entry(1234, 0, 5), entry(2, 0, 6, 71)});
  ExportStructureBuilder::Options options;
  options.composite = true;
  options.nodeNaming = 1;
  options.instancePrefix = "id_c2412435_";
  ASSERT_TRUE(two.build(options));
  EXPECT_EQ(two.root->GetName(), "RootNode");
  EXPECT_TRUE(representative(two.root.get()));
  EXPECT_EQ(ExportTmpMetadata::find(*two.root)->partRecord, nullptr);
  EXPECT_EQ(definitionOf(two.root.get()), nullptr) << "a synthetic root has no definition";
  ASSERT_EQ(two.root->getNbChildren(), 2);
  // The names use the instance numbers 1234 and 2, not parts 5 and 6, and assemblies and leaves
  // are named alike.
  EXPECT_EQ(two.child(0)->GetName(), "id_c2412435_1234");
  EXPECT_EQ(two.child(1)->GetName(), "id_c2412435_2");
  EXPECT_NE(dynamic_cast<qz::qzXRefNode*>(two.child(1)), nullptr);
}

TEST(LumerisPluginExportStructure, EqualSubtreesShareOneDefinition) {
  // Two assemblies of part 5 with the same leaf, a third whose leaf moved;
  // leaves of part 6 with and without a colour.
  Job job({entry(1, 0, 4), entry(10, 1, 5), entry(11, 1, 5), entry(12, 1, 5), entry(20, 10, 6, 71),
           entry(21, 11, 6, 72), entry(22, 12, 6, 73), entry(23, 1, 6, 74), entry(24, 1, 6, 75, kv::SourceName(1))});
  job.hierarchy[6].transformation = moved(1);
  job.instances[kv::tPartInstanceId(10, kv::BuildSource)].instanceMetadata = {{"metadata", QVariantMap{{"a", 1}}}};
  job.instances[kv::tPartInstanceId(10, kv::BuildSource)].linkMetadata = {{"metadata", QVariantMap{{"b", 2}}}};
  kv::client::ExportColourBuffer& buffer = job.colours[1];
  // The list is indexed by geometry number, so 80 items are enough for 71 to 75. Index 0 leads to
  // the null material and index 1 to the real one. Geometry 75 is given index 1 as well, but it
  // comes from another source, so the buffer must not apply to it.
  buffer.materialIndexes.assign(80, 0);
  buffer.materialIndexes[74] = buffer.materialIndexes[75] = 1;
  buffer.materials = {nullptr, qz::qzPointer<qz::qzMaterialState>(new qz::qzMaterialState())};
  ASSERT_TRUE(job.build({}, 1));

  const qz::qzNode* root = job.root.get();
  qz::qzSpatial* a = root->getChild(0);
  qz::qzSpatial* b = root->getChild(1);
  qz::qzSpatial* c = root->getChild(2);
  qz::qzSpatial* coloured = root->getChild(3);
  qz::qzSpatial* otherSource = root->getChild(4);
  EXPECT_EQ(ExportTmpMetadata::find(*coloured)->material, buffer.materials[1].get());
  EXPECT_EQ(ExportTmpMetadata::find(*otherSource)->material, nullptr) << "geometry of another source keeps its own";

  auto leafOf = [](qz::qzSpatial* node) { return static_cast<qz::qzNode*>(node)->getChild(0); };
  EXPECT_EQ(definitionOf(a), definitionOf(b));
  EXPECT_NE(definitionOf(a), definitionOf(c)) << "a moved child changes the assembly's signature";
  EXPECT_EQ(definitionOf(a)->getInstanceCount(), 2u);
  EXPECT_TRUE(representative(c));
  EXPECT_EQ(definitionOf(leafOf(a)), definitionOf(leafOf(b)));
  // The leaf's own move doesn't split its definition; the move counts in the signature of the
  // assembly above it.
  EXPECT_EQ(definitionOf(leafOf(a)), definitionOf(leafOf(c)));
  EXPECT_EQ(definitionOf(leafOf(a)), definitionOf(otherSource)) << "same part, no colour";
  EXPECT_NE(definitionOf(leafOf(a)), definitionOf(coloured)) << "another colour, another definition";
  EXPECT_TRUE(representative(a));
  EXPECT_FALSE(representative(b));
  EXPECT_TRUE(representative(leafOf(a)));
  EXPECT_FALSE(representative(leafOf(b)));
  EXPECT_TRUE(representative(coloured));
  const auto* instance = static_cast<const qz::qzInstanceMetaData*>(a->getMetadata(4).get());
  EXPECT_EQ(instance->getInstanceMd().toString(), "(a=1),(b=2)") << "instance and link metadata merged";

  // The bill of materials counts the shared definitions.
  std::string csv;
  qz::qzIoDeviceByteContainer<std::string> device(csv);
  qz::qzVariant::qzVariantMapImpl options;
  options["csv"] = true;
  // The part records exist because the first build created them, so the metadata can't be set
  // before it.
  for (auto& [id, part] : job.parts) {
    part.semanticMetadata = new qz::qzSemanticMetaData();
    part.semanticMetadata->edit()["k"] = "v";
  }
  // The structure took the records' semantic metadata when it was built: rebuild.
  ASSERT_TRUE(job.build({}, 1));
  ASSERT_TRUE(kv::client::BomDriver().saveMeshes({qz::qzPointer<qz::qzObject>(job.root.get())}, device, nullptr,
                                                 options, false));
  // Rows are per definition, not per part. N5 has one row for the assembly with the moved leaf and
  // one for the equal pair. L6 has one row for the coloured leaf and one with 4, which are the
  // three leaves inside the assemblies plus the one from the other source.
  EXPECT_EQ(csv, "\xEF\xBB\xBFid,nb_node_instances,nb_leaf_instances,\"k\"\n"
                 "\"N4\",1,0,\"v\"\n\"L6\",0,1,\"v\"\n\"N5\",1,0,\"v\"\n\"N5\",2,0,\"v\"\n\"L6\",0,4,\"v\"\n");
}

TEST(LumerisPluginExportStructure, SubtreesOfAnotherShapeGetTheirOwnDefinition) {
  // Part 5 over part 7 over a leaf of part 6, beside part 5 over that leaf
  // and an empty part 7: laid end to end, their children's items are the
  // same list, yet the subtrees differ. So do a leaf of part 6 and an
  // assembly of part 6 holding an unmoved empty part 6.
  Job job({entry(1, 0, 4), entry(10, 1, 5), entry(20, 10, 7), entry(30, 20, 6, 71), entry(11, 1, 5),
           entry(21, 11, 6, 72), entry(22, 11, 7), entry(12, 1, 6, 73), entry(13, 1, 6), entry(23, 13, 6)});
  ASSERT_TRUE(job.build());
  const qz::qzNode* root = job.root.get();
  EXPECT_NE(definitionOf(root->getChild(0)), definitionOf(root->getChild(1)));
  EXPECT_NE(definitionOf(root->getChild(2)), definitionOf(root->getChild(3)));
  // The second subtree of each pair must stand for itself, not be taken as a repeat of the first.
  EXPECT_TRUE(representative(root->getChild(1)));
  EXPECT_TRUE(representative(root->getChild(3)));
}

TEST(LumerisPluginExportStructure, ADeepChainBuildsAndWrites) {
  // 100 000 nested assemblies over one leaf: the walks keep their own
  // stacks and each signature holds one item per child.
  constexpr std::uint32_t kDepth = 100000;
  std::vector<kv::HierarchyExportResult> entries;
  // Instance i hangs under i - 1, so instance 1 gets parent 0 and becomes the root. The leaf comes
  // last, under instance 100 000.
  for (std::uint32_t i = 1; i <= kDepth; ++i) entries.push_back(entry(i, i - 1, 5));
  entries.push_back(entry(kDepth + 1, kDepth, 6, 71));
  Job job(std::move(entries));
  ASSERT_TRUE(job.build());
  const qz::qzSpatial* node = job.root.get();
  // The root is instance 1, so 99 999 steps down lead to the innermost assembly, the one that
  // holds the leaf.
  for (std::uint32_t i = 1; i < kDepth; ++i) node = static_cast<const qz::qzNode*>(node)->getChild(0);
  EXPECT_TRUE(representative(node)) << "the innermost assembly is the first of its kind";
  // All assemblies are of part 5, but each has a different depth below it, so none shares its
  // definition.
  EXPECT_EQ(definitionOf(node)->getInstanceCount(), 1u);

  std::string csv;
  qz::qzIoDeviceByteContainer<std::string> device(csv);
  qz::qzVariant::qzVariantMapImpl options;
  options["csv"] = true;
  EXPECT_TRUE(kv::client::BomDriver().saveMeshes({qz::qzPointer<qz::qzObject>(job.root.get())}, device, nullptr,
                                                 options, false));
}

TEST(LumerisPluginExportStructure, FailsOnMissingDataOrACancel) {
  {
    Job job({entry(1, 0, 5)});
    qztest::LogCapture log;
    // `colours` is empty, so buffer 3 can't be found; this failure is logged once.
    EXPECT_FALSE(job.build({}, 3));
    EXPECT_EQ(log.count("Export thread fail to retrieve color buffer"), 1);
  }
  {
    Job job({entry(1, 0, 5), entry(2, 1, 6, 71)});
    // Takes away the record the constructor made for the leaf. The build must then fail without a
    // log line, unlike with the missing colour buffer.
    job.instances.erase(kv::tPartInstanceId(2, kv::BuildSource));
    qztest::LogCapture log;
    EXPECT_FALSE(job.build());
    EXPECT_TRUE(log.lines().empty());
  }
  {
    Job job({entry(1, 0, 5)});
    // Set before the build starts, so the builder has to ask the notifier even for a single entry.
    job.notifier.setInternalCancelFlag(true);
    EXPECT_FALSE(job.build());
  }
  // A part met as leaf then as assembly keeps the last.
  Job job({entry(1, 0, 5), entry(2, 1, 6, 71), entry(3, 1, 6)});
  ASSERT_TRUE(job.build());
  // Instance 2 gives part 6 geometry 71, then instance 3 lists the same part without any, and the
  // later entry decides.
  EXPECT_FALSE(job.parts.at(kv::tPartId(6, kv::BuildSource)).hasGeometry);
}

} // namespace
