// The progressive geometry: building its collapse sequence, moving along it,
// the compact copy, the object stream, and the library's init pair.

#include "EngineTestSupport.h"
#include "MeshProcessingTestMeshes.h"
#include "QzLogCapture.h"
#include "StreamTestSupport.h"
#include "TruncationCheck.h"

#include <qzMeshLib/qzMeshLibInit.h>
#include <qzMeshLib/qzSimplificationGeometry.h>

#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace meshtest;
using qz::qzSimplificationGeometry;

namespace {

// Saving, loading and GetDiskUsed must share this one version: the tests below compute byte counts
// and patch offsets from GetDiskUsed and compare them with bytes saved elsewhere.
const qz::qzStreamVersion kVersion(6, 32);

/// A stand-in for the GPU renderer (no GL is needed to see the calls): it
/// counts the GPU copies it is asked to drop.
class CountingRenderer : public NullDrawingRenderer {
public:
  void initializeHardwareRenderer() override {}
  bool loadGPUData(qz::qzDynamicLoadingResource*, bool) override { return true; }
  // Each request is kept in order and duplicates are not merged, so the length of the list is the
  // number of calls and not the number of distinct resources.
  bool deleteGPUData(qz::qzDynamicLoadingResource* resource) override {
    deleted.push_back(resource);
    return true;
  }
  // The pointers are not owned and serve only for comparing addresses.
  std::vector<qz::qzDynamicLoadingResource*> deleted;
};

/// A sphere with normals, and a sequence built on it.
qz::qzPointer<qzSimplificationGeometry> builtSphere(int n = 4, float pairDistance = 0.0f,
                                                    const qz::qzAttributes& layout = withNormalsAndColour()) {
  const tSoup soup = cubeSphere(n);
  const auto mesh = makeMesh(soup.positions, soup.triangles, layout);
  // A layout without normals has no channel to write to, and one test passes such a layout. The
  // position itself is stored as the normal, since on a sphere around the origin the two have the
  // same direction.
  if (layout.HasNormal())
    for (std::size_t v = 0; v < soup.positions.size(); ++v)
      mesh->getVertexBuffer()->Normal3(int(v)) = soup.positions[v];
  // The mesh goes out of scope when this function returns, so the geometry must keep both buffers
  // alive by itself.
  qz::qzPointer<qzSimplificationGeometry> geometry =
      new qzSimplificationGeometry(mesh->getVertexBuffer().get(), mesh->getIndexBuffer().get());
  geometry->initializeSimplification(pairDistance, nullptr);
  return geometry;
}

/// The library is initialised for each test, balanced at its end.
class SimplificationGeometryTest : public ::testing::Test {
protected:
  // The scene graph comes up before the mesh library, and the destructor takes them down in
  // reverse order.
  SimplificationGeometryTest() {
    qz::initializeQzSceneGraph();
    qz::initializeQzMeshLibrary();
  }
  ~SimplificationGeometryTest() override {
    // The renderer is global state. Clearing it here also covers tests that stop early at a failed
    // ASSERT, so the next test starts without one.
    qz::qzRendererInterface::SetHardwareRenderer(nullptr);
    qz::terminateQzMeshLibrary();
    qz::terminateQzSceneGraph();
  }
};

TEST_F(SimplificationGeometryTest, BuildsOneRecordPerCollapseWithFallingRatios) {
  const auto geometry = builtSphere();
  const std::string original = bytesOf(*geometry->getVertexBuffer());
  const auto& records = geometry->getCollapses();
  ASSERT_GT(records.size(), 1u);
  // Record 0 is no collapse but the untouched mesh, with ratio 1 and both vertices 0. The real
  // collapses start at index 1, which is why the loop below does too.
  EXPECT_EQ(records[0].ratio, 1.0f);
  EXPECT_EQ(records[0].keptVertex, 0u);
  EXPECT_EQ(records[0].removedVertex, 0u);
  for (std::size_t k = 1; k < records.size(); ++k) {
    // Equal neighbours are allowed, because a collapse that removes no triangle leaves the ratio
    // as it was.
    EXPECT_LE(records[k].ratio, records[k - 1].ratio);
    // The kept index is strictly the lower one. The loader refuses records that break this rule,
    // so the builder has to keep it.
    EXPECT_LT(records[k].keptVertex, records[k].removedVertex);
  }
  EXPECT_EQ(records.back().ratio, 0.0f) << "a closed sphere collapses to nothing";
  EXPECT_EQ(geometry->getCurrentRecord(), 0u);
  EXPECT_EQ(bytesOf(*geometry->getVertexBuffer()), original) << "building does not move the geometry";
}

TEST_F(SimplificationGeometryTest, RatiosSelectRecords) {
  // Two parts joined by the pair search: collapses that remove no triangle
  // give consecutive records one ratio.
  const tSoup soup = twoSheets(4, 0.02f);
  const auto mesh = makeMesh(soup.positions, soup.triangles, positionsOnly());
  const qz::qzPointer<qzSimplificationGeometry> geometry =
      new qzSimplificationGeometry(mesh->getVertexBuffer().get(), mesh->getIndexBuffer().get());
  // Taken before the sequence is built, so the comparisons at the end also cover what building
  // might do to the buffer.
  const std::string original = bytesOf(*geometry->getVertexBuffer());
  geometry->initializeSimplification(0.01f, nullptr);
  const auto& records = geometry->getCollapses();
  const std::size_t N = records.size();
  bool tie = false;
  for (std::size_t k = 1; k < N; ++k) tie = tie || records[k].ratio == records[k - 1].ratio;
  ASSERT_TRUE(tie) << "the fixture must give records of one ratio";

  for (std::size_t k = 0; k < N; ++k) {
    // Within a run of equal ratios the first record is the one selected. With ratios 1, 0.9, 0.9,
    // 0.8, asking for 0.9 must give record 1 even when k is 2, so the loop walks back from k to
    // the start of the run.
    std::size_t first = k;
    while (first > 0 && records[first - 1].ratio == records[k].ratio) --first;
    geometry->setSimplificationRatio(records[k].ratio);
    EXPECT_EQ(geometry->getCurrentRecord(), first) << "ratio of record " << k;
  }
  // A ratio below the last record's has no match and stops at the end of the sequence.
  geometry->setSimplificationRatio(records.back().ratio - 0.5f);
  EXPECT_EQ(geometry->getCurrentRecord(), N - 1);
  for (const float ratio : {1.0f, 7.0f}) {
    // Moving away first makes the return to record 0 undo real collapses; without it the second
    // pass would start where it is meant to arrive. The value 7 lies above the first ratio and
    // must end at record 0 just like 1.
    geometry->setSimplificationRatio(0.3f);
    geometry->setSimplificationRatio(ratio);
    EXPECT_EQ(geometry->getCurrentRecord(), 0u);
    EXPECT_EQ(bytesOf(*geometry->getVertexBuffer()), original) << ratio;
  }
}

TEST_F(SimplificationGeometryTest, AnyPathToARatioGivesTheSameBuffer) {
  const auto direct = builtSphere();
  const auto wandering = builtSphere();
  direct->setSimplificationRatio(0.3f);
  // The path changes direction several times: down to 0.05, up to 0.6, down to the end at 0, up to
  // 0.31, and a last small step down to 0.3. Collapses are therefore applied and undone
  // repeatedly, and a rounding error left by an undo would show in the byte comparison.
  for (const float ratio : {0.9f, 0.05f, 0.6f, 0.0f, 0.31f, 0.3f}) wandering->setSimplificationRatio(ratio);
  EXPECT_EQ(wandering->getCurrentRecord(), direct->getCurrentRecord());
  EXPECT_EQ(bytesOf(*wandering->getVertexBuffer()), bytesOf(*direct->getVertexBuffer()));
  EXPECT_EQ(wandering->getParents(), direct->getParents());

  // A ratio that is not a number changes nothing.
  const std::string at = bytesOf(*direct->getVertexBuffer());
  // Comparisons with NaN are false, so a search by ratio would stop at an arbitrary record unless
  // this input is handled separately.
  direct->setSimplificationRatio(NAN);
  EXPECT_EQ(bytesOf(*direct->getVertexBuffer()), at);
  EXPECT_EQ(direct->getCurrentRecord(), wandering->getCurrentRecord());
}

TEST_F(SimplificationGeometryTest, CompactCopies) {
  // Before any move: every vertex and every triangle with three corners,
  // from indices of either width.
  const std::vector<tVector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {7, 7, 7}};
  // The middle triangle uses vertex 1 twice and must be left out of the copy. Vertex 4 belongs to
  // no triangle, yet it must survive, since nothing has been collapsed.
  const tTriangles triangles = {{0, 1, 2}, {1, 1, 3}, {1, 3, 2}};
  const auto mesh = makeMesh(positions, triangles, withNormalsAndColour());
  const qz::qzPointer<qz::qzIndexBuffer> narrow = new qz::qzIndexBuffer(9, qz::qzIndexBuffer::IBT_16);
  // The flat index splits into triangle and corner: i = 5 gives triangle 1, corner 2, which is
  // vertex 3.
  for (std::size_t i = 0; i < 9; ++i) narrow->GetShortData()[i] = std::uint16_t(triangles[i / 3][i % 3]);
  for (qz::qzIndexBuffer* indices : {mesh->getIndexBuffer().get(), narrow.get()}) {
    const qz::qzPointer<qzSimplificationGeometry> plain =
        new qzSimplificationGeometry(mesh->getVertexBuffer().get(), indices);
    const auto copy = plain->generateSimplifiedGeometry();
    EXPECT_EQ(trianglesOf(*copy), (tTriangles{{0, 1, 2}, {1, 3, 2}})) << indices->GetIndexSizeByte();
    EXPECT_EQ(copy->getVertexBuffer()->GetVertexQuantity(), 5);
    EXPECT_EQ(copy->getVertexBuffer()->Position3(4), positions[4]);
  }

