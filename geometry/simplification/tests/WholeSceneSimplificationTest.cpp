// The whole-scene driver: counting, ratios turned into removal targets,
// the parameter log, the dump file, the parts saved when there is nothing
// to simplify, and runs end to end with the export's settings.

#include "PassTestSupport.h"
#include "qzSceneTriangleCount.h"
#include "qzSortDuration.h"

#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <qzSimplificationLib/MultiPassSimplification.h>
#include <qzSimplificationLib/qzInstanceCounterMetadata.h>
#include <qzSimplificationLib/qzSimplificationLibInit.h>

#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzMeshManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace MultiPassSimplification;
using namespace passtest;

namespace {

/// A root of `parts` part nodes "part<i>.qeb", each holding one wavy grid
/// of 2 n² triangles, a wave of its own so that no two parts tie in the
/// cost order; part i stands 1 + i % instancesModulo times in the model,
/// its counter on the part and on the mesh, as the export does.
qz::qzPointer<qz::qzNode> partsScene(int parts, int n, std::uint32_t instancesModulo = 1) {
  qz::qzPointer<qz::qzNode> root = makeNode("root");
  for (int i = 0; i < parts; ++i) {
    const std::string name = "part" + std::to_string(i) + ".qeb";
    // Steps of 0.003 run from 0.05 for part 0 to 0.197 for part 49. Equal waves would leave open
    // which part loses a triangle first, and the tests that bound or compare the counts of single
    // parts need that settled.
    const float amplitude = 0.05f + 0.003f * float(i);
    qz::qzPointer<qz::qzTriMesh> mesh =
        simplificationtest::makeGrid(n, simplificationtest::positionsOnly(), [amplitude](float x, float y) {
          return amplitude * std::sin(5.0f * x + 1.3f * y) + 0.02f * x * y;
        });
    mesh->SetName(name + "-mesh");
    qz::qzPointer<qz::qzNode> part = makeNode(name, {mesh.get()});
    // A modulo of 4 gives the counts 1, 2, 3, 4, 1 and so on, while the default of 1 gives 1
    // throughout. One counter object serves both the part and its mesh.
    qz::qzPointer<qz::qzInstanceCounterMetadata> counter = new qz::qzInstanceCounterMetadata(1 + i % instancesModulo);
    part->setMetadata(counter.get());
    part->getChild(0)->setMetadata(counter.get());
    root->attachChild(part.get());
  }
  return root;
}

// Reads slot 0 of a part, where a run leaves its result: the mesh itself, a level-of-detail node,
// or null once the mesh is simplified away. The cast is not checked, so `part` must index a child
// of the root that is a qzNode.
qz::qzSpatial* partContent(qz::qzNode& root, int part) {
  return dynamic_cast<qz::qzNode*>(root.getChild(part))->getChild(0);
}

// Keeps the debug messages in the order they were logged, so that a test can compare them by
// position without lines of other severities in between.
std::vector<std::string> debugLines(const qztest::LogCapture& log) {
  std::vector<std::string> lines;
  for (const auto& line : log.lines())
    if (line.type == qz::DEBUG) lines.push_back(line.message);
  return lines;
}

/// The triangles a part's content shows at its finest simplified level.
int finestTriangles(qz::qzSpatial* content) {
  // A bare mesh is its own finest level. In a level-of-detail node the last child is taken, as the
  // original stands first and the simplified level after it. Null content falls through both casts
  // to -1.
  if (auto* mesh = dynamic_cast<qz::qzTriMesh*>(content)) return mesh->GetTriangleQuantity();
  auto* node = dynamic_cast<qz::qzLODNode*>(content);
  if (!node || node->getNbChildren() == 0) return -1;
  auto* level = dynamic_cast<qz::qzTriMesh*>(node->getChild(node->getNbChildren() - 1));
  return level ? level->GetTriangleQuantity() : -1;
}

} // namespace

