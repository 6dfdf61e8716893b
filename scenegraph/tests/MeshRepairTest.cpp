/*
 * Runs the mesh repair operations on small hand-made meshes and compares the resulting index
 * lists, vertex data and printed reports with exact expectations. Helpers build a named mesh, copy
 * its indices out and capture the standard output. Because whole index lists are compared, the
 * order of the faces and the corner each face starts with count as part of the behaviour. The
 * tests go from single-face primitives through cleaning, orientation and non-manifold repair to
 * boundaries, and they fetch the buffers from the mesh again after a repair instead of relying on
 * earlier references.
 */
#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzMeshRepair.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <string>
#include <vector>

using namespace qztest;
using qz::qzMeshRepair;
using qz::qzPointer;
using qz::qzTriMesh;

namespace {

// The protected building blocks, for the tests.
struct Repair : qzMeshRepair {
  using qzMeshRepair::AddFace;
  using qzMeshRepair::BuildFaceStructs;
  using qzMeshRepair::DetectConnexPart;
  using qzMeshRepair::FindOppositFaceVertex;
  using qzMeshRepair::FindTVertex;
  using qzMeshRepair::FixTJunction;
  using qzMeshRepair::InitializeBoundaryDistance;
  using qzMeshRepair::InvertEdgeOnFace;
  using qzMeshRepair::MergeVertex;
  using qzMeshRepair::MergeVertexEdge;
  using qzMeshRepair::RemoveFace;
  using qzMeshRepair::UpdateBoundaryDistance;
};

// The name shows up in some messages, such as "Empty trimesh 'part'", so changing the default
// breaks the tests that compare them.
qzPointer<qzTriMesh> makeMesh(const std::vector<tVec>& positions, const std::vector<int>& indices,
                              const Layout& layout = {}, const char* name = "part") {
  qzPointer<qzTriMesh> mesh(new qzTriMesh(vertexBuffer(positions, layout), indexBuffer(indices)));
  mesh->SetName(name);
  return mesh;
}

// Returns a copy, so a list taken before a repair does not change with the buffer.
std::vector<int> indicesOf(const qzTriMesh& mesh) {
  const qz::qzIndexBuffer& buffer = *mesh.getIndexBuffer();
  return std::vector<int>(buffer.getData(), buffer.getData() + buffer.GetIndexQuantity());
}

int vertexCount(const qzTriMesh& mesh) { return mesh.getVertexBuffer()->GetVertexQuantity(); }

// What an operation writes to the standard output.
template <class F> std::string output(F&& f) {
  // GoogleTest allows one capture of the standard output at a time, so f must not call output()
  // itself.
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

// The extent has a single non-zero component, so its length is exactly the radius asked for. The
// mesh gets the bound by hand here; the tests that weld or orient set it before the repair.
void setBound(qzTriMesh& mesh, const tVec& center, float radius) {
  mesh.editModelBound().setCenter(center);
  mesh.editModelBound().setBoxExtent(tVec(radius, 0, 0));
}

} // namespace

// ------------------------------------------------------------------ primitives

TEST(MeshRepairFaceTest, RightOrderFindsEitherWindingAndKeepsTheStoredOne) {
  // The stored faces are 2 1 0 and 1 3 2.
  qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {2, 1, 0, 1, 3, 2});
  struct Case {
    std::vector<int> triple;
    bool found;
    std::vector<int> after;
  };
  // Triple 0 1 2 runs against the stored 2 1 0, so it comes back as 1 0 2, a rotation of that
  // face. Triple 3 2 1 is already a rotation of 1 3 2 and stays. No face has the corners 0 1 3, so
  // that triple must come back untouched.
  for (const Case& c : {Case{{0, 1, 2}, true, {1, 0, 2}}, Case{{1, 0, 2}, true, {1, 0, 2}},
                        Case{{3, 2, 1}, true, {3, 2, 1}}, Case{{0, 1, 3}, false, {0, 1, 3}}}) {
    std::vector<int> triple = c.triple;
    EXPECT_EQ(qzMeshRepair::GetRightOrder(triple.data(), mesh->getIndexBuffer().get()), c.found);
    EXPECT_EQ(triple, c.after);
  }
  // Without any faces the search finds nothing and leaves the triple alone.
  qzPointer<qzTriMesh> empty = makeMesh({{0, 0, 0}}, {});
  int triple[3] = {0, 1, 2};
  EXPECT_FALSE(qzMeshRepair::GetRightOrder(triple, empty->getIndexBuffer().get()));
  EXPECT_EQ(triple[0], 0);
}

TEST(MeshRepairFaceTest, NormalsAndProjection) {
  qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {4, 0, 0}}, {0, 1, 2});
  int face[3] = {0, 1, 2};
  // The edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), so the expected length of
  // 1 shows that the result is normalised.
  expectNear(qzMeshRepair::ComputeNormal(face, mesh.get()), tVec(0, 0, 1));
  // Vertices 0, 1 and 3 lie on the x axis. Their cross product has no length to divide by, and the
  // answer is the zero vector instead of not-a-number. The triple is not a face of the mesh
  // either: the positions suffice.
  int flat[3] = {0, 1, 3};
  expectNear(qzMeshRepair::ComputeNormal(flat, mesh.get()), tVec(0, 0, 0));

  tVec q(7, 7, 7);
  // Both line ends coincide, so there is no direction to project on: FLT_MAX signals this and q
  // keeps its earlier value.
  EXPECT_EQ(qz::ProjectPointOnLine(tVec(1, 1, 1), tVec(1, 1, 1), tVec(0, 0, 0), q), FLT_MAX);
  expectNear(q, tVec(7, 7, 7));
  // The return value is the position along the line, not the distance: (1, 5, 0) falls halfway
  // between x = 0 and x = 2, giving 0.5, while its distance is 5.
  EXPECT_FLOAT_EQ(qz::ProjectPointOnLine(tVec(0, 0, 0), tVec(2, 0, 0), tVec(1, 5, 0), q), 0.5f);
  expectNear(q, tVec(1, 0, 0));
}

