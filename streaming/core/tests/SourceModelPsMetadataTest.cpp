/*
 * Checks how a product structure is recorded from a scene graph, written to a stream, read back
 * and rebuilt into a scene. The structure is a tree of nodes whose locations name a mesh by index,
 * plus a vertex range and an index range inside it. Recording looks up each mesh in a location map
 * and keeps more or less of the tree depending on the level. Rebuilding goes the other way: it
 * copies the ranges out of a mesh list, so the order of that list must match the mesh indices in
 * the locations. Scene supplies a small graph for recording, while leafWith skips recording and
 * sets locations by hand. The stream tests cover the exact layout, truncation, false counts and
 * nesting depth.
 */
#include <LiveGenCore/SourceModelPsMetadata.h>

#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestScenes.h"
#include "TruncationCheck.h"

#include <qzSceneGraph/qzSemanticMetaData.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

using of::SourceModelPsMetadata;
using livegentest::indices;
using livegentest::line;
using livegentest::vertices;
using Location = SourceModelPsMetadata::GeometryDataLocation;
using PsNode = SourceModelPsMetadata::Node;

namespace {

// Returns a raw pointer, so the caller has to store it in a qzPointer or attach it to a parent.
// Without a key the node gets no semantic record at all, which the rebuild test relies on for
// "sub".
qz::qzNode* namedNode(const std::string& name, const char* key = nullptr) {
  auto* node = new qz::qzNode();
  node->SetName(name);
  if (key) {
    auto* semantic = new qz::qzSemanticMetaData();
    semantic->edit()[key] = std::int64_t(7);
    node->setMetadata(semantic);
  }
  return node;
}

/// root "top" (metadata) holding meshes a and b and a sub-node "sub" with
/// mesh c; "sub" carries a loader marker of the given kind (none for -1).
struct Scene {
  explicit Scene(int loaderKind = -1) {
    root = namedNode("top", "weight");
    sub = namedNode("sub");
    if (loaderKind >= 0) {
      // The marker goes on "sub" only, so flattening can be seen there while the root keeps its
      // children.
      auto* marker = new of::CaoMeshLoaderMetadata();
      marker->mLoaderKind = std::uint8_t(loaderKind);
      sub->setMetadata(marker);
    }
    for (int i = 0; i < 3; ++i) {
      meshes[i] = new qz::qzGeometry(vertices(line(3)), indices({0, 1, 2}));
      // Mesh 2, for example, gets mesh index 2, first vertex 20, three vertices and indices 0 to
      // 2. The differing values let a test tell which location was recorded. The first vertices 10
      // and 20 lie outside these 3-vertex meshes, which recording accepts but a rebuild would
      // refuse.
      map[meshes[i]] = Location{std::uint32_t(i), std::uint32_t(10 * i), 3, 0, 3};
    }
    // The attach order fixes the child order: tests find "sub" as child 2.
    root->attachChild(meshes[0]);
    root->attachChild(meshes[1]);
    root->attachChild(sub.get());
    sub->attachChild(meshes[2]);
  }
  // The scene holds its own references, so tests can reach the sub-node and the meshes directly
  // and use the meshes as map keys.
  qz::qzPointer<qz::qzNode> root, sub;
  qz::qzPointer<qz::qzGeometry> meshes[3];
  SourceModelPsMetadata::tLocationMap map;
};

// The index range defaults to empty, for cases that concern vertices only.
Location loc(std::uint32_t mesh, std::uint32_t first, std::uint32_t count, std::uint32_t firstIndex = 0,
             std::uint32_t indexCount = 0) {
  return {mesh, first, count, firstIndex, indexCount};
}

/// A metadata whose root is a leaf "leaf" with the given locations.
qz::qzPointer<SourceModelPsMetadata> leafWith(const std::vector<Location>& locations) {
  qz::qzPointer<SourceModelPsMetadata> ps(new SourceModelPsMetadata());
  ps->editRoot().mName = "leaf";
  ps->editRoot().mLocations = locations;
  return ps;
}

// Gives null when the child is not a geometry, so callers assert on the result before using it.
const qz::qzGeometry* geometryAt(const qz::qzNode* node, int index) {
  return dynamic_cast<const qz::qzGeometry*>(node->getChild(index));
}

} // namespace