// A ratio up to 1 is the share of N to keep, and a larger one is an absolute number of triangles
// to keep; the target is N minus that. So 0.25 of 1,000,000 removes 750,000, while 1.5 keeps a
// single triangle and removes 999,999.
TEST(WholeScene, RatiosBecomeSortedUniqueRemovalTargets) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::uint64_t n;
    std::vector<float> ratios;
    std::vector<std::uint64_t> targets;
  };
  // Equal targets merge and the rest are sorted upwards, so {0.5, 0.5, 1} gives {0, 500000}.
  // Budgets above N, infinity included, remove nothing; negative, zero and NaN ratios keep
  // nothing. In the 5e9 case neighbouring floats lie 512 apart, so the kept count lands 256 below
  // 4.5e9 and the target 256 above 5e8.
  const Case cases[] = {
      {1000000, {1.0f}, {0}},
      {1000000, {0.5f, 0.5f, 1.0f}, {0, 500000}},
      {1000000, {0.25f, 0.75f}, {250000, 750000}},
      {1000000, {1.5f}, {999999}},
      {1000000, {2000000.0f}, {0}},
      {1000000, {-1.0f, nan, 0.0f}, {1000000}},
      {1000000, {std::numeric_limits<float>::infinity(), 1e30f}, {0}},
      // float(N) drops the low bits from 2^24 on: 1 still keeps them all.
      {16777217, {1.0f}, {0}},
      {100000001, {1.0f}, {0}},
      // N beyond 32 bits: 5e9 x 0.9 in single precision keeps 4,499,999,744.
      {5000000000ull, {0.9f}, {500000256}},
      {0, {0.5f, 3.0f}, {0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(::testing::Message() << "N " << test.n << ", first ratio " << test.ratios[0]);
    EXPECT_EQ(RemovalTargets(test.n, test.ratios), test.targets);
  }
}

TEST(WholeScene, TheSceneIsCountedInSixtyFourBitsWithItsInstanceCounts) {
  // 20,000 triangles instanced 250,000 times: 5e9, past 32 bits.
  const auto big = stripMesh(20000);
  // The product no longer fits 32 bits, whose largest value is 4,294,967,295, so a narrower sum
  // would wrap and miss the expected total.
  big->setMetadata(new qz::qzInstanceCounterMetadata(250000));
  const auto plain = stripMesh(7);
  // A mesh without a counter counts once; a null child is skipped.
  const auto root = makeNode("root", {big.get(), makeNode("part", {plain.get()}).get()});
  // Raising the child count by one without setting the new slot leaves a null child at the end,
  // which the count has to step over.
  root->setNbChildren(root->getNbChildren() + 1);
  const tSceneTriangleCount count = tSceneTriangleCount::Count(root.get());
  EXPECT_EQ(count.mMeshes, 2u);
  EXPECT_EQ(count.mPlainTriangles, 20000u + 7u);
  EXPECT_EQ(count.mInstancedTriangles, 5000000000ull + 7u);
  // A null root is valid input and yields zero counts.
  EXPECT_EQ(tSceneTriangleCount::Count(nullptr).mMeshes, 0u);
  // A mesh alone is its own scene.
  EXPECT_EQ(tSceneTriangleCount::Count(plain.get()).mPlainTriangles, 7u);

  // Deep rather than big: a chain of 100,000 nodes costs no call depth.
  qz::qzPointer<qz::qzNode> chain = makeNode("bottom", {stripMesh(3).get()});
  // Each turn wraps the chain so far in a new parent, so the single mesh ends up 100,000 links
  // down. A count that called itself per level would risk running out of stack here.
  for (int depth = 0; depth < 100000; ++depth) chain = makeNode("link", {chain.get()});
  EXPECT_EQ(tSceneTriangleCount::Count(chain.get()).mPlainTriangles, 3u);
}

// The expected texts fix what is dropped. From a minute on the milliseconds go (65,020 ms is "1m
// 5s"), and from an hour on the seconds go too (3,661,000 ms is "1h 1m"). Zero units at the end
// are left out, but one between two shown units stays, as in "1d 0h 1m".
TEST(WholeScene, SortDurationsShowTheirLargestUnits) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0ms"},       {7, "7ms"},       {1500, "1s 500ms"},    {60000, "1m"},
      {65020, "1m 5s"}, {3600000, "1h"}, {3661000, "1h 1m"},    {90061000, "1d 1h 1m"},
      {86400000, "1d"}, {1000, "1s"},    {86460000, "1d 0h 1m"},
  };
  for (const auto& [ms, text] : cases) EXPECT_EQ(SortDurationText(ms), text) << ms;
}