  // Along the sequence: the triangles left are the record's share.
  const auto geometry = builtSphere();
  // Counted at record 0, so this is the total that the ratios refer to.
  const std::size_t T = trianglesOf(*geometry).size();
  for (const float ratio : {1.0f, 0.5f, 0.1f}) {
    geometry->setSimplificationRatio(ratio);
    const auto& record = geometry->getCollapses()[geometry->getCurrentRecord()];
    const std::string before = bytesOf(*geometry->getVertexBuffer());
    const auto simplified = geometry->generateSimplifiedGeometry();
    // The ratio is a float, so the product can land just below a whole number. Truncating 95.99999
    // would expect 95 triangles instead of 96, hence the rounding.
    EXPECT_EQ(trianglesOf(*simplified).size(), std::size_t(std::lround(record.ratio * float(T)))) << ratio;
    EXPECT_EQ(simplified->getVertexBuffer()->GetAttributes().GetColorChannels(0), 3);
    EXPECT_EQ(bytesOf(*geometry->getVertexBuffer()), before);
    // The copy is a plain geometry of the base type and carries no collapse sequence.
    EXPECT_TRUE(simplified->GetType().IsExactly(qz::qzGeometry::TYPE));
  }
}

TEST_F(SimplificationGeometryTest, SecondBuildReplacesTheFirstFromRecordZero) {
  const auto geometry = builtSphere();
  // This has to be a copy. A reference would show the second build's records, and the size check
  // below would compare the sequence with itself.
  const auto first = geometry->getCollapses();
  const auto fresh = builtSphere();
  // The second build starts from a moved buffer. Its result can match the fresh sphere only if the
  // geometry goes back to record 0 before new collapses are computed.
  geometry->setSimplificationRatio(0.4f);
  geometry->initializeSimplification(0.0f, nullptr);
  EXPECT_EQ(geometry->getCurrentRecord(), 0u);
  EXPECT_EQ(geometry->getCollapses().size(), first.size());
  EXPECT_EQ(bytesOf(*geometry->getVertexBuffer()), bytesOf(*fresh->getVertexBuffer()));

  // Nothing to build on: no records.
  const qz::qzPointer<qz::qzVertexBuffer> none = new qz::qzVertexBuffer(positionsOnly(), 0);
  const qz::qzPointer<qz::qzIndexBuffer> noIndices = new qz::qzIndexBuffer(0, qz::qzIndexBuffer::IBT_32);
  const qz::qzPointer<qzSimplificationGeometry> empty = new qzSimplificationGeometry(none.get(), noIndices.get());
  empty->initializeSimplification(0.1f, nullptr);
  EXPECT_TRUE(empty->getCollapses().empty());
  // With no records there is nothing to select, and the call must simply return.
  empty->setSimplificationRatio(0.5f);
}