TEST(SourceModelPsMetadata, RecordingLevels) {
  {
    Scene scene;
    SourceModelPsMetadata ps;
    // At root level the whole tree collapses into one node. It keeps the root's name and metadata
    // and collects the locations in traversal order, including the mesh below "sub".
    ASSERT_TRUE(ps.initializeFromSceneGraph(scene.root.get(), scene.map, SourceModelPsMetadata::root));
    EXPECT_EQ(ps.getRoot().mName, "top");
    EXPECT_EQ(ps.getRoot().mMetadata.size(), 1u);
    EXPECT_TRUE(ps.getRoot().mChildren.empty());
    EXPECT_EQ(ps.getRoot().mLocations,
              (std::vector<Location>{scene.map[scene.meshes[0]], scene.map[scene.meshes[1]], scene.map[scene.meshes[2]]}));
  }
  {
    Scene scene;
    SourceModelPsMetadata ps;
    // The now level collects the same three locations but drops the name and the metadata.
    ASSERT_TRUE(ps.initializeFromSceneGraph(scene.root.get(), scene.map, SourceModelPsMetadata::now));
    EXPECT_EQ(ps.getRoot().mName, "");
    EXPECT_TRUE(ps.getRoot().mMetadata.empty());
    EXPECT_EQ(ps.getRoot().mLocations.size(), 3u);
  }
  {
    Scene scene;
    SourceModelPsMetadata ps;
    // At geometry level nothing is merged: each mesh gets a node of its own with its single
    // location, and "sub" stays as a node with its mesh one level further down.
    ASSERT_TRUE(ps.initializeFromSceneGraph(scene.root.get(), scene.map, SourceModelPsMetadata::geometry));
    const PsNode& top = ps.getRoot();
    ASSERT_EQ(top.mChildren.size(), 3u);
    EXPECT_EQ(top.mChildren[0].mName, "");
    EXPECT_EQ(top.mChildren[0].mLocations, std::vector<Location>{scene.map[scene.meshes[0]]});
    EXPECT_EQ(top.mChildren[1].mLocations, std::vector<Location>{scene.map[scene.meshes[1]]});
    EXPECT_EQ(top.mChildren[2].mName, "sub");
    ASSERT_EQ(top.mChildren[2].mChildren.size(), 1u);
    EXPECT_EQ(top.mChildren[2].mChildren[0].mLocations, std::vector<Location>{scene.map[scene.meshes[2]]});
  }
  // Body and terminal-part levels flatten below a loader marker of the right kind.
  struct Case {
    SourceModelPsMetadata::SubPartLevel level;
    int kind;
    bool flattened;
  };
  // Body matches kind 1 and terminalpart matches kind 2; the other pairings, and a scene without a
  // marker, keep the full tree.
  for (const Case& c : {Case{SourceModelPsMetadata::body, 1, true}, Case{SourceModelPsMetadata::body, 2, false},
                        Case{SourceModelPsMetadata::terminalpart, 1, false},
                        Case{SourceModelPsMetadata::terminalpart, 2, true},
                        Case{SourceModelPsMetadata::body, -1, false}}) {
    Scene scene(c.kind);
    SourceModelPsMetadata ps;
    ASSERT_TRUE(ps.initializeFromSceneGraph(scene.root.get(), scene.map, c.level));
    // The checked access throws if the root was flattened too, instead of reading past the
    // children.
    const PsNode& sub = ps.getRoot().mChildren.at(2);
    EXPECT_EQ(sub.mName, "sub");
    // When flattened, "sub" holds the location itself and has no children. Otherwise it has one
    // child and no location of its own.
    EXPECT_EQ(sub.mChildren.empty(), c.flattened) << c.level << " kind " << c.kind;
    EXPECT_EQ(sub.mLocations.size(), c.flattened ? 1u : 0u);
  }
}