TEST(WholeScene, AnEmptyRatioListIsRefusedBeforeAnythingIsCountedOrLogged) {
  ScopedObjectLocking locking;
  qztest::LogCapture log;
  const auto root = partsScene(2, 3);
  qz::qzSpatial* before = partContent(*root, 0);
  // With -1 the notifier lets a run go through: the export test below uses the same value and
  // expects a result of 0. The refusal here therefore comes from the empty list and not from a
  // cancel.
  CancelAtPoll notifier(-1);
  tSimplificationAttributes settings;
  settings.mProgressNotifier = &notifier;
  EXPECT_EQ(simplifyMeshes(root.get(), {}, settings, false), unsigned(RESULT_INVALID_RATIO));
  // Even the input triangle counts, the first lines of a normal run, must be absent, which shows
  // that the check on the ratios comes before them.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(partContent(*root, 0), before);
}

TEST(WholeScene, TheParameterLogNamesTheCostMapInUse) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  const std::string dumpFile = folder.file("smpl.qeb");
  // The round with the dump has to come first. The folder outlives both rounds, and the check at
  // the end that the file exists is met in the second round by the file the first one left.
  for (const bool withDump : {true, false}) {
    SCOPED_TRACE(withDump);
    // Two grids of 4 x 4 cells give 64 plain triangles. With counters 1 and 2 they make 32 + 64 =
    // 96 instanced ones, and the ratio of 0.5 applies to the 96, hence the 48 to remove further
    // down.
    const auto root = partsScene(2, 4, 2);  // 32 triangles each, the second twice
    tSimplificationAttributes settings;
    settings.mUtf8DumpFile = withDump ? &dumpFile : nullptr;
    settings.mMinNoTrianglesPerJob = 20;
    // The division in the expected chunk size is an integer one: 1000 / 16 is 62.5, logged as 62.
    settings.mCostReadBufferSize = 1000;
    qztest::LogCapture log;
    EXPECT_EQ(simplifyMeshes(root.get(), {0.5f}, settings, false), 0u);
    const std::vector<std::string> lines = debugLines(log);
    const std::vector<std::string> expected = {
        "Input triangle count 64",
        "Input triangle count (instanciated) 96",
        "pass parameters ",
        "mKeepOriginalData :0",
        "mUtf8OutputDirectory :null",
        "mDumpMeshFiles :0",
        "mMinNoTrianglesPerJob :20",
        "mDoNotStreamAlreadyStreamedNodes :0",
        "mChunkSize :62",  // 1000 / (8 x 2)
        withDump ? "mEdgeCostMap :null" : "mEdgeCostMap :non null",
        withDump ? "mDumpableEdgeCostMap :non null" : "mDumpableEdgeCostMap :null",
        "first pass :",
    };
    // Two more lines are needed after the fixed block, the sort duration and the removal target.
    // Stopping here also keeps the range built from `lines` below within bounds.
    ASSERT_GE(lines.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected);
    // Matched by its beginning, since the duration that follows differs from run to run. The
    // target must be the very next debug line.
    const auto sorted = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& line) { return line.rfind("Sort costs in ", 0) == 0; });
    ASSERT_NE(sorted, lines.end());
    ASSERT_NE(sorted + 1, lines.end());
    EXPECT_EQ(sorted[1], "Triangle to remove [48]");
    EXPECT_TRUE(log.has(qz::INFO, "", "processing simplification second pass"));
    EXPECT_EQ(std::filesystem::exists(dumpFile), true) << "the dump file stays on disk";
    for (int part = 0; part < 2; ++part) EXPECT_LT(finestTriangles(partContent(*root, part)), 32) << part;
  }
}