TEST(MeshRepairFaceTest, OppositeVertexIsMinusOneWithoutAFace) {
  qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}}, {1, 1, 4, 0, 1, 2, 2, 1, 3});
  EXPECT_EQ(Repair::FindOppositFaceVertex(1, 0, mesh.get()), 2);
  // Edge 1-2 belongs to both 0 1 2 and 2 1 3. The face stored first answers, so the result is 0
  // and not 3.
  EXPECT_EQ(Repair::FindOppositFaceVertex(2, 1, mesh.get()), 0);
  // The degenerate first face has no third corner: the next one answers.
  EXPECT_EQ(Repair::FindOppositFaceVertex(1, 4, mesh.get()), -1);
  // Vertices 0 and 3 are both in use, but no face contains the two together.
  EXPECT_EQ(Repair::FindOppositFaceVertex(0, 3, mesh.get()), -1);
}

TEST(MeshRepairFaceTest, AddAndRemoveFaces) {
  // The spare vertices keep the indices 4 to 7 valid, so the calls below are turned down because
  // of the faces themselves and not because of an index out of range.
  qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}, {5, 5, 0}},
                                       {0, 1, 2});
  int degenerate[3] = {4, 4, 7};
  Repair::AddFace(degenerate, mesh.get());
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 1, 2}));
  // Taking away the only face would leave a mesh without any, so the call prints a message and
  // keeps it.
  EXPECT_EQ(output([&] {
              int only[3] = {0, 1, 2};
              Repair::RemoveFace(only, mesh.get());
            }),
            "Empty trimesh 'part'\n");
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 1, 2}));

  // An accepted face goes to the end of the list with its corners in the order given.
  int added[3] = {1, 3, 2};
  Repair::AddFace(added, mesh.get());
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 1, 2, 1, 3, 2}));
  // Given the other way and rotated: the stored face goes.
  int removed[3] = {2, 1, 0};
  Repair::RemoveFace(removed, mesh.get());
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{1, 3, 2}));
  // Removing a face that is not there changes nothing and is no error.
  int missing[3] = {4, 5, 6};
  Repair::RemoveFace(missing, mesh.get());
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{1, 3, 2}));
}

TEST(MeshRepairFaceTest, InvertEdgeOnFaceFlipsOrSplits) {
  const std::vector<tVec> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  struct Case {
    std::vector<int> faces, after;
  };
  // The diagonal 0-2 of the quad gives way to 1-3. With a face on each side, two faces remain two.
  // With only one of them present, that face becomes two, which also cover the quad's fourth
  // corner. The last case ends in 2 3 1, a rotation of 1 2 3, so the winding is the same in all
  // three.
  for (const Case& c : {Case{{0, 1, 2, 0, 2, 3}, {0, 1, 3, 1, 2, 3}}, Case{{0, 2, 3}, {1, 2, 3, 0, 1, 3}},
                        Case{{0, 1, 2}, {0, 1, 3, 2, 3, 1}}}) {
    qzPointer<qzTriMesh> mesh = makeMesh(square, c.faces);
    int quad[4] = {0, 1, 2, 3};
    Repair::InvertEdgeOnFace(quad, mesh.get());
    EXPECT_EQ(indicesOf(*mesh), c.after);
  }
}

TEST(MeshRepairFaceTest, InvertAndMergeVertices) {
  qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {0, 1, 2, 2, 1, 0});
  qzMeshRepair::InvertFaceNormal(mesh.get());
  // Each face is turned by swapping its first two corners: 0 1 2 becomes 1 0 2, and 2 1 0 becomes
  // 1 2 0.
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{1, 0, 2, 1, 2, 0}));
  qzMeshRepair::InvertNormal(mesh.get());
  // InvertNormal makes the same swap, so it undoes the call before it and restores the exact
  // lists, not just rotations of them.
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 1, 2, 2, 1, 0}));
  // Merging a vertex with itself has to leave its position as it is.
  Repair::MergeVertex(1, 1, mesh.get());
  expectNear(mesh->getVertexBuffer()->Position3(1), tVec(2, 0, 0));
  // Two different vertices both move to their midpoint, here halfway between (2, 0, 0) and (0, 2,
  // 0). Both remain in the vertex buffer.
  Repair::MergeVertex(1, 2, mesh.get());
  expectNear(mesh->getVertexBuffer()->Position3(1), tVec(1, 1, 0));
  expectNear(mesh->getVertexBuffer()->Position3(2), tVec(1, 1, 0));
}