TEST(SourceModelPsMetadata, RecordingFailures) {
  qztest::LogCapture log;
  Scene scene;
  SourceModelPsMetadata ps;
  // One mesh missing from the map is enough to fail the whole recording, although the other two
  // can be found.
  scene.map.erase(scene.meshes[2]);
  EXPECT_FALSE(ps.initializeFromSceneGraph(scene.root.get(), scene.map, SourceModelPsMetadata::geometry));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to find trimesh in map"));
  EXPECT_FALSE(ps.initializeFromSceneGraph(nullptr, scene.map, SourceModelPsMetadata::geometry));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "SourceModelPsMetadata input should be a valid node"));
  // A mesh as the root is not a node.
  EXPECT_FALSE(ps.initializeFromSceneGraph(scene.meshes[0].get(), scene.map, SourceModelPsMetadata::root));
}

TEST(SourceModelPsMetadata, ADeepSceneIsRecordedFlatOrRefusedPastTheStructuresLevels) {
  livegentest::Registry registry;
  qztest::LogCapture log;
  SourceModelPsMetadata::tLocationMap map;
  // Builds a root, a chain of the given number of nodes and one mesh under the last of them. The
  // map is replaced on each call because it must be keyed by the new mesh. The attached mesh
  // outlives the local pointer through its parent, and the chain through the returned root.
  const auto chainWithMesh = [&map](int levels) {
    qz::qzPointer<qz::qzNode> root = namedNode("top");
    qz::qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertices(line(3)), indices({0, 1, 2}));
    map = {{mesh.get(), Location{0, 0, 3, 0, 3}}};
    qztest::appendChain(root, levels)->attachChild(mesh);
    return root;
  };
  // Flattened from the root, a million levels give the root its one location.
  {
    qz::qzPointer<SourceModelPsMetadata> ps(new SourceModelPsMetadata());
    qz::qzPointer<qz::qzNode> root = chainWithMesh(qztest::kDeepChainLevels);
    ASSERT_TRUE(ps->initializeFromSceneGraph(root, map, SourceModelPsMetadata::root));
    EXPECT_EQ(ps->getRoot().mLocations.size(), 1u);
    EXPECT_TRUE(ps->getRoot().mChildren.empty());
  }
  // Recorded level by level, the structure stops where its reader does:
  // the deepest that fits saves and loads again, one level more is refused.
  const qz::qzStreamVersion version(6, 32);
  {
    qz::qzPointer<SourceModelPsMetadata> ps(new SourceModelPsMetadata());
    // The chain's levels, the mesh's node below the last, the root above.
    qz::qzPointer<qz::qzNode> root = chainWithMesh(SourceModelPsMetadata::kMaxDepth - 2);
    ASSERT_TRUE(ps->initializeFromSceneGraph(root, map, SourceModelPsMetadata::geometry));
    // Starts as true, so the check below also proves that a successful load resets the flag.
    bool failed = true;
    EXPECT_NE(qztest::loadAlone(qztest::saveAlone(ps.get(), version), version, &failed), nullptr);
    EXPECT_FALSE(failed);
  }
  qz::qzPointer<SourceModelPsMetadata> ps(new SourceModelPsMetadata());
  // One chain level more makes the total kMaxDepth + 1, counting the root and the mesh's node.
  qz::qzPointer<qz::qzNode> root = chainWithMesh(SourceModelPsMetadata::kMaxDepth - 1);
  EXPECT_FALSE(ps->initializeFromSceneGraph(root, map, SourceModelPsMetadata::geometry));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "nested deeper than the product structure's levels"));
  // The very deep chain gets the same refusal, so the walk must not need a stack frame for each
  // level of the input.
  root = chainWithMesh(qztest::kDeepChainLevels);
  EXPECT_FALSE(ps->initializeFromSceneGraph(root, map, SourceModelPsMetadata::geometry));
}