TEST(WholeScene, ADumpFileThatCannotBeOpenedOrWrittenEndsTheRunBeforeTheSecondPass) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  struct Case {
    std::string path;
    /// What the standard error stream receives first.
    std::string error;
  };
  // The subfolder "missing" is not created, so opening a file in it fails.
  const std::string missing = folder.file("missing/smpl.qeb");
  const Case cases[] = {
      {missing, "error on opening dump file: " + missing + "\n"},
      // Opens, but every write fails: the writer reports it, the pass
      // carries the bit and the run stops there.
      {"/dev/full", "..error writing at: "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    const auto root = partsScene(2, 3);
    // Taken before the run, to show afterwards that the part still holds the same mesh object.
    qz::qzSpatial* before = partContent(*root, 0);
    tSimplificationAttributes settings;
    // The settings store the address of the path, so the string must outlive the run; it lives in
    // the table of cases.
    settings.mUtf8DumpFile = &test.path;
    settings.mMinNoTrianglesPerJob = 5;
    qztest::LogCapture log;
    StreamCapture err(std::cerr);
    EXPECT_EQ(simplifyMeshes(root.get(), {0.5f}, settings, false), unsigned(RESULT_DUMP_FILE_ERROR));
    // Compares just the beginning, because the write error goes on with text that this test does
    // not fix.
    EXPECT_EQ(err.text().substr(0, test.error.size()), test.error) << err.text();
    EXPECT_EQ(log.count("processing simplification second pass"), 0);
    EXPECT_EQ(partContent(*root, 0), before);
    // A grid of 3 x 3 cells has 18 triangles, so the failed run has not changed the mesh in place
    // either.
    EXPECT_EQ(dynamic_cast<qz::qzTriMesh*>(before)->GetTriangleQuantity(), 18);
  }
}

