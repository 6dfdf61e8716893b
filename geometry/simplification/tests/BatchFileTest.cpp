// The batch files of the second pass: one file per top-level child or one
// appended data file, names that must not leave the output directory, and
// geometry left out of the files because it can reload itself.

#include "PassRun.h"
#include "PassTestSupport.h"

#include "QzFullDisk.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzMeshManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace MultiPassSimplification;
using namespace passtest;

namespace {

// Runs the second pass on small hand-made scenes with file dumping switched on, then checks the
// result code, the scene left in memory and the files on disk. FilePass bundles what a run needs.
// Each test builds one on a temporary folder, adjusts parameters and counts, calls run on a root
// node, then lists the folder with filesIn and loads files with readBack. Counts must be filled
// before run, and the meshes used as keys must outlive it.
struct FilePass {
  tJobLimits limits;
  tPassParameters parameters;
  tCollapseCountMap counts;
  std::string output;
  explicit FilePass(const std::string& folder) : output(folder) {
    limits.mNoThreads = 2;
    limits.mMaxPendingBatchFiles = 1;
    // The parameters point at this object's own counts and output. A copied FilePass would still
    // refer to the members of the one it came from, so use it where it was built.
    parameters.mCollapseCounts = &counts;
    parameters.mUtf8OutputDirectory = &output;
    parameters.setDumpMeshFiles(true);
    parameters.mMinNoTrianglesPerJob = 1;
  }
  PassOutcome run(qz::qzSpatial* root) { return runPass(root, limits, parameters); }
};

// A failed load is recorded without stopping the test, so the returned list may be short or empty;
// callers check its size or contents before indexing into it.
qz::qzMeshManager::tObjects readBack(const std::string& path) {
  qz::qzMeshManager::tObjects objects;
  EXPECT_TRUE(qz::qzIoManager::edit().editMeshManager().loadMeshes(objects, path, nullptr, {})) << path;
  return objects;
}

// Lists direct entries only, sub-directories included, so a stray folder shows up as well as a
// stray file.
std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

} // namespace

TEST(BatchFile, TheDataFileHoldsEveryChildOnceAndReadsBack) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  FilePass pass(folder.path());
  pass.parameters.setAppendToBatchFiles(true);
  const auto top = namedGrid(4, "top");  // a top-level mesh becomes a level-of-detail node
  const auto root = makeNode("root", {makeNode("a", {namedGrid(3, "a0"), namedGrid(2, "a1")}),
                                      makeNode("b", {namedGrid(3, "b0")}), top});
  // Two target counts for one mesh: this is what makes the pass put a level-of-detail node in its
  // place, checked below at child 2 of the root.
  pass.counts[top.get()] = {8, 16};
  const PassOutcome outcome = pass.run(root.get());
  EXPECT_EQ(outcome.result, 0u);
  EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"data.qeb"});
  // A multiset keeps duplicates, so a child appended twice would fail the comparison where a set
  // would hide it.
  std::multiset<std::string> names;
  for (const auto& object : readBack(folder.file("data.qeb"))) names.insert(object->GetName());
  EXPECT_EQ(names, (std::multiset<std::string>{"a", "b", "top"}));
  EXPECT_NE(dynamic_cast<qz::qzLODNode*>(root->getChild(2)), nullptr);
  // Equals the mMaxPendingBatchFiles of 1 set by FilePass; the test with failing saves expects the
  // same value.
  EXPECT_EQ(outcome.filesLeft, 1u);
}

TEST(BatchFile, EachChildHasAFileOfItsName) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  FilePass pass(folder.path());
  const auto mesh = namedGrid(4, "m");
  // A child whose only mesh has no triangle comes last and is written all
  // the same; a child without meshes is not.
  const auto flat = simplificationtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
  const auto root = makeNode("root", {makeNode("first.qeb", {mesh}), makeNode("second.qeb", {namedGrid(3, "n")}),
                                      makeNode("empty.qeb"), makeNode("flat.qeb", {flat})});
  pass.counts[mesh.get()] = {10};
  EXPECT_EQ(pass.run(root.get()).result, 0u);
  EXPECT_EQ(filesIn(folder.path()), (std::set<std::string>{"first.qeb", "flat.qeb", "second.qeb"}));
  const auto first = readBack(folder.file("first.qeb"));
  ASSERT_EQ(first.size(), 1u);
  auto* node = dynamic_cast<qz::qzNode*>(first[0].get());
  ASSERT_NE(node, nullptr);
  // With a single target count the child stays a plain mesh, so the cast goes straight to
  // qzTriMesh.
  auto* saved = dynamic_cast<qz::qzTriMesh*>(node->getChild(0));
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->GetTriangleQuantity(), mesh->GetTriangleQuantity()) << "the file holds the simplified mesh";
  // A grid of 4 by 4 cells starts with 32 triangles. Without this check the equality above would
  // also hold if nothing had been simplified.
  EXPECT_LT(mesh->GetTriangleQuantity(), 32);
}