TEST(SourceModelPsMetadata, RebuildRebasesIndicesPerMesh) {
  // Mesh 0: 20 vertices; the leaf takes vertices 10..19 (indices 10, 11, 12)
  // then 0..4 (indices 0, 1, 4).
  std::vector<std::uint32_t> materials(20, 0);
  qz::qzPointer<qz::qzGeometry> mesh0(
      new qz::qzGeometry(vertices(line(20), materials), indices({10, 11, 12, 0, 1, 4})));
  // The false argument selects 16-bit indices, which the rebuilt mesh must keep.
  qz::qzPointer<qz::qzGeometry> mesh2(new qz::qzGeometry(vertices(line(3)), indices({0, 1, 2}, false)));
  auto* state = new qz::qzMaterialState();
  state->setAlpha(0.25f);
  mesh2->setMaterialState(state, true);
  // Mesh 2 is listed first on purpose: the output is grouped by mesh and ordered by mesh index,
  // not by the order of the locations.
  const auto ps = leafWith({loc(2, 0, 3, 0, 3), loc(0, 10, 10, 0, 3), loc(0, 0, 5, 3, 3)});
  // A null mesh does no harm as long as no location refers to it.
  const std::vector<qz::qzTriMesh*> meshes{mesh0.get(), nullptr, mesh2.get()};

  qz::qzPointer<qz::qzNode> out;
  ASSERT_TRUE(ps->rebuildOriginalPs(meshes, out));
  EXPECT_EQ(out->GetName(), "leaf");
  ASSERT_EQ(out->getNbChildren(), 2);
  const qz::qzGeometry* first = geometryAt(out.get(), 0);
  ASSERT_NE(first, nullptr);
  // Both ranges of mesh 0 end up in one geometry: 10 + 5 vertices.
  EXPECT_EQ(first->getVertexBuffer()->GetVertexQuantity(), 15);
  const std::int32_t* copied = first->getIndexBuffer()->getData();
  // Each index loses the first vertex of its range and gains the number of vertices copied before
  // it. The first range turns 10, 11, 12 into 0, 1, 2. The second starts after ten copied
  // vertices, so 0, 1, 4 become 10, 11, 14.
  EXPECT_EQ(std::vector<std::int32_t>(copied, copied + 6), (std::vector<std::int32_t>{0, 1, 2, 10, 11, 14}));
  EXPECT_EQ(first->getVertexBuffer()->Position3(0)[0], 10.0f);
  // Vertex 14 is the last of the second range, which was vertex 4 of the source mesh.
  EXPECT_EQ(first->getVertexBuffer()->Position3(14)[0], 4.0f);
  const qz::qzGeometry* second = geometryAt(out.get(), 1);
  ASSERT_NE(second, nullptr) << "mesh 2 comes after mesh 0";
  EXPECT_EQ(second->getIndexBuffer()->GetIndexType(), qz::qzIndexBuffer::IBT_16);
  EXPECT_EQ(second->getIndexBuffer()->GetShortData()[2], 2);
  // The material state is shared with the source mesh, not copied.
  EXPECT_EQ(second->getMaterialState(), state);
  EXPECT_EQ(second->GetName(), "leaf");
}