TEST(MeshRepairFaceTest, MeshesWithBadIndicesOrShortIndicesAreHandled) {
  // An index past the vertices: every operation leaves the mesh alone.
  qzPointer<qzTriMesh> bad = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 9, 0, 0, 1});
  qzMeshRepair::RemoveDegeneratedFaces(bad.get(), false);
  qzMeshRepair::WeldVertices(bad.get(), false, 1.0f);
  qzMeshRepair::RemoveFlipFace(bad.get(), false);
  qzMeshRepair::RemoveNonManifoldEdges(bad.get(), false);
  qzMeshRepair::RemoveTJunction(bad.get(), false, true);
  // The second face, 0 0 1, is degenerate and would be removed from a mesh with valid indices.
  // That it is still here shows that the mesh was skipped as a whole and not repaired in part.
  EXPECT_EQ(indicesOf(*bad), (std::vector<int>{0, 1, 9, 0, 0, 1}));
  EXPECT_EQ(vertexCount(*bad), 3);

  // 16-bit indices are widened, then repaired like the others.
  qzPointer<qzTriMesh> narrow(new qzTriMesh(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indexBuffer({0, 1, 1, 0, 1, 2}, false)));
  qzMeshRepair::RemoveDegeneratedFaces(narrow.get(), false);
  EXPECT_EQ(narrow->getIndexBuffer()->GetIndexType(), qz::qzIndexBuffer::IBT_32);
  EXPECT_EQ(indicesOf(*narrow), (std::vector<int>{0, 1, 2}));
}

// ------------------------------------------------------------------ cleaning

TEST(MeshRepairCleanTest, DegenerateFaces) {
  const std::vector<tVec> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  qzPointer<qzTriMesh> mesh = makeMesh(points, {0, 1, 1, 0, 1, 2});
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveDegeneratedFaces(mesh.get(), true); }),
            "Number of degenerated face removed: 1\n");
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 1, 2}));

  // The only face is degenerate. Removing it would empty the mesh, so it stays, and the message
  // appears although the report flag is false.
  qzPointer<qzTriMesh> all = makeMesh(points, {3, 3, 3});
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveDegeneratedFaces(all.get(), false); }), "Empty trimesh\n");
  EXPECT_EQ(indicesOf(*all), (std::vector<int>{3, 3, 3}));

  // A mesh that starts without faces gets a different message, with its name and without a line
  // break at the end.
  qzPointer<qzTriMesh> empty = makeMesh(points, {}, {}, "nothing");
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveDegeneratedFaces(empty.get(), true); }), "Empty trimesh 'nothing'");
}

TEST(MeshRepairCleanTest, RemovedVerticesKeepTheAttributesOfTheKeptOnes) {
  Layout layout;
  layout.normals = true;
  layout.texture = 0;
  layout.color = true;
  // Each vertex carries its own number as the first texture coordinate and a tenth of it as red,
  // so a vertex can be recognised after the buffer has been compacted.
  const auto fill = [](qzTriMesh& mesh) {
    qz::qzVertexBuffer& v = *mesh.getVertexBuffer();
    for (int i = 0; i < v.GetVertexQuantity(); ++i) {
      v.Normal3(i) = tVec(0, 0, 1);
      v.TCoord2(0, i) = tUV(float(i), 0.5f);
      v.Color4(0, i) = Wm4::ColorRGBA(0.1f * float(i), 0.2f, 0.3f, 1.0f);
    }
  };

  // No face uses vertex 1. Once it goes, the old vertices 2 and 3 move down to 1 and 2, and the
  // face 0 2 3 must be renumbered to 0 1 2.
  qzPointer<qzTriMesh> isolated = makeMesh({{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}}, {0, 2, 3}, layout);
  fill(*isolated);
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveIsolateVertices(isolated.get(), true); }),
            "Number of isolate vertex removed : 1\n");
  EXPECT_EQ(indicesOf(*isolated), (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(vertexCount(*isolated), 3);
  const qz::qzVertexBuffer& kept = *isolated->getVertexBuffer();
  // Pairs of new and old vertex numbers: the texture coordinate and colour found at the new place
  // must be those written for the old number.
  for (const auto& [now, before] : {std::pair{0, 0}, std::pair{1, 2}, std::pair{2, 3}}) {
    expectNear(kept.Position3(now), std::vector<tVec>{{0, 0, 0}, {9, 9, 9}, {1, 0, 0}, {0, 1, 0}}[std::size_t(before)]);
    EXPECT_FLOAT_EQ(kept.TCoord2(0, now)[0], float(before));
    EXPECT_FLOAT_EQ(kept.Color4(0, now)[0], 0.1f * float(before));
    expectNear(kept.Normal3(now), tVec(0, 0, 1));
  }
  // A second run must find nothing left to do.
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveIsolateVertices(isolated.get(), true); }),
            "Number of isolate vertex removed : 0\n");

  // Vertices 3 and 4 repeat 0 and 1: the lowest-numbered of each stays.
  qzPointer<qzTriMesh> repeated =
      makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-0.0f, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2, 3, 5, 4}, layout);
  // This gives the repeated vertices other texture coordinates and colours than the ones they
  // repeat, so position alone decides what a duplicate is. Vertex 3 has x = -0.0f, which must
  // count as equal to 0.
  fill(*repeated);
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveDuplicatedVertices(repeated.get(), true); }),
            "Number of duplicated vertex removed : 2\n");
  // Old vertices 3 and 4 map to 0 and 1, and old 5 moves down to 3, so the face 3 5 4 becomes 0 3
  // 1.
  EXPECT_EQ(indicesOf(*repeated), (std::vector<int>{0, 1, 2, 0, 3, 1}));
  ASSERT_EQ(vertexCount(*repeated), 4);
  EXPECT_FLOAT_EQ(repeated->getVertexBuffer()->TCoord2(0, 3)[0], 5.0f);
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveDuplicatedVertices(repeated.get(), true); }),
            "Number of duplicated vertex removed : 0\n");
}