TEST_F(SimplificationGeometryTest, WithoutNormalsOnlyPositionsMove) {
  const auto geometry = builtSphere(4, 0.0f, positionsOnly());
  ASSERT_GT(geometry->getCollapses().size(), 1u);
  geometry->setSimplificationRatio(0.5f);
  // Record 1 is the first real collapse and is in effect at ratio 0.5. Later collapses may move
  // the kept vertex again, and the removed one must still coincide with it.
  const auto& record = geometry->getCollapses()[1];
  EXPECT_EQ(geometry->getVertexBuffer()->Position3(int(record.removedVertex)),
            geometry->getVertexBuffer()->Position3(int(record.keptVertex)));
  // Three floats of 4 bytes: the buffer holds a position and nothing else.
  EXPECT_EQ(geometry->getVertexBuffer()->GetVertexSizeByte(), 12);
}

TEST_F(SimplificationGeometryTest, EqualsAndCloneSeeTheGeometryOnly) {
  const auto geometry = builtSphere();
  geometry->setSimplificationRatio(0.5f);
  qz::qzRttiInterface* target = nullptr;
  // A null target asks Clone to create the object, which the smart pointer below then takes over.
  ASSERT_TRUE(geometry->Clone(target));
  const qz::qzPointer<qzSimplificationGeometry> clone = static_cast<qzSimplificationGeometry*>(target);
  EXPECT_TRUE(clone->getCollapses().empty());
  EXPECT_TRUE(clone->getParents().empty());
  // One side has a sequence and the other has none, so equality cannot depend on the records.
  EXPECT_TRUE(geometry->Equals(clone.get()));
  // Built on the very same buffers, so the class is the only difference Equals can find.
  const qz::qzPointer<qz::qzGeometry> plain =
      new qz::qzGeometry(geometry->getVertexBuffer().get(), geometry->getIndexBuffer().get());
  EXPECT_FALSE(geometry->Equals(plain.get()));
  EXPECT_FALSE(geometry->Equals(nullptr));
  // A target that already exists must have the matching type; a plain geometry makes Clone return
  // false.
  qz::qzRttiInterface* plainTarget = plain.get();
  EXPECT_FALSE(geometry->Clone(plainTarget));
  // A clone without a sequence moves nowhere, and copies as record 0.
  clone->setSimplificationRatio(0.1f);
  EXPECT_EQ(clone->generateSimplifiedGeometry()->getVertexBuffer()->GetVertexQuantity(),
            clone->getVertexBuffer()->GetVertexQuantity());
}

