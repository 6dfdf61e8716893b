/*
 * Builds a small export structure, gives its source models meshes and lets ExportGeometryAttacher
 * bring the two together. With a composite structure the leaves are reference nodes and the
 * geometry goes to files beside the structure; with a plain one a copy goes under the leaf. Job
 * does the preparation in the order the attacher relies on, structure first and meshes second, and
 * its geometry map is the one argument of the attach step. The remaining tests cover the step's
 * failures and a source model nested 100 000 groups deep.
 */
#include <LumerisPlugin/ExportGeometryAttacher.h>
#include <LumerisPlugin/ExportGeometryRetriever.h>
#include <LumerisPlugin/ExportStructureBuilder.h>
#include <LumerisPlugin/ExportTmpMetadata.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzInstanceMetaData.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMeshManager.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzXRefNode.h>
#include <qzSystem/qzDirUtils.h>

#include <QDir>
#include <QTemporaryDir>

#include <QzLogCapture.h>
#include <QzTestScenes.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kv::client::ExportGeometryAttacher;
using kv::client::ExportStructureBuilder;

// Without a geometry the entry is an assembly, with one it is a leaf. Parent 0 is no instance of
// the table and marks the top.
kv::HierarchyExportResult entry(std::uint32_t instance, std::uint32_t parent, std::uint32_t part,
                                std::uint32_t geometry = 0) {
  kv::HierarchyExportResult e;
  e.instanceId = kv::tPartInstanceId(instance, kv::BuildSource);
  e.parentId = kv::tPartInstanceId(parent, kv::BuildSource);
  e.partId = kv::tPartId(part, kv::BuildSource);
  e.geometryInstanceId = kv::tGeometryInstanceId(geometry, kv::BuildSource);
  e.isLeaf = geometry != 0;
  return e;
}

// An assembly of leaves of parts named by the script: two instances of "a/b",
// then "a:b", "a_b" (the same file name once made valid) and "none", whose
// source model brings no geometry. Geometry g shows source model g / 10.
struct Job {
  explicit Job(bool composite) {
    hierarchy = {entry(1, 0, 5), entry(2, 1, 6, 61), entry(3, 1, 6, 62), entry(4, 1, 7, 71), entry(5, 1, 8, 81),
                 entry(6, 1, 9, 91)};
    // operator[] is used for its side effect: it creates a default record for each instance before
    // the builder runs.
    for (const auto& e : hierarchy) instances[e.instanceId];
    const char* names[] = {"top", "a/b", "a:b", "a_b", "none"};
    // Parts 5 to 9 take names 0 to 4, so part 7 is "a:b".
    for (std::uint32_t part = 5; part <= 9; ++part) parts[kv::tPartId(part, kv::BuildSource)].name = names[part - 5];
    ExportStructureBuilder::Options options;
    options.composite = composite;
    // Maps 61 and 62 both to source model 6, which is how two instances of one part come to share
    // a definition; 71, 81 and 91 give 7, 8 and 9.
    ExportStructureBuilder builder(options, [](std::uint32_t g) { return g / 10; }, nullptr);
    ExportStructureBuilder::tColourBuffers colours;
    EXPECT_TRUE(builder.instanciatePs(hierarchy, parts, instances, root, geometry, colours, 0));
    // Model 9 is left out on purpose, which gives the part "none" a leaf but no geometry. at()
    // throws if the builder made no entry for a model.
    for (std::uint32_t model : {6u, 7u, 8u}) {
      qz::qzPointer<qz::qzGeometry> mesh = qztest::triangle("mesh" + std::to_string(model));
      geometry.at(model).geometry = qztest::makeNode("", {mesh.get()}).get();
    }
  }
  // The leaves start at instance 2, so leaf(0) and leaf(1) are the two "a/b", leaf(2) is "a:b" and
  // leaf(4) is "none".
  qz::qzSpatial* leaf(int index) const { return root->getChild(index); }

  std::vector<kv::HierarchyExportResult> hierarchy;
  kv::client::tBomParts parts;
  kv::client::tBomInstances instances;
  qz::qzPointer<qz::qzNode> root;
  ExportStructureBuilder::tGeometryMap geometry;
};

// The base name becomes the folder of the leaf files, hence the "x/" in the expected paths. An
// empty structure extension goes with the plain formats.
ExportGeometryAttacher::Options options(const std::string& folder, bool composite) {
  ExportGeometryAttacher::Options o;
  o.outputDirectory = folder;
  o.baseName = "x";
  o.structureExtension = composite ? "stp" : "";
  o.geometryExtension = "qeb";
  return o;
}

class ExportGeometry : public ::testing::Test {
protected:
  // The mesh manager with its object-stream driver, for the leaf files.
  void SetUp() override { qz::initializeQzSceneGraph(); }
  // Runs after the test body has returned, so the Job objects and their nodes are gone before the
  // scene library is shut down.
  void TearDown() override { qz::terminateQzSceneGraph(); }
  // Each test gets a fixture of its own and so an empty folder, which lets the tests count files
  // from zero.
  QTemporaryDir mFolder;
  std::string folder() const { return mFolder.path().toStdString(); }
};