TEST(MeshRepairCleanTest, WeldMergesShortEdgesOnly) {
  // Vertices 2 and 3 are 0.001 apart; every other edge is longer than 0.1.
  const std::vector<tVec> points = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.501f, 1, 0}};
  struct Case {
    float tolerance;
    std::vector<int> faces;
    int vertices;
  };
  // With tolerance 0.01 the edge 2-3 collapses, which makes the face 1 3 2 degenerate, so both the
  // face and the unused vertex go. With tolerance 0 nothing is merged, and both faces and all four
  // vertices stay.
  for (const Case& c : {Case{0.01f, {0, 1, 2}, 3}, Case{0.0f, {0, 1, 2, 1, 3, 2}, 4}}) {
    qzPointer<qzTriMesh> mesh = makeMesh(points, {0, 1, 2, 1, 3, 2});
    setBound(*mesh, tVec(0.5f, 0.5f, 0), 1.0f);
    qzMeshRepair::WeldVertices(mesh.get(), true, c.tolerance);
    EXPECT_EQ(indicesOf(*mesh), c.faces) << c.tolerance;
    EXPECT_EQ(vertexCount(*mesh), c.vertices);
    // The merged vertex lies halfway between x = 0.5 and x = 0.501.
    if (c.vertices == 3) expectNear(mesh->getVertexBuffer()->Position3(2), tVec(0.5005f, 1, 0));
  }

  // Coincident corners of faces that share no vertex stay apart.
  qzPointer<qzTriMesh> apart = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {0, 1, 2, 3, 4, 5});
  // Vertices 1 and 3 have the same position, but no edge joins them. Only the ends of an edge are
  // merged, and the edges here are all at least 1 long.
  setBound(*apart, tVec(1, 0.5f, 0), 1.0f);
  qzMeshRepair::WeldVertices(apart.get(), false, 0.5f);
  EXPECT_EQ(vertexCount(*apart), 6);

  // A chain of short edges collapses onto its first vertex.
  qzPointer<qzTriMesh> chain = makeMesh({{0, 0, 0}, {0.01f, 0, 0}, {0.02f, 0, 0}, {5, 5, 0}, {0, 5, 0}},
                                        {0, 1, 3, 1, 2, 3, 0, 3, 2, 2, 4, 3});
  setBound(*chain, tVec(0, 0, 0), 10.0f);
  // The two short edges measure 0.01, more than the number passed as tolerance, and still merge
  // under the bound set above: the tolerance is not a plain limit on the length.
  qzMeshRepair::WeldVertices(chain.get(), false, 0.002f);
  EXPECT_EQ(vertexCount(*chain), 3);
  // Three of the four faces lose a corner and disappear. In the last one, 2 4 3, vertex 2 becomes
  // 0, and the old 3 and 4 move down to 1 and 2.
  EXPECT_EQ(indicesOf(*chain), (std::vector<int>{0, 2, 1}));
  // Merging goes step by step: 0 and 0.01 meet at 0.005, then 0.005 and 0.02 meet at 0.0125. The
  // mean of all three would be 0.01, so the order of the merges shows in the result.
  expectNear(chain->getVertexBuffer()->Position3(0), tVec(0.0125f, 0, 0));
}

TEST(MeshRepairCleanTest, NormalSmoothingAveragesTheNeighbours) {
  Layout layout;
  layout.normals = true;
  layout.texture = 0;
  qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2}, layout);
  qz::qzVertexBuffer& v = *mesh->getVertexBuffer();
  v.Normal3(0) = tVec(1, 0, 0);
  v.Normal3(1) = tVec(0, 1, 0);
  v.Normal3(2) = tVec(0, 0, 1);
  v.Normal3(3) = tVec(1, 0, 0);
  v.TCoord2(0, 1) = tUV(0.25f, 0.75f);
  qzMeshRepair::NormalSmoothing(mesh.get());
  const qz::qzVertexBuffer& smoothed = *mesh->getVertexBuffer();
  const float h = 1.0f / std::sqrt(2.0f);
  // A vertex's own normal is left out: vertex 0 gets (0, 1, 0) + (0, 0, 1), scaled to length 1.
  expectNear(smoothed.Normal3(0), tVec(0, h, h));
  // This needs the original normal (1, 0, 0) of vertex 0, not the one just smoothed. Overwriting
  // the normals in place while others still read them would give a different vector.
  expectNear(smoothed.Normal3(1), tVec(h, 0, h));
  // Vertex 3 is in no face and has nothing to average, so its normal becomes zero rather than
  // not-a-number.
  expectNear(smoothed.Normal3(3), tVec(0, 0, 0));
  EXPECT_FLOAT_EQ(smoothed.TCoord2(0, 1)[1], 0.75f);
  expectNear(smoothed.Position3(3), tVec(5, 5, 5));
}

// ------------------------------------------------------------------ orientation