TEST(SourceModelPsMetadata, RebuildRefusesWhatLiesOutsideItsMesh) {
  // The second triangle uses vertices 30, 31 and 39, so a location with first index 3 must cover
  // 30 to 39.
  qz::qzPointer<qz::qzGeometry> mesh(new qz::qzGeometry(vertices(line(40)), indices({0, 1, 2, 30, 31, 39})));
  // 65540 vertices with 16-bit indices: rebased indices past 65535 do not fit.
  qz::qzPointer<qz::qzGeometry> big(new qz::qzGeometry(vertices(line(65540)), indices({1, 2, 3}, false)));
  struct Case {
    const char* what;
    std::vector<Location> locations;
    bool ok;
  };
  // The sums are chosen to look harmless once wrapped. 0xFFFFFFF0 + 0x20 is 0x10 in 32 bits, well
  // inside 40 vertices, and 0xFFFFFFFF + 2 is 1, inside the six indices. For the index checks, the
  // range 31 to 39 misses index 30, and the range 0 to 1 misses index 2. The last case adds up to
  // 4097 MiB, which is only 1 MiB after wrapping at 32 bits.
  const Case cases[] = {
      {"in range", {loc(0, 30, 10, 3, 3)}, true},
      {"first + count wraps 32 bits", {loc(0, 0xFFFFFFF0u, 0x20, 0, 0)}, false},
      {"index range wraps", {loc(0, 0, 3, 0xFFFFFFFFu, 2)}, false},
      {"index below its range", {loc(0, 31, 9, 3, 3)}, false},
      {"index beyond its range", {loc(0, 0, 2, 0, 3)}, false},
      {"mesh index", {loc(3, 0, 1)}, false},
      {"null mesh", {loc(2, 0, 1)}, false},
      {"16-bit rebased past 65535", {loc(1, 0, 65536), loc(1, 1, 3, 0, 1)}, false},
      {"16-bit rebased to 65535", {loc(1, 0, 65535), loc(1, 1, 3, 0, 1)}, true},
      {"16-bit rebased below the limit", {loc(1, 0, 100), loc(1, 1, 3, 0, 3)}, true},
      // 4097 copies of 1 MiB: a vertex count that fits an int, bytes that do not.
      {"vertex bytes past the int range", std::vector<Location>(4097, loc(1, 0, 65536)), false},
  };
  // Mesh index 0 is the small mesh, 1 the 16-bit one, 2 a null entry, and 3 lies past the end of
  // the list.
  const std::vector<qz::qzTriMesh*> meshes{mesh.get(), big.get(), nullptr};
  for (const Case& c : cases) {
    qz::qzPointer<qz::qzNode> out;
    // In the 16-bit cases the second location rebases index 1 to 1 - 1 plus the vertices already
    // copied. After 65536 vertices that is 65536 and is refused; after 65535 it is 65535, the
    // largest value that fits. After 100 vertices, indices 1, 2, 3 become 100, 101, 102.
    EXPECT_EQ(leafWith(c.locations)->rebuildOriginalPs(meshes, out), c.ok) << c.what;
  }
}

TEST(SourceModelPsMetadata, TreeRebuildKeepsShapeNamesAndMetadata) {
  Scene scene;
  SourceModelPsMetadata ps;
  // Moves the vertex ranges back to 0, because each mesh has only three vertices and the fixture's
  // offsets of 10 and 20 would make the rebuild fail.
  for (auto& [mesh, location] : scene.map) location = Location{location.mMeshIndex, 0, 3, 0, 3};
  ASSERT_TRUE(ps.initializeFromSceneGraph(scene.root.get(), scene.map, SourceModelPsMetadata::geometry));
  std::vector<qz::qzTriMesh*> meshes;
  // Keeps the fixture's order, so that position i in the list is mesh index i.
  for (auto& mesh : scene.meshes) meshes.push_back(mesh.get());
  qz::qzPointer<qz::qzNode> out;
  ASSERT_TRUE(ps.rebuildOriginalPs(meshes, out));
  EXPECT_EQ(out->GetName(), "top");
  // Id 3 is the semantic record, which holds the node's recorded metadata; id 24 further down is
  // the loader marker.
  ASSERT_NE(out->getMetadata(3), nullptr);
  ASSERT_EQ(out->getNbChildren(), 3);
  const auto* sub = dynamic_cast<const qz::qzNode*>(out->getChild(2));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetName(), "sub");
  EXPECT_EQ(sub->getMetadata(3), nullptr) << "no metadata, no semantic record";
  ASSERT_EQ(sub->getNbChildren(), 1);

  // Empty metadata removes a semantic record and keeps the others.
  qz::qzPointer<qz::qzNode> target(namedNode("x", "k"));
  target->setMetadata(new of::CaoMeshLoaderMetadata());
  // Its metadata map is empty, which has to act as a removal and not as "leave unchanged".
  PsNode plain;
  plain.mName = "renamed";
  plain.setNameAndMetadataToSpatial(target.get());
  EXPECT_EQ(target->GetName(), "renamed");
  EXPECT_EQ(target->getMetadata(3), nullptr);
  EXPECT_NE(target->getMetadata(24), nullptr);
}

