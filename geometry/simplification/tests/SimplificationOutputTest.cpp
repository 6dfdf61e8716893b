// Output records: their arrays, copies that share them, and their
// conversion into meshes.

#include <qzSimplificationLib/SingleMeshSimplification.h>
#include <qzSimplificationLib/qzSimplificationOutput.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// The out-of-memory case asks for more than the address space: the
// sanitizers' allocators would end the process instead of failing the call.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QZ_TEST_HUGE_ALLOCATIONS 0
#else
#define QZ_TEST_HUGE_ALLOCATIONS 1
#endif

namespace {

using MultiPassSimplification::qzSimplificationOutput;
using qzMeshData = qzSimplificationOutput::qzMeshData;
using qz::qzAttributes;
using qz::qzPointer;
using qz::qzTriMesh;

// The records own nothing, so the tests free the arrays by hand. The reset to the default record
// leaves null pointers, which makes a second call on the same record harmless.
void freeArrays(qzMeshData& data) {
  delete[] data.vertexData;
  delete[] data.indexData;
  data = qzSimplificationOutput::DefaultMeshData();
}

// Three floats, 12 bytes a vertex: levelRecord's indexing and the byte counts in
// expectMeshOfRecord rely on this stride.
qzAttributes positions() {
  qzAttributes layout;
  layout.SetPositionChannels(3);
  return layout;
}

TEST(SimplificationOutput, MeshDataArraysHoldWhatTheCountsSay) {
  qzAttributes twentyBytes;  // 5 floats
  twentyBytes.SetPositionChannels(3);
  twentyBytes.SetTCoordChannels(0, 2);
  qzAttributes oddStride = twentyBytes;  // 21 bytes
  oddStride.SetUserByteChannels(0, 1);
  const struct {
    // A reference is enough even for the unnamed qzAttributes() in the last row: bound in a braced
    // aggregate, it lives as long as the array.
    const qzAttributes& layout;
    unsigned int vertices, triangles;
    // Floats in the vertex array, rounded up to whole ones: 3 vertices of 21 bytes are 63 bytes,
    // which need 16 floats, while 3 of 20 bytes fill exactly 15.
    std::size_t units;
    std::uint64_t indices;
  } cases[] = {
      {twentyBytes, 3, 1, 15, 3},
      {oddStride, 3, 1, 16, 3},
      {twentyBytes, 0, 0, 0, 0},
      {qzAttributes(), 7, 2, 0, 6},
  };
  for (const auto& c : cases) {
    qzMeshData data = qzSimplificationOutput::CreateMeshData(c.layout, c.vertices, c.triangles);
    EXPECT_EQ(data.noVertices, c.vertices);
    EXPECT_EQ(data.noIndices, c.indices);
    // Empty arrays are arrays too; under the address sanitizer a write past
    // either end fails the test.
    ASSERT_NE(data.vertexData, nullptr);
    ASSERT_NE(data.indexData, nullptr);
    for (std::size_t i = 0; i < c.units; ++i) data.vertexData[i] = float(i);
    for (std::uint64_t i = 0; i < c.indices; ++i) data.indexData[i] = std::uint32_t(i);
    freeArrays(data);
  }
}

TEST(SimplificationOutput, MeshDataThatFindsNoMemoryThrows) {
#if QZ_TEST_HUGE_ALLOCATIONS
  qzAttributes huge;
  // 2^28 float channels times 0xFFFFFFFF vertices is nearly 2^62 bytes. The size has to be
  // computed in 64 bits: cut to 32 bits it would be 3 GiB, which an allocator may well grant, and
  // nothing would be thrown.
  huge.SetPositionChannels(1 << 28);  // a 1 GiB vertex
  EXPECT_THROW(qzSimplificationOutput::CreateMeshData(huge, 0xFFFFFFFFu, 1), std::bad_alloc);
#else
  GTEST_SKIP() << "the sanitizer ends the process on an impossible allocation";
#endif
}

TEST(SimplificationOutput, RecordsStartZeroAndCopiesShareTheArrays) {
  const qzMeshData zero = qzSimplificationOutput::DefaultMeshData();
  EXPECT_EQ(zero.vertexData, nullptr);
  EXPECT_EQ(zero.indexData, nullptr);
  EXPECT_EQ(zero.noVertices + zero.noIndices, 0u);

  const qzSimplificationOutput empty;
  EXPECT_TRUE(empty.meshes.empty());
  EXPECT_EQ(empty.resultFlags, 0u);
  EXPECT_EQ(empty.attributes, qzAttributes());

  // Made outside the block, so that the arrays outlive every output that points to them.
  qzMeshData data = qzSimplificationOutput::CreateMeshData(positions(), 3, 1);
  {
    // On the heap, so that the original can be destroyed before its copies are examined.
    auto original = std::make_unique<qzSimplificationOutput>(3);
    for (const qzMeshData& record : original->meshes) EXPECT_EQ(record.vertexData, nullptr);
    original->meshes[1] = data;
    original->attributes = positions();
    original->resultFlags = 40;
    qzSimplificationOutput copy(*original);
    qzSimplificationOutput assigned;
    assigned = copy;
    // Self-assignment must keep the three records; the detour through the address avoids a
    // compiler warning about it.
    assigned = *&assigned;
    original.reset();
    for (const qzSimplificationOutput* output : {&copy, &assigned}) {
      ASSERT_EQ(output->meshes.size(), 3u);
      EXPECT_EQ(output->meshes[1].vertexData, data.vertexData);
      EXPECT_EQ(output->meshes[1].indexData, data.indexData);
      EXPECT_EQ(output->resultFlags, 40u);
      EXPECT_EQ(output->attributes, positions());
    }
  }
  // Still ours: no destructor freed them (the address sanitizer would
  // report this as a double free).
  data.vertexData[8] = 1.0f;
  // The write above hits the last of the 9 floats (3 vertices of 3). One free is right for all the
  // outputs that shared these arrays.
  freeArrays(data);
}

/// A record of `vertices` positions (vertex i at (i, 2i, 3i)) and the
/// triangles (0, 1, 2), (1, 2, 0), ...
qzMeshData levelRecord(unsigned int vertices, unsigned int triangles) {
  qzMeshData data = qzSimplificationOutput::CreateMeshData(positions(), vertices, triangles);
  // Float 7 belongs to vertex 7 / 3 = 2, channel 7 % 3 = 1, and gets 2 * 2 = 4, the y of (2, 4,
  // 6).
  for (unsigned int i = 0; i < vertices * 3; ++i) data.vertexData[i] = float(i / 3 * (i % 3 + 1));
  // Indices wrap at the vertex count: triangle 1 is (1, 2, 0) with 3 vertices but (1, 2, 3) with
  // 4. Without vertices the index is 0, which avoids a modulo by zero.
  for (unsigned int i = 0; i < triangles * 3; ++i) data.indexData[i] = vertices ? (i / 3 + i % 3) % vertices : 0;
  return data;
}

/// A source mesh of its own class, with its own buffers.
qzPointer<qz::qzGeometry> sourceMesh() {
  // The local pointers let go on return, so the mesh is left as the only holder of its buffers;
  // the reference counts checked later start from that.
  qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(positions(), 4);
  qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_32);
  qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertices, indices);
  mesh->SetName("part");
  return mesh;
}