namespace {

// A unit cube of 8 corners and 12 faces wound outwards.
std::vector<int> cubeTriangles() {
  std::vector<int> out;
  const std::vector<int> quads = cubeQuads();
  for (std::size_t q = 0; q < quads.size(); q += 4) {
    // Quad a b c d becomes a b c and a c d, which keeps its winding. Quad q therefore supplies the
    // faces 2q and 2q + 1.
    for (int k : {0, 1, 2, 0, 2, 3}) out.push_back(quads[q + std::size_t(k)]);
  }
  return out;
}

// Adds up the signed tetrahedra between the origin and each face. For a closed mesh the sum does
// not depend on where the origin lies, and it is positive when the faces wind outwards: 1 for the
// unit cube, -1 with every face turned.
double signedVolume(const qzTriMesh& mesh) {
  const std::vector<int> faces = indicesOf(mesh);
  const qz::qzVertexBuffer& v = *mesh.getVertexBuffer();
  double volume = 0;
  for (std::size_t f = 0; f < faces.size(); f += 3)
    volume += v.Position3(faces[f]).Dot(v.Position3(faces[f + 1]).Cross(v.Position3(faces[f + 2]))) / 6.0;
  return volume;
}

// Faces sharing exactly two corner indices, by comparing every pair.
std::vector<std::vector<int>> quadraticNeighbours(const std::vector<int>& faces) {
  const std::size_t count = faces.size() / 3;
  std::vector<std::vector<int>> out(count);
  for (std::size_t a = 0; a < count; ++a)
    for (std::size_t i = 0; i < count; ++i) {
      // Counts the corners of face a that occur in face i, so a repeated corner of a counts twice
      // and the relation need not be symmetric. A face compared with itself gives 3 and drops out
      // without a special test.
      int shared = 0;
      for (int k = 0; k < 3; ++k)
        shared += int(std::count(faces.begin() + long(3 * i), faces.begin() + long(3 * i + 3), faces[3 * a + std::size_t(k)]) > 0);
      if (shared == 2) out[a].push_back(int(i));
    }
  return out;
}

} // namespace

TEST(MeshRepairOrientationTest, CubeWindingTable) {
  struct Case {
    const char* name;
    bool inwards;
    int flipped; // face turned before the repair, or -1
    const char* report;
    bool outwardsAfter;
  };
  // Face 0 (z = 0, normal -z) puts the viewpoint below the cube and is the
  // face hit first; turned, it puts the viewpoint above, and the top face is
  // hit first.
  for (const Case& c : {Case{"all inwards", true, -1, " Number of face changed : 11\n", false},
                        Case{"one odd face", false, 7, " Number of face changed : 1\n", true},
                        Case{"face 0 odd", false, 0, " Number of face changed : 1\n", true}}) {
    std::vector<int> faces = cubeTriangles();
    if (c.inwards)
      for (std::size_t f = 0; f < faces.size(); f += 3) std::swap(faces[f], faces[f + 1]);
    // Face f occupies the entries 3f to 3f + 2, so face 7 is turned by swapping entries 21 and 22.
    if (c.flipped >= 0) std::swap(faces[3 * std::size_t(c.flipped)], faces[3 * std::size_t(c.flipped) + 1]);
    qzPointer<qzTriMesh> mesh = makeMesh(cubeCorners(), faces);
    // Half the cube's diagonal is about 0.87, so a radius of 0.9 encloses every corner.
    setBound(*mesh, tVec(0.5f, 0.5f, 0.5f), 0.9f);
    const std::string report = output([&] { qzMeshRepair::RemoveFlipFace(mesh.get(), true); });
    EXPECT_EQ(report, std::string(" Remove Flip face algorithm :\nNumber of unconnex part :1\n") + c.report) << c.name;
    EXPECT_EQ(signedVolume(*mesh) > 0, c.outwardsAfter) << c.name;
  }
}

TEST(MeshRepairOrientationTest, PartsAreFoundAndOrientedApart) {
  qzPointer<qzTriMesh> mesh =
      makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 0, 0}, {4, 0, 0}, {3, 1, 0}}, {0, 1, 2, 3, 5, 4});
  // The sphere reaches from x = -1 to x = 5 and so takes in both triangles.
  setBound(*mesh, tVec(2, 0.5f, 0), 3.0f);
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveFlipFace(mesh.get(), true); }),
            " Remove Flip face algorithm :\nNumber of unconnex part :2\n Number of face changed : 0\n");
  // Both face the viewpoint above the first face.
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 1, 2, 3, 4, 5}));

  // Records without neighbours: each must form a part of its own, in the order of the input.
  std::vector<qz::_FaceStruct> lonely(3);
  for (int i = 0; i < 3; ++i) lonely[std::size_t(i)].mFaceIndex = i;
  std::vector<std::vector<qz::_FaceStruct>> parts;
  Repair::DetectConnexPart(lonely, parts, false);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[2].front().mFaceIndex, 2);
  // There is nothing to compare for a mesh without faces; getting through the call is the check.
  qzMeshRepair::RemoveFlipFace(makeMesh({{0, 0, 0}}, {}).get(), false);
}

TEST(MeshRepairOrientationTest, EdgeHashNeighboursEqualTheQuadraticOnes) {
  // Random soups over few vertices, so that faces share corners often and
  // degenerate faces (a corner twice) occur too.
  std::mt19937 random(7);
  // The generator has a fixed seed and is reduced with a plain remainder, so every run sees the
  // same faces. The sizes grow from 4 vertices with 12 faces to 23 vertices with 69 faces.
  for (int round = 0; round < 20; ++round) {
    const int vertices = 4 + round;
    // All points coincide, since the expected neighbours follow from the indices alone.
    std::vector<tVec> points(std::size_t(vertices), tVec(0, 0, 0));
    std::vector<int> faces;
    for (int f = 0; f < 3 * vertices; ++f)
      for (int k = 0; k < 3; ++k) faces.push_back(int(random() % unsigned(vertices)));
    qzPointer<qzTriMesh> mesh = makeMesh(points, faces);
    std::vector<qz::_FaceStruct> records;
    Repair::BuildFaceStructs(mesh.get(), records);
    const std::vector<std::vector<int>> expected = quadraticNeighbours(faces);
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t f = 0; f < records.size(); ++f) {
      EXPECT_EQ(records[f].mFaceIndex, int(f));
      // The order matters too: the reference lists the neighbours by rising face number.
      EXPECT_EQ(records[f].mNeighbours, expected[f]) << "round " << round << " face " << f;
    }
  }
  // An index after the last whole face belongs to no face, so no face past
  // the end is compared.
  std::vector<qz::_FaceStruct> records;
  Repair::BuildFaceStructs(makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 1, 0, 1, 3, 0}).get(),
                           records);
  ASSERT_EQ(records.size(), 2u);
  // Seen from face 0 0 1, all three corners occur in 0 1 3, which makes 3 shared corners and no
  // neighbour. Seen from 0 1 3, only 0 and 1 occur in 0 0 1, which makes 2, so face 1 lists face 0
  // but not the other way round.
  EXPECT_TRUE(records[0].mNeighbours.empty());
  EXPECT_EQ(records[1].mNeighbours, std::vector<int>{0});
}

