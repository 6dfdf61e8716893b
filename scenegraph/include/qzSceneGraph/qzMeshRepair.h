#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace qz {

class qzIndexBuffer;
class qzTriMesh;

/// One face of a mesh and the faces sharing exactly two of its corner
/// indices (increasing face numbers); the walks of qzMeshRepair set visited.
struct QZSCENEGRAPH_EXPORT _FaceStruct {
  std::int32_t mFaceIndex = 0;
  std::vector<std::int32_t> mNeighbours;
  bool mVisited = false;
};

/// One gap measure of a boundary vertex: to its nearest other boundary
/// vertex (vertex mode; the edge ends -1) or to the line of its nearest
/// boundary edge (edge mode; the nearest vertex -1).
struct QZSCENEGRAPH_EXPORT MeasureData {
  std::int32_t mVertex = -1;
  std::int32_t mNearestVertex = -1;
  std::int32_t mEdgeStart = -1;
  std::int32_t mEdgeEnd = -1;
  float mSquaredDistance = 0.0f;
};

/// Orthogonal projection of P on the line through A and B: Q = A + t (B - A)
/// and the result t (0 at A, 1 at B). When A equals B, the largest float
/// and Q untouched.
QZSCENEGRAPH_EXPORT float ProjectPointOnLine(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b,
                                             const Wm4::Vector3<float>& p, Wm4::Vector3<float>& q);

/// Static repairs of one triangle mesh in place: bad faces and vertices
/// removed, vertices welded, normals smoothed, winding made consistent,
/// folds undone, non-manifold edges split, T-junctions closed, and the
/// face primitives they are made of.
///
/// Faces are the index triples of the mesh's triangle list; a 16-bit index
/// buffer is first replaced by a 32-bit copy. An operation that changes the
/// number of vertices or indices installs new buffers (32-bit indices, the
/// vertex layout of the old buffer, every attribute of a kept vertex
/// copied); the others edit the arrays in place. No model bound is
/// updated. A mesh without vertex or index data in memory, or with an index
/// that is not one of its vertices, is left as it is. Reports go to the
/// standard output when verbose (the empty-mesh notices always).
///
/// No locking: the caller keeps every other user of the mesh and its
/// buffers away for the duration of a call.
class QZSCENEGRAPH_EXPORT qzMeshRepair {
public:
  using tVector = Wm4::Vector3<float>;
  using tEdgeSet = std::set<std::pair<int, int>>;

  qzMeshRepair() = default;
  qzMeshRepair(const qzMeshRepair&) = default;
  qzMeshRepair& operator=(const qzMeshRepair&) = default;
  virtual ~qzMeshRepair();

  /// The unit normal of the face; (0, 0, 0) for a degenerate one.
  static tVector ComputeNormal(int* face, qzTriMesh* mesh);
  /// Whether the face is stored in the buffer in either winding; the triple
  /// takes the stored winding (its first two entries exchanged when it was
  /// stored the other way).
  static bool GetRightOrder(int* face, qzIndexBuffer* buffer);
  /// Every edge used by an odd number of faces, once, lower vertex first.
  static tEdgeSet FindBoundary(qzTriMesh* mesh);
  /// Exchanges the first two indices of every face.
  static void InvertFaceNormal(qzTriMesh* mesh);
  static void InvertNormal(qzTriMesh* mesh);