TEST_F(ExportGeometry, CompositeLeavesGetOneFilePerDefinition) {
  Job job(true);
  ASSERT_TRUE(ExportGeometryAttacher(options(folder(), true), nullptr).attachGeomToPs(job.geometry));
  // "a/b", "a:b" and "a_b" all become "a_b" as file names, so the second and third definition get
  // the suffixes __1 and __2. Leaves 0 and 1 share a definition and therefore a file. The paths
  // are relative to the output folder.
  const struct {
    int leaf;
    const char* path;
  } leaves[] = {{0, "x/a_b.qeb"}, {1, "x/a_b.qeb"}, {2, "x/a_b__1.qeb"}, {3, "x/a_b__2.qeb"}, {4, ""}};
  for (const auto& l : leaves) {
    SCOPED_TRACE(l.leaf);
    auto* reference = dynamic_cast<qz::qzXRefNode*>(job.leaf(l.leaf));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->getUtf8FilePath(), l.path);
    EXPECT_EQ(reference->getNbChildren(), 0) << "the copy went to the file, not under the leaf";
    if (*l.path) EXPECT_TRUE(qz::qzDirUtils::FileExistsUtf8(folder() + "/" + l.path));
  }
  EXPECT_EQ(QDir(mFolder.filePath("x")).entryList(QDir::Files).size(), 3) << "no file for the leaf without geometry";

  qz::qzMeshManager::tObjects loaded;
  // The file is read back because its name has lost the colon: the node inside still has to carry
  // the original "a:b". The mesh name shows that source model 7 ended up in it.
  ASSERT_TRUE(qz::qzIoManager::get().getMeshManager().loadMeshes(loaded, folder() + "/x/a_b__1.qeb", nullptr,
                                                                  qz::qzVariant::qzVariantMapImpl()));
  ASSERT_EQ(loaded.size(), 1u);
  auto* written = dynamic_cast<qz::qzNode*>(loaded[0].get());
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written->GetName(), "a:b") << "named after its leaf";
  ASSERT_EQ(written->getNbChildren(), 1);
  EXPECT_EQ(written->getChild(0)->GetName(), "mesh7");
}

TEST_F(ExportGeometry, NamesThatDifferAfterANulByteGetFilesOfTheirOwn) {
  // Part names come from the customisation script: a NUL would end the
  // path the system opens, so "n\0x" and "n\0y" would both write "x/n".
  Job job(true);
  // The length is passed because a plain literal would end at the NUL. The structure is already
  // built at this point, so the expected paths also show that the attacher takes the names from
  // job.parts only when it attaches.
  job.parts.at(kv::tPartId(7, kv::BuildSource)).name = std::string("n\0x", 3);
  job.parts.at(kv::tPartId(8, kv::BuildSource)).name = std::string("n\0y", 3);
  ASSERT_TRUE(ExportGeometryAttacher(options(folder(), true), nullptr).attachGeomToPs(job.geometry));
  const struct {
    int leaf;
    const char* path;
  } leaves[] = {{2, "x/n_x.qeb"}, {3, "x/n_y.qeb"}};
  for (const auto& l : leaves) {
    SCOPED_TRACE(l.leaf);
    EXPECT_EQ(dynamic_cast<qz::qzXRefNode*>(job.leaf(l.leaf))->getUtf8FilePath(), l.path);
    EXPECT_TRUE(qz::qzDirUtils::FileExistsUtf8(folder() + "/" + l.path));
  }
  EXPECT_EQ(QDir(mFolder.filePath("x")).entryList(QDir::Files).size(), 3);
}

TEST_F(ExportGeometry, PlainFormatsPutASharedCopyUnderEveryLeaf) {
  Job job(false);
  qz::qzPointer<qz::qzMaterialState> red(new qz::qzMaterialState());
  // Set by hand, as Job passes no colours to the builder. Only the second instance turns red; the
  // first has to keep the source's material although both come from model 6.
  kv::client::ExportTmpMetadata::find(*job.leaf(1))->material = red.get();
  ASSERT_TRUE(ExportGeometryAttacher(options(folder(), false), nullptr).attachGeomToPs(job.geometry));
  auto* source = static_cast<qz::qzGeometry*>(static_cast<qz::qzNode*>(job.geometry.at(6).geometry.get())->getChild(0));
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    auto* leaf = static_cast<qz::qzNode*>(job.leaf(i));
    ASSERT_EQ(leaf->getNbChildren(), 1);
    auto* copy = static_cast<qz::qzNode*>(leaf->getChild(0));
    EXPECT_EQ(copy->GetName(), "a/b") << "the leaf's name";
    EXPECT_NE(copy->getMetadata(4), nullptr) << "an instance metadata of its own";
    auto* mesh = dynamic_cast<qz::qzGeometry*>(copy->getChild(0));
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh, source);
    // Equal addresses mean that the vertices exist once in memory, however many leaves show them.
    // The geometry object around them has to be separate, or the red material would reach both
    // leaves.
    EXPECT_EQ(mesh->getVertexBuffer().get(), source->getVertexBuffer().get()) << "buffers are shared, not copied";
    EXPECT_EQ(mesh->getIndexBuffer().get(), source->getIndexBuffer().get());
    EXPECT_EQ(mesh->getMaterialState(), i == 1 ? red.get() : source->getMaterialState());
  }
  EXPECT_EQ(static_cast<qz::qzNode*>(job.leaf(4))->getNbChildren(), 0) << "no geometry, no copy";
  EXPECT_TRUE(QDir(mFolder.path()).isEmpty()) << "no leaf files, no leaf folder";
}