TEST(MeshRepairOrientationTest, OverlapsAreUnfolded) {
  struct Case {
    float height;
    const char* report;
    tVec after;
  };
  // At height 0 vertex 3 lies in the plane of the first face and on the same side of the shared
  // edge as vertex 2, so the second face is folded back onto the first. The repair mirrors it
  // across the edge on the x axis, from y = 0.25 to y = -0.25. A height of 0.01 is enough for the
  // fold not to count as an overlap.
  for (const Case& c : {Case{0.0f, "Number of overlap found : 1\n", tVec(0.25f, -0.25f, 0)},
                        Case{0.01f, "Number of overlap found : 0\n", tVec(0.25f, 0.25f, 0.01f)}}) {
    qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25f, 0.25f, c.height}}, {0, 1, 2, 1, 0, 3});
    EXPECT_EQ(output([&] { qzMeshRepair::RemoveOverlap(mesh.get(), true); }), c.report);
    expectNear(mesh->getVertexBuffer()->Position3(3), c.after);
  }
  // Three faces on one edge: skipped.
  qzPointer<qzTriMesh> fan =
      makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25f, 0.25f, 0}, {0.5f, 0.5f, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 4});
  // Vertex 3 is as flat against the first face as in the case above, so only the third face on
  // edge 0-1 keeps it from being reported.
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveOverlap(fan.get(), true); }), "Number of overlap found : 0\n");
}

// ------------------------------------------------------------------ non-manifold

TEST(MeshRepairManifoldTest, ExtraFacesOnAnEdgeAreDetached) {
  Layout layout;
  layout.normals = true;
  layout.texture = 0;
  struct Case {
    std::vector<int> faces;
    std::vector<int> after;
    int vertices;
    const char* report;
  };
  // The first two faces on edge 0-1 keep their vertices, and each further one gets copies of both
  // ends. In the second case 5 and 6 copy 0 and 1 for face 0 1 4, then 7 and 8 do so for face 1 0
  // 2, which becomes 8 7 2. The reported number rises with each detached face, so this single edge
  // gives 2.
  for (const Case& c : {Case{{0, 1, 2, 1, 0, 3, 0, 1, 4}, {0, 1, 2, 1, 0, 3, 5, 6, 4}, 7,
                             "Number of nonManifold edge detected : 1"},
                        Case{{0, 1, 2, 1, 0, 3, 0, 1, 4, 1, 0, 2}, {0, 1, 2, 1, 0, 3, 5, 6, 4, 8, 7, 2}, 9,
                             "Number of nonManifold edge detected : 2"},
                        Case{{0, 1, 2, 1, 0, 3}, {0, 1, 2, 1, 0, 3}, 5, "Number of nonManifold edge detected : 0"}}) {
    qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, c.faces, layout);
    qz::qzVertexBuffer& before = *mesh->getVertexBuffer();
    // Normals and texture coordinates encode the vertex number, so a copy can be traced to its
    // source.
    for (int i = 0; i < 5; ++i) {
      before.Normal3(i) = tVec(0, 0, float(i));
      before.TCoord2(0, i) = tUV(float(i), 1);
    }
    EXPECT_EQ(output([&] { qzMeshRepair::RemoveNonManifoldEdges(mesh.get(), true); }), c.report);
    EXPECT_EQ(indicesOf(*mesh), c.after);
    ASSERT_EQ(vertexCount(*mesh), c.vertices);
    const qz::qzVertexBuffer& after = *mesh->getVertexBuffer();
    EXPECT_FLOAT_EQ(after.TCoord2(0, 4)[0], 4.0f);
    if (c.vertices > 5) {
      expectNear(after.Position3(5), tVec(0, 0, 0));
      expectNear(after.Position3(6), tVec(1, 0, 0));
      // A z of 1 is what vertex 1 was given, so the copy has taken over the normal along with the
      // position.
      expectNear(after.Normal3(6), tVec(0, 0, 1));
    }
  }
}