TEST(BatchFile, NamesThatWouldLeaveTheOutputFolderAreNotSaved) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  // The output directory sits one level inside the temporary folder, so a file written through
  // "../x.qeb" would land where the listing of the outer folder catches it.
  const std::string output = folder.file("out");
  std::filesystem::create_directory(output);
  for (const std::string name : {"", ".", "..", "../x.qeb", "sub/x.qeb", "..\\x.qeb", "/x.qeb"}) {
    SCOPED_TRACE("name \"" + name + "\"");
    FilePass pass(output);
    const auto root = makeNode("root", {makeNode(name, {namedGrid(2, "bad")}), makeNode("good.qeb", {namedGrid(2, "g")})});
    qztest::LogCapture log;
    EXPECT_EQ(pass.run(root.get()).result, unsigned(RESULT_DUMP_MESH_ERROR));
    std::string path = output + "/" + name;
    // The logged path has forward slashes only: the name "..\x.qeb" is expected as the output
    // directory followed by "/../x.qeb".
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_TRUE(log.has(qz::DEBUG, "", "writeBatchFile fail to save file " + path));
    EXPECT_EQ(filesIn(folder.path()), std::set<std::string>{"out"});
    // The rejected sibling makes the run return an error, yet the well-named child is still
    // written.
    EXPECT_EQ(filesIn(output), std::set<std::string>{"good.qeb"});
    // Removed so that the next name has to produce the file afresh.
    std::filesystem::remove(output + "/good.qeb");
  }
}

TEST(BatchFile, GeometryThatCanReloadItselfIsLeftOutAndPutBack) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  FilePass pass(folder.path());
  pass.parameters.setDoNotStreamAlreadyStreamedNodes(true);
  // `own` is the only holder of its buffers; `shared` shares its buffers
  // with a mesh of another child, so it cannot reload on its own.
  const auto own = namedGrid(3, "own");
  const auto shared = namedGrid(3, "shared");
  // Built on the very same buffer objects as `shared`, which gives each of them a second holder.
  qz::qzPointer<qz::qzTriMesh> twin = new qz::qzTriMesh(shared->getVertexBuffer().get(), shared->getIndexBuffer().get());
  const auto part = makeNode("part.qeb", {own, shared});
  const auto root = makeNode("root", {part, makeNode("twin.qeb", {twin})});
  EXPECT_EQ(pass.run(root.get()).result, 0u);
  // Leaving geometry out must not alter the scene in memory: both meshes are back in their
  // original slots after the run.
  EXPECT_EQ(part->getChild(0), own.get());
  EXPECT_EQ(part->getChild(1), shared.get());
  const auto saved = readBack(folder.file("part.qeb"));
  ASSERT_EQ(saved.size(), 1u);
  auto* node = dynamic_cast<qz::qzNode*>(saved[0].get());
  ASSERT_NE(node, nullptr);
  // The omitted mesh leaves a null child in slot 0 instead of closing the gap, so `shared` keeps
  // index 1 in the file.
  ASSERT_EQ(node->getNbChildren(), 2);
  EXPECT_EQ(node->getChild(0), nullptr);
  ASSERT_NE(node->getChild(1), nullptr);
  EXPECT_EQ(node->getChild(1)->GetName(), "shared");
}

TEST(BatchFile, ASaveThatFailsIsReportedAndTheRunGoesOn) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  FilePass pass(folder.path());
  pass.parameters.setDoNotStreamAlreadyStreamedNodes(true);
  const auto own = namedGrid(3, "own");
  const auto part = makeNode("part.qeb", {own, namedGrid(2, "kept")});
  const auto root = makeNode("root", {part, makeNode("other.qeb", {namedGrid(2, "o")})});
  qztest::LogCapture log;
  PassOutcome outcome;
  {
    // No file may grow past a few bytes: every save fails part-way.
    qztest::ScopedFileSizeLimit limit(16);
    // The limit ends with this block, so the checks below run without it; outcome is declared
    // outside to survive it.
    outcome = pass.run(root.get());
  }
  EXPECT_EQ(outcome.result, unsigned(RESULT_DUMP_MESH_ERROR));
  EXPECT_TRUE(log.has(qz::DEBUG, "", "writeBatchFile fail to save file " + folder.file("part.qeb")));
  // The second child's save is attempted and reported too, so one failure does not end the run.
  EXPECT_TRUE(log.has(qz::DEBUG, "", "writeBatchFile fail to save file " + folder.file("other.qeb")));
  EXPECT_EQ(part->getChild(0), own.get()) << "the detached geometry is back";
  EXPECT_EQ(outcome.filesLeft, 1u);
}