TEST(WholeScene, RatiosDecideTheLevelsEveryMeshGets) {
  ScopedObjectLocking locking;
  // What a part's slot holds after the run: the mesh with its old buffer, the same mesh with fewer
  // triangles (or nothing), or a node with the original as level 0 and a simplified mesh as level
  // 1.
  enum Shape { kUntouched, kReduced, kOriginalFirst };
  struct Case {
    const char* what;
    std::vector<float> ratios;
    // Null stands for a run without a second pass, so there is no such line to look for.
    const char* targets;  // the log line, N = 2 x 50 = 100
    Shape shape;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The targets follow from N = 100. The repeated half and the 1 become {0, 50}: the 0 asks for
  // the original as a level of its own, and the 50 is the number the log line shows. A budget of
  // 1.5 keeps one triangle, so 99 go.
  const Case cases[] = {
      {"keep all", {1.0f}, nullptr, kUntouched},
      {"beyond N", {2000000.0f}, nullptr, kUntouched},
      {"a repeated half and keep all", {0.5f, 0.5f, 1.0f}, "Triangle to remove [50]", kOriginalFirst},
      {"an absolute budget of one", {1.5f}, "Triangle to remove [99]", kReduced},
      {"negative", {-1.0f}, "Triangle to remove [100]", kReduced},
      {"not a number", {nan}, "Triangle to remove [100]", kReduced},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const auto root = partsScene(2, 5);
    // Held, as a mesh simplified away leaves the scene.
    std::vector<qz::qzPointer<qz::qzTriMesh>> meshes;
    std::vector<qz::qzVertexBuffer*> buffers;
    for (int part = 0; part < 2; ++part) {
      meshes.push_back(dynamic_cast<qz::qzTriMesh*>(partContent(*root, part)));
      buffers.push_back(meshes.back()->getVertexBuffer().get());
    }
    tSimplificationAttributes settings;
    settings.mMinNoTrianglesPerJob = 10;
    qztest::LogCapture log;
    EXPECT_EQ(simplifyMeshes(root.get(), test.ratios, settings, false), 0u);
    // Whether the second pass runs is decided by the targets: when 0 is the sole one, the run
    // still succeeds but ends without it.
    EXPECT_EQ(log.count("processing simplification second pass"), test.targets ? 1 : 0);
    if (test.targets) {
      EXPECT_EQ(log.count(test.targets), 1);
    }
    for (int part = 0; part < 2; ++part) {
      SCOPED_TRACE(part);
      qz::qzSpatial* content = partContent(*root, part);
      switch (test.shape) {
      case kUntouched:
        // Both the mesh object and its vertex buffer must be the old ones, so a rebuilt but equal
        // mesh would fail as well.
        EXPECT_EQ(content, meshes[part].get());
        EXPECT_EQ(meshes[part]->getVertexBuffer().get(), buffers[part]);
        break;
      case kReduced:
        // Simplified as far as its log allows: fewer triangles in new
        // buffers, or gone when nothing is left.
        if (content) {
          // With a single level there is no node around it: the mesh object stays in its slot and
          // takes new buffers.
          EXPECT_EQ(content, meshes[part].get());
          EXPECT_NE(meshes[part]->getVertexBuffer().get(), buffers[part]);
          EXPECT_LT(meshes[part]->GetTriangleQuantity(), 10);
        }
        break;
      case kOriginalFirst: {
        auto* levels = dynamic_cast<qz::qzLODNode*>(content);
        // Ends the test before the node is used if the slot holds something else.
        ASSERT_NE(levels, nullptr);
        ASSERT_EQ(levels->getNbChildren(), 2);
        EXPECT_EQ(levels->getChild(0), meshes[part].get());
        EXPECT_EQ(meshes[part]->GetTriangleQuantity(), 50);
        const int kept = finestTriangles(levels);
        // Removing 50 of 100 triangles leaves about 25 per part. The two waves differ, so one part
        // may give up a few more than the other, and the range allows 3 either way.
        EXPECT_GE(kept, 22);
        EXPECT_LE(kept, 28);
        break;
      }
      }
    }
  }
}

TEST(WholeScene, WithNothingToSimplifyThePartsAreSavedAsTheyAre) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  const std::string output = folder.path();
  const auto root = partsScene(2, 3);
  // A name from the part records that would leave the folder is not used.
  root->attachChild(makeNode("..", {namedGrid(2, "escape").get()}).get());
  // A part without children gets no file.
  root->attachChild(makeNode("empty.qeb").get());
  // A part whose first slot is empty has nothing to save: a file written
  // from the empty slot would not load back.
  qz::qzPointer<qz::qzNode> hole = makeNode("hole.qeb");
  // Two slots with just the second one filled leave slot 0 null, although the part does hold a
  // mesh.
  hole->setNbChildren(2);
  hole->setChild(1, namedGrid(2, "second").get());
  root->attachChild(hole.get());
  tSimplificationAttributes settings;
  settings.mUtf8OutputDirectory = &output;
  qztest::LogCapture log;
  // A ratio of 1 gives the sole target 0, so this run saves the parts without simplifying. Parts
  // that could not be saved are logged as critical, yet the result stays 0.
  EXPECT_EQ(simplifyMeshes(root.get(), {1.0f}, settings, false), 0u);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(output)) names.insert(entry.path().filename());
  // Comparing the whole set also shows that neither the empty part nor the one with the hole left
  // a file behind.
  EXPECT_EQ(names, (std::set<std::string>{"part0.qeb", "part1.qeb"}));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to save " + output + "/.."));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to save " + output + "/hole.qeb"));
  qz::qzMeshManager::tObjects objects;
  // Loads one file back, to show that it holds the mesh under its own name and not just that a
  // file of that name exists.
  ASSERT_TRUE(qz::qzIoManager::edit().editMeshManager().loadMeshes(objects, output + "/part1.qeb", nullptr, {}));
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]->GetName(), "part1.qeb-mesh");
  EXPECT_FALSE(log.has(qz::DEBUG, "", "first pass :")) << "no pass runs";
}