TEST(MeshRepairManifoldTest, BowTieVerticesAreFoundAndSplit) {
  qzPointer<qzTriMesh> bowTie =
      makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {0, 1, 2, 0, 3, 4});
  // The number in the message is that of the vertex, not a count: vertex 0 is the one where the
  // two triangles touch, and a mesh without such a vertex prints nothing, as below.
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveNonManifoldVertices(bowTie.get(), true); }),
            "Vertex non manifold found : 0\n");
  // The first face keeps vertex 0, and the second gets a new vertex 5 at the same position.
  EXPECT_EQ(indicesOf(*bowTie), (std::vector<int>{0, 1, 2, 5, 3, 4}));
  ASSERT_EQ(vertexCount(*bowTie), 6);
  expectNear(bowTie->getVertexBuffer()->Position3(5), tVec(0, 0, 0));

  // A closed fan of six faces around 0 and an open fan around 7.
  std::vector<tVec> points = {{0, 0, 0}};
  std::vector<int> faces;
  for (int k = 0; k < 6; ++k) {
    points.emplace_back(std::cos(float(k)), std::sin(float(k)), 0.0f);
    // The remainder closes the fan: the last face is 0 6 1, so each spoke belongs to two faces.
    faces.insert(faces.end(), {0, 1 + k, 1 + (k + 1) % 6});
  }
  points.emplace_back(10, 0, 0);
  for (int k = 0; k < 4; ++k) points.emplace_back(10 + std::cos(0.5f * float(k)), std::sin(0.5f * float(k)), 0.0f);
  // The faces are 7 8 9, 7 9 10 and 7 10 11. The two outer spokes have one face each, but all
  // three faces hang together through shared edges, so vertex 7 must not be split.
  for (int k = 0; k < 3; ++k) faces.insert(faces.end(), {7, 8 + k, 9 + k});
  qzPointer<qzTriMesh> clean = makeMesh(points, faces);
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveNonManifoldVertices(clean.get(), true); }), "");
  // One centre with six rim vertices and one with four make 12; a larger count would mean that a
  // vertex was split.
  EXPECT_EQ(vertexCount(*clean), 12);
}

// ------------------------------------------------------------------ boundaries

TEST(MeshRepairBoundaryTest, BoundaryEdgeTable) {
  using Edges = qzMeshRepair::tEdgeSet;
  const std::vector<tVec> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
  struct Case {
    std::vector<int> faces;
    Edges expected;
  };
  // Edges are listed with the smaller index first. An edge shared by exactly two faces is left
  // out, even if both run along it in the same direction, as 0-1 in the second case. One with
  // three faces, as in the third case, is listed like an open one. The closed tetrahedron has
  // none.
  for (const Case& c : {Case{{0, 1, 2}, {{0, 1}, {0, 2}, {1, 2}}},
                        Case{{0, 1, 2, 0, 1, 3}, {{0, 2}, {0, 3}, {1, 2}, {1, 3}}},
                        Case{{0, 1, 2, 1, 0, 3, 0, 1, 4}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}}},
                        Case{{0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}, {}}}) {
    qzPointer<qzTriMesh> mesh = makeMesh(points, c.faces);
    EXPECT_EQ(qzMeshRepair::FindBoundary(mesh.get()), c.expected);
  }
  qzPointer<qzTriMesh> tetrahedron = makeMesh(points, {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2});
  // Without boundary edges there is nothing to stitch, but the count is still printed.
  EXPECT_EQ(output([&] { qzMeshRepair::RemoveTJunction(tetrahedron.get(), true, false); }),
            "Number of T-Junction found : 0\n");
}

TEST(MeshRepairBoundaryTest, TJunctionsAreSplitOrFilled) {
  struct Case {
    float x4;
    bool move;
    std::vector<int> after;
    tVec position4;
  };
  // Vertex 4 belongs to the right-hand faces and lies at or near the middle of edge 1-2 of the
  // square. On the edge, it splits the face 0 1 2 into 0 1 4 and 2 0 4. At x = 1.02 with moving
  // enabled it is first put on the edge. At 1.3 the gap is too wide: the vertex stays, and the new
  // face 1 4 2 fills the hole.
  for (const Case& c : {Case{1.0f, false, {0, 1, 4, 0, 2, 3, 1, 5, 4, 4, 5, 2, 2, 0, 4}, tVec(1, 0.5f, 0)},
                        Case{1.02f, true, {0, 1, 4, 0, 2, 3, 1, 5, 4, 4, 5, 2, 2, 0, 4}, tVec(1, 0.5f, 0)},
                        Case{1.3f, false, {0, 1, 2, 0, 2, 3, 1, 5, 4, 4, 5, 2, 1, 4, 2}, tVec(1.3f, 0.5f, 0)}}) {
    qzPointer<qzTriMesh> mesh =
        makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {c.x4, 0.5f, 0}, {2, 0.5f, 0}},
                 {0, 1, 2, 0, 2, 3, 1, 5, 4, 4, 5, 2});
    // The message names the junction between the two ends of the edge, and reads the same whether
    // the edge is split or the gap filled.
    EXPECT_EQ(output([&] { qzMeshRepair::RemoveTJunction(mesh.get(), true, c.move); }),
              " T-Junction : 1 -> 4 -> 2\nNumber of T-Junction found : 1\n")
        << c.x4;
    EXPECT_EQ(indicesOf(*mesh), c.after) << c.x4;
    expectNear(mesh->getVertexBuffer()->Position3(4), c.position4);
  }
}