TEST_F(SimplificationGeometryTest, EveryMoveDropsTheGpuCopyOnce) {
  const auto geometry = builtSphere();
  geometry->setSimplificationRatio(0.5f);  // no renderer: the CPU data only
  CountingRenderer renderer;
  qz::qzRendererInterface::SetHardwareRenderer(&renderer);
  // The second 0.2 selects the record that is already current, and it still counts as a move that
  // drops the GPU copy.
  for (const float ratio : {0.2f, 0.2f, 1.0f}) geometry->setSimplificationRatio(ratio);
  ASSERT_EQ(renderer.deleted.size(), 3u);
  for (auto* resource : renderer.deleted)
    EXPECT_EQ(resource, static_cast<qz::qzDynamicLoadingResource*>(geometry->getVertexBuffer().get()));
}

TEST_F(SimplificationGeometryTest, StreamsRecordsAndLoadsAtRecordZero) {
  const auto geometry = builtSphere();
  const std::string original = bytesOf(*geometry->getVertexBuffer());
  geometry->setSimplificationRatio(0.4f);
  const std::string moved = bytesOf(*geometry->getVertexBuffer());
  const std::size_t N = geometry->getCollapses().size();

  qz::qzBaseStream stream;
  stream.SetVersion(kVersion);
  const qz::qzPointer<qz::qzGeometry> base =
      new qz::qzGeometry(geometry->getVertexBuffer().get(), geometry->getIndexBuffer().get());
  // On top of the base geometry come the longer type name, 8 bytes for the vertex and record
  // counts, and 84 bytes per record: six vectors of 12 bytes, two 4-byte vertex indices and a
  // 4-byte ratio. Ten records add 848 bytes besides the name.
  EXPECT_EQ(geometry->GetDiskUsed(stream),
            base->GetDiskUsed(stream) + int(std::strlen(qzSimplificationGeometry::TYPE.GetName()) -
                                            std::strlen(qz::qzGeometry::TYPE.GetName())) +
                8 + 84 * int(N));

  const std::string bytes = qztest::saveAlone(geometry.get(), kVersion);
  const auto loaded = qztest::loadAlone(bytes, kVersion);
  ASSERT_TRUE(loaded);
  auto* back = static_cast<qzSimplificationGeometry*>(loaded.get());
  ASSERT_TRUE(back->GetType().IsExactly(qzSimplificationGeometry::TYPE));
  EXPECT_EQ(back->getCurrentRecord(), 0u);
  EXPECT_TRUE(bytesOf(*back->getVertexBuffer()) == moved) << "stored as moved";
  ASSERT_EQ(back->getCollapses().size(), N);
  for (std::size_t k = 0; k < N; ++k) {
    const auto &a = back->getCollapses()[k], &b = geometry->getCollapses()[k];
    EXPECT_TRUE(a.removedPosition == b.removedPosition && a.keptPosition == b.keptPosition &&
                a.mergedPosition == b.mergedPosition && a.removedNormal == b.removedNormal &&
                a.keptNormal == b.keptNormal && a.mergedNormal == b.mergedNormal &&
                a.removedVertex == b.removedVertex && a.keptVertex == b.keptVertex && a.ratio == b.ratio)
        << k;
  }
  // At record 0 no vertex is merged into another, so each one is its own parent.
  std::vector<std::uint32_t> identity(back->getParents().size());
  for (std::uint32_t v = 0; v < identity.size(); ++v) identity[v] = v;
  EXPECT_EQ(back->getParents(), identity);
  EXPECT_EQ(identity.size(), std::size_t(back->getVertexBuffer()->GetVertexQuantity()));
  // From record 0 the records apply again, and undo to the positions
  // before any collapse.
  back->setSimplificationRatio(0.4f);
  // The loaded buffer was already moved when the records were applied to it. Getting the same
  // bytes again requires that a collapse writes stored values; adding offsets would shift the
  // vertices twice.
  EXPECT_TRUE(bytesOf(*back->getVertexBuffer()) == moved);
  back->setSimplificationRatio(1.0f);
  EXPECT_TRUE(bytesOf(*back->getVertexBuffer()) == original);

  qztest::expectEveryTruncationFailsOrEndsOnARecord(geometry.get(), kVersion);
}