  /// Each vertex normal becomes the normalised mean of its face neighbours'
  /// normals ((0, 0, 0) for a vertex no face uses).
  static void NormalSmoothing(qzTriMesh* mesh);
  /// Faces that use a vertex twice.
  static void RemoveDegeneratedFaces(qzTriMesh* mesh, bool verbose);
  /// One vertex per exactly repeated position, the lowest-numbered of each,
  /// kept in their order.
  static void RemoveDuplicatedVertices(qzTriMesh* mesh, bool verbose);
  /// Consistent winding per edge-connected part, the part's first face hit
  /// from a viewpoint outside the model bound deciding; a part where most
  /// faces had to turn takes the other orientation as a whole.
  static void RemoveFlipFace(qzTriMesh* mesh, bool verbose);
  /// Vertices no face uses; the indices are renumbered.
  static void RemoveIsolateVertices(qzTriMesh* mesh, bool verbose);
  /// Every face beyond the second on an edge gets copies of its two ends.
  static void RemoveNonManifoldEdges(qzTriMesh* mesh, bool verbose);
  /// Vertices whose faces do not make one fan; the faces of the fans the
  /// walk around a vertex did not reach get a copy of it.
  static void RemoveNonManifoldVertices(qzTriMesh* mesh, bool verbose);
  /// Faces folded onto their neighbour across a shared edge: the fold's
  /// far vertex is mirrored across the edge.
  static void RemoveOverlap(qzTriMesh* mesh, bool verbose);
  /// Triangular cracks of three boundary edges: filled with a face, or the
  /// face on the long side split at the middle vertex (moved onto the side
  /// with move).
  static void RemoveTJunction(qzTriMesh* mesh, bool verbose, bool move);
  /// Merges vertices that share a face and lie closer than tolerance times
  /// the model bound's radius, then drops the vertices and faces left
  /// unused or degenerate.
  static void WeldVertices(qzTriMesh* mesh, bool verbose, float tolerance);

protected:
  /// Appends the face unless two of its indices are equal.
  static void AddFace(int* face, qzTriMesh* mesh);
  /// One record per face of the mesh (record f for face f): the faces that
  /// share exactly two of its corner indices, increasing; none visited.
  /// Empty for a mesh left alone (see the class comment).
  static void BuildFaceStructs(qzTriMesh* mesh, std::vector<_FaceStruct>& faces);
  /// Appends the edge-connected parts of the face list (record i for face
  /// i; at least one record) to parts, each in breadth-first order from its
  /// lowest face.
  static void DetectConnexPart(const std::vector<_FaceStruct>& faces, std::vector<std::vector<_FaceStruct>>& parts,
                               bool verbose);
  /// The third corner of the first non-degenerate face with both vertices;
  /// -1 when there is none.
  static int FindOppositFaceVertex(int a, int b, qzTriMesh* mesh);
  /// Reorders the triangle so that its middle entry has the obtuse angle,
  /// when there is one, and returns the cosine at the middle entry.
  static float FindTVertex(int* triangle, qzTriMesh* mesh);
  /// Splits the face on the side b-c at a (a moved onto that side with
  /// move). The fifth value is not used.
  static void FixTJunction(int a, int b, int c, int opposite, int unused, qzTriMesh* mesh, bool move);
  static void InitializeBoundaryDistance(qzTriMesh* mesh, std::vector<MeasureData>& measures, tEdgeSet& boundary,
                                         bool vertexMode, const std::vector<std::set<int>>& neighbours);
  /// Flips the diagonal p0-p2 of the quad's two triangles (p0, p1, p2) and
  /// (p0, p2, p3), or, with only one of them stored, splits it at the
  /// other corner and appends the rest of the quad.
  static void InvertEdgeOnFace(int* quad, qzTriMesh* mesh);
  static void InvertNormal(qzTriMesh* mesh, const std::vector<_FaceStruct>& faces);
  /// Both vertices to their midpoint.
  static void MergeVertex(int a, int b, qzTriMesh* mesh);
  /// Stitches the vertex into the edge's face (halfway towards the edge's
  /// line with move); an error line when no face has the edge.
  static void MergeVertexEdge(int vertex, std::pair<int, int> edge, qzTriMesh* mesh, bool move);
  static void MoveVertex(int vertex, tVector position, qzTriMesh* mesh);
  /// Removes the first stored face equal to the triple in its winding, in
  /// any rotation; nothing when none is, or when it is the only face.
  static void RemoveFace(int* face, qzTriMesh* mesh);
  static void UpdateBoundaryDistance(std::vector<MeasureData>& measures, qzTriMesh* mesh, bool vertexMode,
                                     std::vector<std::set<int>>& neighbours, int i, int j, std::pair<int, int> edge);
};

} // namespace qz