void expectMeshOfRecord(const qzTriMesh& mesh, unsigned int vertices, unsigned int triangles) {
  // Conversion empties the record, so the expected arrays are built afresh from the same counts.
  const qzMeshData expected = levelRecord(vertices, triangles);
  const auto& vertexBuffer = mesh.getVertexBuffer();
  const auto& indexBuffer = mesh.getIndexBuffer();
  ASSERT_TRUE(vertexBuffer && indexBuffer);
  EXPECT_EQ(vertexBuffer->GetAttributes(), positions());
  // The counts are asserted before the bytes are compared, since memcmp on a shorter buffer would
  // read past its end.
  ASSERT_EQ(vertexBuffer->GetVertexQuantity(), int(vertices));
  EXPECT_EQ(std::memcmp(vertexBuffer->getDataByte(), expected.vertexData, vertices * 12u), 0);
  EXPECT_EQ(indexBuffer->GetIndexType(), qz::qzIndexBuffer::IBT_32);
  ASSERT_EQ(indexBuffer->GetIndexQuantity(), int(3 * triangles));
  EXPECT_EQ(std::memcmp(indexBuffer->getData(), expected.indexData, triangles * 12u), 0);
  delete[] expected.vertexData;
  delete[] expected.indexData;
}

TEST(SimplificationOutput, BuildsOneCloneWithNewBuffersPerConvertibleRecord) {
  const auto source = sourceMesh();
  qzSimplificationOutput output(4);
  output.attributes = positions();
  output.meshes[0] = levelRecord(4, 2);
  output.meshes[1] = levelRecord(3, 1);
  // Record 2 has vertices but no index: it stays as it is.
  output.meshes[2] = levelRecord(3, 0);
  // A convertible record after the skipped one shows that the conversion goes on and keeps record
  // and element numbers aligned.
  output.meshes[3] = levelRecord(3, 1);
  const qzMeshData kept = output.meshes[2];

  // Six elements: 4 and 5 go; element 2 keeps what it held.
  std::vector<qzPointer<qzTriMesh>> result(6);
  // The second reference keeps replaced meshes alive. That lets their counts be read afterwards,
  // and no clone can be given the address of an old element, which would upset the pointer
  // comparisons.
  qzPointer<qzTriMesh> held[6];
  for (int i = 0; i < 6; ++i) result[std::size_t(i)] = held[i] = new qzTriMesh(nullptr, nullptr);

  SingleMeshSimplification::BuildMeshesFromMeshData(*source, output, result);

  ASSERT_EQ(result.size(), 4u);
  for (int i : {4, 5}) EXPECT_EQ(held[i]->GetReferences(), 1) << "element " << i << " released";
  EXPECT_EQ(result[2], held[2].get());
  EXPECT_EQ(output.meshes[2].vertexData, kept.vertexData);
  EXPECT_EQ(output.meshes[2].indexData, kept.indexData);
  EXPECT_EQ(output.meshes[2].noVertices, kept.noVertices);
  EXPECT_EQ(output.meshes[2].noIndices, kept.noIndices);
  // The row {0, 0} only fills the place of record 2, which the loop leaves out.
  const unsigned int counts[][2] = {{4, 2}, {3, 1}, {0, 0}, {3, 1}};
  for (int i : {0, 1, 3}) {
    SCOPED_TRACE(i);
    // A converted record is back to its default state: its arrays are no longer the caller's to
    // free.
    const qzMeshData& record = output.meshes[std::size_t(i)];
    EXPECT_EQ(record.vertexData, nullptr);
    EXPECT_EQ(record.indexData, nullptr);
    EXPECT_EQ(record.noVertices + record.noIndices, 0u);
    const qzTriMesh* mesh = result[std::size_t(i)].get();
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh, held[i].get());
    EXPECT_NE(mesh, source.get());
    EXPECT_TRUE(mesh->IsExactly(qz::qzGeometry::TYPE)) << "a clone of the source's class";
    EXPECT_EQ(mesh->GetReferences(), 1);
    EXPECT_NE(mesh->getVertexBuffer().get(), source->getVertexBuffer().get());
    EXPECT_EQ(mesh->getVertexBuffer()->GetReferences(), 1);
    EXPECT_EQ(mesh->getIndexBuffer()->GetReferences(), 1);
    expectMeshOfRecord(*mesh, counts[i][0], counts[i][1]);
  }
  EXPECT_EQ(source->getVertexBuffer()->GetReferences(), 1) << "the clones let the source's buffers go";
  EXPECT_EQ(source->getIndexBuffer()->GetReferences(), 1);
  // Only the skipped record still has arrays that the caller must free.
  freeArrays(output.meshes[2]);
}