TEST(MeshRepairBoundaryTest, FaultyInputLeavesTheMeshAsItWas) {
  // A split whose opposite vertex is missing changes nothing, vertex 0 included.
  qzPointer<qzTriMesh> mesh = makeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 0.5f, 0}}, {0, 1, 2});
  // The two -1 arguments are what a search for the opposite vertex returns when it finds no face.
  Repair::FixTJunction(3, 1, 2, -1, -1, mesh.get(), true);
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 1, 2}));
  expectNear(mesh->getVertexBuffer()->Position3(0), tVec(0, 0, 0));

  // This message goes to the standard error, which output() does not capture. Vertex 3 is in no
  // face yet, so no face has the edge 3-2 that the call names.
  testing::internal::CaptureStderr();
  Repair::MergeVertexEdge(0, {3, 2}, mesh.get(), true);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\r MergeVertexEdge 'part' : bad vertex index @0, skipping ");
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 1, 2}));
  expectNear(mesh->getVertexBuffer()->Position3(0), tVec(0, 0, 0));

  // Queries of positions leave a 16-bit index buffer as it is.
  qzPointer<qzTriMesh> narrow(new qzTriMesh(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indexBuffer({0, 1, 2}, false)));
  int corners[3] = {0, 1, 2};
  expectNear(qzMeshRepair::ComputeNormal(corners, narrow.get()), tVec(0, 0, 1));
  EXPECT_EQ(narrow->getIndexBuffer()->GetIndexType(), qz::qzIndexBuffer::IBT_16);

  // Stitching a vertex into an edge splits that edge's face at it.
  Repair::MergeVertexEdge(3, {1, 2}, mesh.get(), false);
  // The stored face keeps its place with corner 1 replaced by 3, and the other half, 1 3 0, is
  // appended. Both halves wind like the original 0 1 2.
  EXPECT_EQ(indicesOf(*mesh), (std::vector<int>{0, 3, 2, 1, 3, 0}));

  int right[3] = {0, 1, 2};
  qzPointer<qzTriMesh> corner = makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  // The answer is the smallest height of the triangle: 0.707 from the right angle to the long
  // side, against 1 from either other corner. The triple is reordered so that the corner with that
  // height comes first.
  EXPECT_NEAR(Repair::FindTVertex(right, corner.get()), 1.0f / std::sqrt(2.0f), 1e-6f);
  EXPECT_EQ(std::vector<int>(right, right + 3), (std::vector<int>{0, 2, 1}));
}

TEST(MeshRepairBoundaryTest, GapMeasures) {
  // Two strips facing each other across a gap of 0.1: vertices 0-1 below, 2-3 above.
  qzPointer<qzTriMesh> mesh =
      makeMesh({{0, 0, 0}, {1, 0, 0}, {0.2f, 0.1f, 0}, {1.1f, 0.1f, 0}, {0.5f, -1, 0}, {0.5f, 1, 0}, {1.995f, 0.05f, 0}},
               {0, 4, 1, 2, 3, 5});
  qzMeshRepair::tEdgeSet boundary = qzMeshRepair::FindBoundary(mesh.get());
  // One set for each vertex in the buffer, filled by hand with the other corners of its triangle.
  // Vertex 6 is in no face, so its set stays empty.
  std::vector<std::set<int>> neighbours(7);
  neighbours[0] = {1, 4};
  neighbours[1] = {0, 4};
  neighbours[2] = {3, 5};
  neighbours[3] = {2, 5};
  std::vector<qz::MeasureData> measures;
  Repair::InitializeBoundaryDistance(mesh.get(), measures, boundary, true, neighbours);
  ASSERT_FALSE(measures.empty());
  EXPECT_EQ(measures.front().mVertex, 1);
  EXPECT_EQ(measures.front().mNearestVertex, 3);
  // Vertices 1 and 3 differ by (0.1, 0.1), which gives 0.02. The other close pair, 0 and 2,
  // differs by (0.2, 0.1) and gives 0.05, so it must sort behind.
  EXPECT_NEAR(measures.front().mSquaredDistance, 0.02f, 1e-6f);
  for (std::size_t i = 1; i < measures.size(); ++i)
    EXPECT_LE(measures[i - 1].mSquaredDistance, measures[i].mSquaredDistance);

  // With false, vertices are measured against edges. The list still holds the vertex pairs from
  // the call above, and since every entry must now have -1 as its nearest vertex, the call has to
  // discard them.
  Repair::InitializeBoundaryDistance(mesh.get(), measures, boundary, false, neighbours);
  for (const qz::MeasureData& m : measures) {
    EXPECT_EQ(m.mNearestVertex, -1);
    EXPECT_NE(m.mVertex, m.mEdgeStart);
    EXPECT_NE(m.mVertex, m.mEdgeEnd);
  }
  // Vertices 1 and 2 lie 0.1 from the other strip's long edge.
  ASSERT_FALSE(measures.empty());
  EXPECT_NEAR(measures.front().mSquaredDistance, 0.01f, 1e-6f);
  // Vertex 1 and vertex 2 tie for the smallest distance, so either may come first.
  EXPECT_TRUE(measures.front().mVertex == 1 || measures.front().mVertex == 2);

  // After 2 merged into 0 the pair's measures go and the rest are refreshed.
  Repair::InitializeBoundaryDistance(mesh.get(), measures, boundary, true, neighbours);
  // Both vertices move to their midpoint (0.1, 0.05), so distances stored earlier for them no
  // longer hold.
  Repair::MergeVertex(0, 2, mesh.get());
  Repair::UpdateBoundaryDistance(measures, mesh.get(), true, neighbours, 0, 2, {-1, -1});
  for (const qz::MeasureData& m : measures) {
    EXPECT_FALSE((m.mVertex == 0 && m.mNearestVertex == 2) || (m.mVertex == 2 && m.mNearestVertex == 0));
    if (m.mNearestVertex == 2 || m.mNearestVertex == 0) {
      const tVec d = mesh->getVertexBuffer()->Position3(m.mVertex) - mesh->getVertexBuffer()->Position3(m.mNearestVertex);
      // Each remaining entry that points at a moved vertex must match the positions as they are
      // now.
      EXPECT_FLOAT_EQ(m.mSquaredDistance, d.Dot(d));
    }
  }
  // The merged vertices become neighbours of each other, and 0 takes over 5 from the set of 2.
  EXPECT_TRUE(neighbours[0].count(2) && neighbours[2].count(0) && neighbours[0].count(5));
}