TEST(SourceModelPsMetadata, StreamRoundTripAndTruncation) {
  livegentest::Registry registry;
  Scene scene;
  qz::qzPointer<SourceModelPsMetadata> ps(new SourceModelPsMetadata());
  ASSERT_TRUE(ps->initializeFromSceneGraph(scene.root.get(), scene.map, SourceModelPsMetadata::geometry));
  const qz::qzStreamVersion version = qz::qzStreamVersion::Output();
  const std::string bytes = qztest::saveAlone(ps.get(), version);
  ASSERT_FALSE(bytes.empty()) << "a save writes exactly GetDiskUsed bytes or fails";
  qz::qzBaseStream sizing;
  // The size is asked for with the version used for the save, so that both describe the same
  // layout.
  sizing.SetVersion(version);
  // The 13 extra bytes are framing around the object that GetDiskUsed does not count.
  EXPECT_EQ(bytes.size(), 13u + std::size_t(ps->GetDiskUsed(sizing)));
  const auto loaded = qztest::loadAlone(bytes, version);
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(ps->Equals(loaded.get()));
  EXPECT_EQ(static_cast<SourceModelPsMetadata*>(loaded.get())->getSubPartLevel(), SourceModelPsMetadata::geometry);

  qz::qzRttiInterface* clone = nullptr;
  ASSERT_TRUE(ps->Clone(clone));
  // Clone hands back a raw pointer through its argument; the smart pointer takes it over so that
  // it is released.
  qz::qzPointer<qz::qzRttiInterface> hold(clone);
  EXPECT_TRUE(ps->Equals(clone));
  // Changes a location two levels down in the original. The inequality shows both that Equals
  // compares the whole tree and that the clone shares no nodes with it.
  ps->editRoot().mChildren[2].mChildren[0].mLocations[0].mIndexCount = 9;
  EXPECT_FALSE(ps->Equals(clone));
  // A non-null target of another type must be refused, not written into.
  qz::qzRttiInterface* other = scene.root.get();
  EXPECT_FALSE(ps->Clone(other));

  qztest::expectEveryTruncationFailsOrEndsOnARecord(ps.get(), version);
}

TEST(SourceModelPsMetadata, GoldenRecord) {
  qz::qzPointer<SourceModelPsMetadata> ps(new SourceModelPsMetadata());
  ps->editRoot().mName = "top";
  ps->editRoot().mMetadata["k"] = "v";
  ps->editRoot().mChildren.emplace_back();
  ps->editRoot().mChildren[0].mLocations.push_back(loc(1, 2, 3, 4, 5));
  qztest::Bytes bytes;
  bytes.marker().objectPart(*ps, true, "");
  // A node is written as name, metadata count and pairs, child count, the children in the same
  // form, then the location count with five words for each location. The children come before the
  // node's own locations, so the final zero belongs to the root.
  bytes.i32(0)                                                  // level
      .str("top").u32(1).str("k").i32(qz::qzVariant::STRING).str("v") // name, metadata
      .u32(1)                                                   // one child
      .str("").u32(0).u32(0).u32(1).u32(1).u32(2).u32(3).u32(4).u32(5)
      .u32(0);                                                  // root's locations
  bytes.endRecord();
  EXPECT_EQ(qztest::saveAlone(ps.get(), qz::qzStreamVersion::Output()), bytes.data);
}

TEST(SourceModelPsMetadata, HostileCountsAndNestingFailCleanly) {
  livegentest::Registry registry;
  qztest::LogCapture quiet;
  const qz::qzStreamVersion version = qz::qzStreamVersion::Output();
  qz::qzPointer<SourceModelPsMetadata> ps(new SourceModelPsMetadata());
  const std::string bytes = qztest::saveAlone(ps.get(), version);
  ASSERT_GE(bytes.size(), 8u);
  // An empty structure ends with its two 32-bit counts, so they can be found from the back.
  // Overwriting one with 0xFF bytes declares 4294967295 entries with no data behind them.
  for (std::size_t field : {bytes.size() - 8, bytes.size() - 4}) { // child count, location count
    std::string hostile = bytes;
    std::memset(hostile.data() + field, 0xFF, 4);
    bool failed = false;
    EXPECT_EQ(qztest::loadAlone(hostile, version, &failed), nullptr);
    EXPECT_TRUE(failed);
  }

  auto nested = [](int depth) {
    qz::qzPointer<SourceModelPsMetadata> deep(new SourceModelPsMetadata());
    PsNode* at = &deep->editRoot();
    // Starts at 1 because the root is the first level: a depth of 3 adds two nodes. The pointer
    // stays valid because each step grows only the child list of the newest node.
    for (int i = 1; i < depth; ++i) {
      at->mChildren.emplace_back();
      at = &at->mChildren.back();
    }
    return deep;
  };
  bool failed = true;
  EXPECT_NE(qztest::loadAlone(qztest::saveAlone(nested(SourceModelPsMetadata::kMaxDepth).get(), version), version, &failed),
            nullptr);
  EXPECT_FALSE(failed);
  EXPECT_EQ(qztest::loadAlone(qztest::saveAlone(nested(SourceModelPsMetadata::kMaxDepth + 1).get(), version), version,
                              &failed),
            nullptr);
  EXPECT_TRUE(failed);
}