TEST(SimplificationOutput, ASourceHeldOnlyByTheResultLivesUntilTheLastClone) {
  // The levels of an earlier run rebuilt from one of them, in the same
  // vector: the source's only holder is an element that is replaced, or
  // one that is cut off.
  const struct {
    const char* what;
    // In the first row the vector grows from 1 to 3 and element 0 is overwritten while two clones
    // are still to come; in the second it shrinks from 4 to 2, which drops element 3.
    std::size_t records, elements, sourceAt;
  } cases[] = {
      {"replaced by the first clone", 3, 1, 0},
      {"a surplus element", 2, 4, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qzSimplificationOutput output(unsigned(c.records));
    output.attributes = positions();
    for (qzMeshData& record : output.meshes) record = levelRecord(3, 1);
    std::vector<qzPointer<qzTriMesh>> result(c.elements);
    result[c.sourceAt] = sourceMesh().get();
    // The temporary pointer is gone by now, so the element is the sole holder, which is the
    // condition under test.
    ASSERT_EQ(result[c.sourceAt]->GetReferences(), 1);
    // This reference holds no count. It may dangle once the call returns, so the checks below look
    // only at the result.
    const qzTriMesh& source = *result[c.sourceAt];
    SingleMeshSimplification::BuildMeshesFromMeshData(source, output, result);
    ASSERT_EQ(result.size(), c.records);
    for (std::size_t i = 0; i < c.records; ++i) {
      ASSERT_NE(result[i], nullptr) << i;
      EXPECT_TRUE(result[i]->IsExactly(qz::qzGeometry::TYPE)) << i;
      expectMeshOfRecord(*result[i], 3, 1);
    }
  }
}

/// A mesh whose Clone makes a target and then fails.
class UncloneableMesh : public qzTriMesh {
public:
  UncloneableMesh() : qzTriMesh(nullptr, nullptr) {}
  // Target is set although the call reports failure, so the caller has to release it and must not
  // take a non-null target for success.
  bool Clone(qz::qzRttiInterface*& target) const override {
    target = new qzTriMesh(nullptr, nullptr);
    return false;
  }
};

TEST(SimplificationOutput, RecordsThatCannotBecomeMeshesStayTheCallers) {
  // Counts that no buffer can hold, with small real arrays behind them
  // that nothing may read.
  qzSimplificationOutput output(3);
  output.attributes = positions();
  output.meshes[0] = levelRecord(3, 1);
  // One more than the largest int, 2147483647, so the count does not fit the int quantities of a
  // vertex buffer.
  output.meshes[0].noVertices = std::uint64_t(1) << 31;
  output.meshes[1] = levelRecord(3, 1);
  // Cut to 32 bits this count would be 0, so it has to be tested at its full width.
  output.meshes[1].noIndices = std::uint64_t(1) << 32;
  output.meshes[2] = levelRecord(3, 1);
  const std::vector<qzMeshData> before = output.meshes;
  std::vector<qzPointer<qzTriMesh>> result;
  // The temporary source lives until the end of this statement, which covers the whole call.
  SingleMeshSimplification::BuildMeshesFromMeshData(*sourceMesh(), output, result);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[0], nullptr);
  EXPECT_EQ(result[1], nullptr);
  EXPECT_NE(result[2], nullptr);

  // A clone that fails leaves the record whole, and the target it made is
  // released (the leak checker watches).
  qzSimplificationOutput second(1);
  second.attributes = positions();
  second.meshes[0] = levelRecord(3, 1);
  const qzMeshData whole = second.meshes[0];
  const qzPointer<UncloneableMesh> uncloneable = new UncloneableMesh();
  std::vector<qzPointer<qzTriMesh>> none;
  SingleMeshSimplification::BuildMeshesFromMeshData(*uncloneable, second, none);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], nullptr);
  EXPECT_EQ(second.meshes[0].vertexData, whole.vertexData);
  EXPECT_EQ(second.meshes[0].indexData, whole.indexData);
  EXPECT_EQ(second.meshes[0].noIndices, 3u);

  // Record 2 is left out because its arrays went with the conversion. Freeing the other two is
  // unaffected by their false counts, as delete[] does not look at them.
  for (int i : {0, 1}) {
    EXPECT_EQ(output.meshes[std::size_t(i)].vertexData, before[std::size_t(i)].vertexData);
    EXPECT_EQ(output.meshes[std::size_t(i)].indexData, before[std::size_t(i)].indexData);
    freeArrays(output.meshes[std::size_t(i)]);
  }
  freeArrays(second.meshes[0]);
}

} // namespace