TEST(WholeScene, TheExportsSettingsSimplifyAnInstancedSceneFromTheDumpFileAsFromMemory) {
  ScopedObjectLocking locking;
  // The data file's parts carry counters, read back through the factory.
  qz::initializeQzSimplificationLibrary();
  constexpr int kParts = 50;
  // The counts left per part, in part order, keyed by whether the run used the dump file.
  std::map<bool, std::vector<int>> kept;
  for (const bool withDump : {true, false}) {
    SCOPED_TRACE(withDump);
    // A new folder for each round, unlike in the parameter log test. Parts are appended to a batch
    // file here, so a shared folder would let the second round meet the meshes of the first.
    qztest::ScopedTempDir folder;
    const std::string output = folder.path();
    const std::string dumpFile = folder.file("smpl.qeb");
    // Fifty grids of 72 triangles make 3,600 plain ones. The counters cycle through 1 to 4 and add
    // up to 123, which makes 8,856 instanced triangles.
    const auto root = partsScene(kParts, 6, 4);
    std::vector<qz::qzVertexBuffer*> before;
    for (int part = 0; part < kParts; ++part)
      before.push_back(dynamic_cast<qz::qzTriMesh*>(partContent(*root, part))->getVertexBuffer().get());
    qz::qzPointer<qz::qzVertexBuffer> weights = CreateDefaultWeights(NormalsAndTCoords());
    CancelAtPoll notifier(-1);
    tSimplificationAttributes settings = CreateDefaultSimplificationAttributes();
    settings.mWeights = weights.get();
    settings.mUtf8DumpFile = withDump ? &dumpFile : nullptr;
    settings.mUtf8OutputDirectory = &output;
    settings.mProgressNotifier = &notifier;
    settings.mNoThreads = 3;
    settings.mMaxLoadedMeshes = 0;
    settings.mMaxLoadedBytes = 16777216;
    // Higher than both the plain and the instanced total of this scene.
    settings.mMinNoTrianglesPerJob = 10000;
    // The parts go into the shared file data.qeb, read back below, instead of one file per part.
    settings.setAppendToBatchFiles(true);
    EXPECT_EQ(simplifyMeshes(root.get(), {0.4f}, settings, true), 0u);

    for (int part = 0; part < kParts; ++part) {
      // A single ratio below 1 yields no original level, so the slot must hold a mesh and not a
      // level-of-detail node.
      auto* mesh = dynamic_cast<qz::qzTriMesh*>(partContent(*root, part));
      ASSERT_NE(mesh, nullptr) << part;
      EXPECT_NE(mesh->getVertexBuffer().get(), before[part]) << part;
      kept[withDump].push_back(mesh->GetTriangleQuantity());
    }
    qz::qzMeshManager::tObjects objects;
    ASSERT_TRUE(qz::qzIoManager::edit().editMeshManager().loadMeshes(objects, output + "/data.qeb", nullptr, {}));
    std::set<std::string> names;
    for (const auto& object : objects) names.insert(object->GetName());
    // Checked together with the number of objects: 50 names among 50 objects mean that each part
    // was saved exactly once, with no duplicate hiding a missing one.
    EXPECT_EQ(names.size(), std::size_t(kParts));
    EXPECT_EQ(objects.size(), std::size_t(kParts));
  }
  // Compares the parts one by one, so equal totals spread differently over the parts would fail.
  EXPECT_EQ(kept[true], kept[false]);
  // Comes after the loop, when the scenes and loaded objects of both rounds are already released.
  qz::terminateQzSimplificationLibrary();
}

TEST(WholeScene, ACancelInTheFirstPassEndsTheRunBeforeTheSecond) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  const std::string dumpFile = folder.file("smpl.qeb");
  // Both rounds share this scene. That works because a canceled run must leave it unchanged, so
  // the second round starts from the same 72 triangles per part.
  const auto root = partsScene(6, 6);
  qz::qzSpatial* before = partContent(*root, 3);
  const int triangles = dynamic_cast<qz::qzTriMesh*>(before)->GetTriangleQuantity();
  // The cast gives both entries the same pointer type, without which the list's type could not be
  // deduced.
  for (const std::string* dump : {&dumpFile, static_cast<const std::string*>(nullptr)}) {
    // Built anew in each round, so that the second run does not start with the polls of the first.
    CancelAtPoll notifier(2);
    tSimplificationAttributes settings;
    settings.mUtf8DumpFile = dump;
    settings.mProgressNotifier = &notifier;
    settings.mMinNoTrianglesPerJob = 50;
    settings.mNoThreads = 2;
    qztest::LogCapture log;
    EXPECT_EQ(simplifyMeshes(root.get(), {0.5f}, settings, false), unsigned(RESULT_CANCELED));
    EXPECT_EQ(log.count("processing simplification second pass"), 0);
    EXPECT_EQ(partContent(*root, 3), before);
    EXPECT_EQ(dynamic_cast<qz::qzTriMesh*>(before)->GetTriangleQuantity(), triangles);
  }
}