TEST_F(ExportGeometry, FailuresOfTheStep) {
  {
    Job job(false);
    qztest::LogCapture log;
    // A plain structure attached with composite options: its leaves are no reference nodes. Four
    // leaves have geometry but the message is expected once, so the step gives up at the first.
    EXPECT_FALSE(ExportGeometryAttacher(options(folder(), true), nullptr).attachGeomToPs(job.geometry));
    EXPECT_EQ(log.count("Was expecting an XRef Node ..."), 1);
  }
  {
    Job job(true);
    // Removes what the builder left on the leaf, the record through which the attacher knows it.
    job.leaf(0)->clearAllMetadatas();
    qztest::LogCapture log;
    EXPECT_FALSE(ExportGeometryAttacher(options(folder(), true), nullptr).attachGeomToPs(job.geometry));
    EXPECT_EQ(log.count("Missing ExportTmpMetadata"), 1);
  }
  {
    Job job(true);
    qztest::LogCapture log;
    // No folder can be created under /proc, whatever rights the test runs with, so the write fails
    // for root as well.
    EXPECT_FALSE(ExportGeometryAttacher(options("/proc/no-such-folder", true), nullptr).attachGeomToPs(job.geometry));
    EXPECT_EQ(log.count("Fail to save geometry leaf file x/a_b.qeb"), 1);
  }
}

TEST_F(ExportGeometry, ADeepSourceModelIsCopiedNamedAndReleasedWithoutRecursion) {
  // A stored build is outside input: its geometry can nest as deep as its
  // file says. 100 000 unnamed groups over one mesh, under a leaf whose part
  // has no semantic metadata, so nothing stops a walk towards the root.
  constexpr int kDepth = 100000;
  Job job(false);
  qz::qzPointer<qz::qzGeometry> mesh = qztest::triangle("");
  qz::qzPointer<qz::qzNode> chain = qztest::makeNode("", {mesh.get()});
  // Starts at 1 because the line above already made the innermost group, which gives exactly
  // kDepth groups.
  for (int i = 1; i < kDepth; ++i) chain = qztest::makeNode("", {chain.get()});
  job.geometry.at(6).geometry = chain.get();
  // Leaves model 6 as the one source with geometry, so just leaves 0 and 1 receive the deep copy.
  job.geometry.erase(7);
  job.geometry.erase(8);

  ASSERT_TRUE(ExportGeometryAttacher(options(folder(), false), nullptr).attachGeomToPs(job.geometry));
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    qz::qzSpatial* node = job.leaf(i);
    int depth = 0;
    // Walks down until the cast fails at the mesh, which is no qzNode. The leaf counts as a level
    // too, so the walk ends at 100001. A failed assertion leaves at once, or a broken chain would
    // report once per level.
    for (; auto* group = dynamic_cast<qz::qzNode*>(node); ++depth) {
      ASSERT_EQ(group->getNbChildren(), 1) << depth;
      node = group->getChild(0);
      ASSERT_EQ(node->GetName(), "a/b") << depth;
      ASSERT_NE(node->getMetadata(4), nullptr) << depth;
    }
    EXPECT_EQ(depth, kDepth + 1) << "the leaf, the groups' copies, then the mesh's";
    EXPECT_NE(node, mesh.get());
  }

  qz::qzPointer<qz::qzMetadataInterface> marker(new qz::qzInstanceMetaData());
  // These two calls walk the source chain itself, not the copies. One function call per level
  // could exhaust the stack at this depth, and finding the marker on the mesh shows that the walk
  // reached the bottom.
  ExportStructureBuilder::setMetadataRecursive(chain.get(), marker.get());
  EXPECT_EQ(mesh->getMetadata(4).get(), marker.get());
  kv::client::ExportGeometryRetriever(kv::client::ExportGeometryRetriever::Options(), nullptr, nullptr)
      .releaseCpuData(chain.get());
}

} // namespace