// Every level of a chain declares as many children as the bytes left could
// hold: a reader that sized each list from its count before reading would
// hold about a thousand such lists at once, gigabytes for a few hundred KB.
TEST(SourceModelPsMetadata, DeclaredChildrenAllocateOnlyWhatIsRead) {
  livegentest::Registry registry;
  qztest::LogCapture quiet;
  const qz::qzStreamVersion version = qz::qzStreamVersion::Output();
  qz::qzPointer<SourceModelPsMetadata> ps(new SourceModelPsMetadata());
  const int depth = 1000;
  const std::uint32_t padding = 240000;
  qztest::Bytes bytes;
  bytes.marker().objectPart(*ps, true, "").i32(0);
  // A level writes 12 bytes here, and the count is the number of bytes after it divided by 12. The
  // first level declares (240000 + 11988) / 12 = 20999 children and the last 20000.
  for (int level = 0; level < depth; ++level)
    bytes.str("").u32(0).u32((padding + 12u * std::uint32_t(depth - level - 1)) / 12u);
  // Zero bytes read as empty nodes of four 32-bit words. 240000 bytes can supply at most 15000 of
  // them, fewer than the last level declares, so the load has to fail.
  bytes.data.append(padding, '\0');
  bytes.endRecord();

  // ru_maxrss is a high-water mark for the process, in KB on Linux, so it is taken before and
  // after the load. The limit below allows 256 MiB of growth.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  bool failed = false;
  EXPECT_EQ(qztest::loadAlone(bytes.data, version, &failed), nullptr);
  EXPECT_TRUE(failed);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "peak grew by KB";
}

TEST(SourceModelPsMetadata, LevelTexts) {
  qztest::LogCapture log;
  EXPECT_EQ(SourceModelPsMetadata::ToString(SourceModelPsMetadata::now), "now");
  EXPECT_EQ(SourceModelPsMetadata::ToString(SourceModelPsMetadata::SubPartLevel(7)), "unknown");
  EXPECT_EQ(SourceModelPsMetadata::ToString(SourceModelPsMetadata::terminalpart), "terminalpart");
  EXPECT_EQ(SourceModelPsMetadata::FromString("body"), SourceModelPsMetadata::body);
  // Checked before the failing conversions: neither valid levels nor the unknown number 7 log
  // anything.
  EXPECT_TRUE(log.lines().empty());
  // The conversion is not symmetric: "now" can be printed but not parsed, and falls back to
  // geometry with a warning.
  EXPECT_EQ(SourceModelPsMetadata::FromString("now"), SourceModelPsMetadata::geometry);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Unknown subpartlevel 'now' default to geometry"));
  // The comparison is case-sensitive, so "Root" is unknown as well.
  EXPECT_EQ(SourceModelPsMetadata::FromString("Root"), SourceModelPsMetadata::geometry);
  EXPECT_STREQ(SourceModelPsMetadata::TYPE.GetName(), "of.SourceModelPsMetadata");
  // The id has to differ from those of other metadata on the same node, such as 3 and 24 used
  // above.
  EXPECT_EQ(SourceModelPsMetadata().getMetadataTypeId(), 25);
}