TEST_F(SimplificationGeometryTest, RecordsSurviveALoadThatLeavesTheVerticesInTheFile) {
  const auto geometry = builtSphere(3);
  const std::string original = bytesOf(*geometry->getVertexBuffer());
  // mkdtemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char folder[] = "/tmp/qzSimplificationGeometryTest.XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/scene.qeb";
  {
    // The inner block closes the file, and so flushes it, before it is opened for reading.
    std::ofstream out(path, std::ios::binary);
    qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
    qztest::DeviceStream stream;
    stream.SetVersion(kVersion);
    stream.InsertTopLevel(geometry.get());
    ASSERT_TRUE(stream.Save(device, path, false));
  }
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzVertexBuffer::TYPE, false);
  std::ifstream in(path, std::ios::binary);
  qz::qzIoDeviceStdStreamProxy device(&in, nullptr);
  qztest::DeviceStream stream;
  const bool loaded = stream.Load(device, path);
  // The policy is global for the type. It is restored before the ASSERT, which would otherwise
  // leave the test with loading still switched off for later ones.
  qz::qzDynamicLoadingResource::SetLoadPolicy(qz::qzVertexBuffer::TYPE, true);
  ASSERT_TRUE(loaded);
  auto* back = static_cast<qzSimplificationGeometry*>(stream.GetObjectAt(0));
  qz::qzVertexBuffer& vertices = *back->getVertexBuffer();
  ASSERT_FALSE(vertices.isCPUResident());
  EXPECT_EQ(back->getCollapses().size(), geometry->getCollapses().size());
  back->setSimplificationRatio(0.5f);  // no data yet: nothing moves
  EXPECT_EQ(back->getCurrentRecord(), 0u);

  ASSERT_EQ(qz::qzRendererInterface::LoadCPUData(&vertices), qz::qzDynamicLoadingResourceHandler::RET_OK);
  // The file was saved before any move, so the late load must bring back the original positions.
  EXPECT_EQ(bytesOf(vertices), original);
  geometry->setSimplificationRatio(0.5f);
  back->setSimplificationRatio(0.5f);
  EXPECT_EQ(back->getCurrentRecord(), geometry->getCurrentRecord());
  EXPECT_EQ(bytesOf(vertices), bytesOf(*geometry->getVertexBuffer()));
  std::filesystem::remove_all(folder);
}

TEST_F(SimplificationGeometryTest, DamagedRecordsAreRefused) {
  const auto geometry = builtSphere(2);
  const std::string bytes = qztest::saveAlone(geometry.get(), kVersion);
  qz::qzBaseStream stream;
  stream.SetVersion(kVersion);
  const qz::qzPointer<qz::qzGeometry> base =
      new qz::qzGeometry(geometry->getVertexBuffer().get(), geometry->getIndexBuffer().get());
  // The geometry's record comes first, after the 13-byte top-level marker;
  // its own fields follow the geometry part.
  const std::size_t own = 13 + std::size_t(geometry->GetDiskUsed(stream)) - 8 - 84 * geometry->getCollapses().size();
  const std::uint32_t V = std::uint32_t(geometry->getVertexBuffer()->GetVertexQuantity());
  // Every call damages a fresh copy, so a case differs from the valid stream in a single 4-byte
  // field. The offset need not be aligned, which memcpy allows.
  const auto patched = [&](std::size_t at, std::uint32_t value) {
    std::string copy = bytes;
    std::memcpy(copy.data() + at, &value, 4);
    return copy;
  };
  struct Case {
    const char* name;
    std::size_t at;
    std::uint32_t value;
  };
  // The 8 bytes are the two counts and the 84 bytes are record 0. Record 1 is patched because
  // record 0 has both vertices at 0 and stands for no collapse.
  const std::size_t record1 = own + 8 + 84;
  // V is one past the last valid index. V - 1 is a valid index, but no removed vertex can lie
  // above it, so as the kept vertex it breaks the order whatever the removed one is.
  const Case refused[] = {
      {"record count beyond the stream", own + 4, 0x7FFFFFFFu},
      {"removed vertex beyond the mesh", record1 + 72, V},
      {"kept vertex not below the removed one", record1 + 76, V - 1},
  };
  qztest::LogCapture quiet;
  for (const Case& c : refused) {
    testing::internal::CaptureStdout();
    bool error = false;
    const auto loaded = qztest::loadAlone(patched(c.at, c.value), kVersion, &error);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(error) << c.name;
  }
  // Records stored for another vertex count are dropped at link time.
  testing::internal::CaptureStdout();
  // The stored vertex count differs from the buffer's by one. Unlike the cases above this is no
  // stream error: the object loads and only its records are lost.
  const auto loaded = qztest::loadAlone(patched(own, V + 1), kVersion);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(static_cast<qzSimplificationGeometry*>(loaded.get())->getCollapses().empty());
  EXPECT_NE(out.find("dropped"), std::string::npos) << out;
}

// A plain TEST without the fixture, because the fixture would already have initialised the library
// and the factory could not be absent at the start.
TEST(MeshLibraryInit, CountsInitialisationsAroundTheFactory) {
  qz::initializeQzSceneGraph();
  const std::string name = qzSimplificationGeometry::TYPE.GetName();
  ASSERT_EQ(qz::qzRttiInterface::GetFactory(name), nullptr);
  qz::initializeQzMeshLibrary();
  qz::initializeQzMeshLibrary();
  ASSERT_NE(qz::qzRttiInterface::GetFactory(name), nullptr);
  qz::terminateQzMeshLibrary();
  EXPECT_NE(qz::qzRttiInterface::GetFactory(name), nullptr) << "one initialisation is left";
  // The count went from 2 to 1 at the previous call and reaches 0 here, which is when the factory
  // is removed.
  qz::terminateQzMeshLibrary();
  EXPECT_EQ(qz::qzRttiInterface::GetFactory(name), nullptr);
  // The count must not drop below zero. At -1 the next initialisation would only bring it back to
  // 0 and register no factory.
  qz::terminateQzMeshLibrary();  // unmatched: nothing, and the next one registers again
  qz::initializeQzMeshLibrary();
  EXPECT_NE(qz::qzRttiInterface::GetFactory(name), nullptr);
  qz::terminateQzMeshLibrary();
  qz::terminateQzSceneGraph();
}

} // namespace
