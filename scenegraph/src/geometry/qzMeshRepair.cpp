// The face primitives of the mesh repairs and the cleaning steps: degenerate
// faces, unused and repeated vertices, welding along short edges and normal
// smoothing.

#include <qzSceneGraph/qzMeshRepair.h>

#include "qzMeshRepairSupport.h"

#include <bit>
#include <cfloat>
#include <cstring>
#include <iostream>
#include <unordered_map>

namespace qz {

namespace repair {

bool access(qzTriMesh* mesh, MeshArrays& out, bool positionsOnly) {
  if (!mesh) return false;
  qzVertexBuffer* vertices = mesh->getVertexBuffer().get();
  qzIndexBuffer* indices = mesh->getIndexBuffer().get();
  if (!vertices || !vertices->getDataByte()) return false;
  const qzAttributes& layout = vertices->GetAttributes();
  // Position3 hands out float triples in place, so a record must be a whole number of floats: 24
  // bytes pass, 14 do not.
  if (layout.GetPositionChannels() < 3 || vertices->GetVertexSizeByte() % int(sizeof(float)) != 0) return false;
  out.vertices = vertices;
  out.vertexCount = vertices->GetVertexQuantity();
  out.normals = layout.GetNormalChannels() >= 3;
  if (positionsOnly) return true;
  if (!indices) return false;
  if (indices->GetIndexQuantity() > 0 && !indices->getData()) return false;
  if (indices->GetIndexType() == qzIndexBuffer::IBT_16) {
    const geometry::IndexView view(indices);
    std::vector<std::int32_t> wide(std::size_t(view.count()));
    for (int i = 0; i < view.count(); ++i) wide[std::size_t(i)] = view.at(i);
    installIndices(mesh, wide);
    // The mesh now holds the wide copy, so the pointer has to be fetched again; the narrow buffer
    // may be gone.
    indices = mesh->getIndexBuffer().get();
  } else if (indices->GetIndexType() != qzIndexBuffer::IBT_32) {
    return false;
  }
  out.indices = indices;
  out.index = indices->getData();
  out.indexCount = indices->GetIndexQuantity() > 0 ? indices->GetIndexQuantity() : 0;
  // Also covers indices past the last whole face. Callers rely on this check to index per-vertex
  // arrays without testing again.
  for (int i = 0; i < out.indexCount; ++i)
    if (out.index[i] < 0 || out.index[i] >= out.vertexCount) return false;
  return true;
}

// A MeshArrays filled earlier still points at the replaced buffer afterwards, so index and face()
// need a fresh access() call; its positions are unaffected.
void installIndices(qzTriMesh* mesh, const std::vector<std::int32_t>& indices) {
  auto* buffer = new qzIndexBuffer(int(indices.size()), qzIndexBuffer::IBT_32);
  if (!indices.empty()) std::memcpy(buffer->getData(), indices.data(), indices.size() * sizeof(std::int32_t));
  mesh->setIndexBuffer(buffer);
}

qzVertexBuffer* newVertices(const qzVertexBuffer& like, int count) {
  return new qzVertexBuffer(like.GetAttributes(), count);
}

// Face (4, 7, 9) puts 7 and 9 into the set of 4, and likewise for the other corners. Repeated
// corners are skipped, so no vertex is its own neighbour, and an unused vertex has an empty set.
std::vector<std::set<int>> neighbourSets(const MeshArrays& mesh) {
  std::vector<std::set<int>> sets(std::size_t(mesh.vertexCount));
  for (int f = 0; f < mesh.faceCount(); ++f) {
    const std::int32_t* c = mesh.face(f);
    for (int k = 0; k < 3; ++k) {
      std::set<int>& own = sets[std::size_t(c[k])];
      for (int o = 1; o < 3; ++o)
        if (c[(k + o) % 3] != c[k]) own.insert(c[(k + o) % 3]);
    }
  }
  return sets;
}

} // namespace repair

using repair::MeshArrays;
using tVector = Wm4::Vector3<float>;

namespace {

// The exact bits of a position, -0 taken as +0 so that equal values match.
struct PositionKey {
  std::uint32_t bits[3];
  bool operator==(const PositionKey& other) const { return std::memcmp(bits, other.bits, sizeof(bits)) == 0; }
};
struct PositionHash {
  std::size_t operator()(const PositionKey& key) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t b : key.bits) h = (h ^ b) * 0x100000001B3ull;
    return std::size_t(h ^ (h >> 29));
  }
};

PositionKey keyOf(const tVector& p) {
  PositionKey key;
  for (int k = 0; k < 3; ++k) key.bits[k] = std::bit_cast<std::uint32_t>(p[k] == 0.0f ? 0.0f : p[k]);
  return key;
}

} // namespace

// try_emplace keeps the entry already there, and i ascends, so the stored vertex is the lowest.
// Positions A, B, A give 0, 1, 0.
std::vector<int> repair::lowestAtPosition(const MeshArrays& mesh) {
  std::unordered_map<PositionKey, int, PositionHash> first;
  first.reserve(std::size_t(mesh.vertexCount));
  std::vector<int> representative(std::size_t(mesh.vertexCount));
  for (int i = 0; i < mesh.vertexCount; ++i)
    representative[std::size_t(i)] = first.try_emplace(keyOf(mesh.position(i)), i).first->second;
  return representative;
}

// The return value is the place along a-b, 0 at a and 1 at b, not clamped to the segment. With a =
// (0, 0, 0), b = (4, 0, 0) and p = (1, 3, 0), t = 4 / 16 = 0.25 and q = (1, 0, 0). When a equals b
// it returns FLT_MAX and leaves q unwritten, so callers must test for that before using q.
float ProjectPointOnLine(const tVector& a, const tVector& b, const tVector& p, tVector& q) {
  if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) return FLT_MAX;
  const tVector d = b - a;
  const float t = (p - a).Dot(d) / d.Dot(d);
  q = a + d * t;
  return t;
}

qzMeshRepair::~qzMeshRepair() = default;

tVector qzMeshRepair::ComputeNormal(int* face, qzTriMesh* mesh) {
  MeshArrays m;
  if (!face || !repair::access(mesh, m, true)) return tVector(0.0f, 0.0f, 0.0f);
  for (int k = 0; k < 3; ++k)
    if (face[k] < 0 || face[k] >= m.vertexCount) return tVector(0.0f, 0.0f, 0.0f);
  return repair::faceNormal(m, face);
}

// Looks for the face in either winding and rewrites the caller's triple to the winding of the
// first match. For face {1, 2, 3} and a stored (1, 3, 2) the result is {2, 1, 3}, a rotation of
// the stored triple. On false the triple is unchanged.
bool qzMeshRepair::GetRightOrder(int* face, qzIndexBuffer* buffer) {
  const geometry::IndexView view(buffer);
  const int faces = view.count() / 3;
  const int a = face[0], b = face[1], c = face[2];
  const int reversed[3] = {a, c, b};
  for (int f = 0; f < faces; ++f) {
    const std::int32_t s[3] = {view.at(3 * f), view.at(3 * f + 1), view.at(3 * f + 2)};
    if (repair::sameWinding(s, face)) return true;
    if (repair::sameWinding(s, reversed)) {
      face[0] = b;
      face[1] = a;
      return true;
    }
  }
  return false;
}

// Takes the first face in index order that holds both vertices. In a face such as (a, b, b) other
// stays -1 and the search goes on.
int qzMeshRepair::FindOppositFaceVertex(int a, int b, qzTriMesh* mesh) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return -1;
  for (int f = 0; f < m.faceCount(); ++f) {
    const std::int32_t* c = m.face(f);
    bool hasA = false, hasB = false;
    int other = -1;
    for (int k = 0; k < 3; ++k) {
      if (c[k] == a)
        hasA = true;
      else if (c[k] == b)
        hasB = true;
      else
        other = c[k];
    }
    if (hasA && hasB && other >= 0) return other;
  }
  return -1;
}

void qzMeshRepair::AddFace(int* face, qzTriMesh* mesh) {
  MeshArrays m;
  if (!face || face[0] == face[1] || face[1] == face[2] || face[2] == face[0] || !repair::access(mesh, m)) return;
  for (int k = 0; k < 3; ++k)
    if (face[k] < 0 || face[k] >= m.vertexCount) return;
  std::vector<std::int32_t> indices(m.index, m.index + m.indexCount);
  indices.insert(indices.end(), face, face + 3);
  repair::installIndices(mesh, indices);
}

void qzMeshRepair::RemoveFace(int* face, qzTriMesh* mesh) {
  MeshArrays m;
  if (!face || !repair::access(mesh, m)) return;
  // Gives the caller's triple the stored winding, so that a face named in reverse is matched below
  // too.
  GetRightOrder(face, m.indices);
  // A mesh down to its last face is left unchanged.
  if (m.indexCount == 3) {
    std::cout << "Empty trimesh '" << mesh->GetName() << "'" << std::endl;
    return;
  }
  for (int f = 0; f < m.faceCount(); ++f) {
    if (!repair::sameWinding(m.face(f), face)) continue;
    std::vector<std::int32_t> indices(m.index, m.index + 3 * f);
    indices.insert(indices.end(), m.index + 3 * f + 3, m.index + m.indexCount);
    repair::installIndices(mesh, indices);
    return;
  }
}

// Swaps the diagonal p0-p2 of the quad for p1-p3. With both triangles stored, quad {0, 1, 2, 3}
// turns (0, 1, 2) and (0, 2, 3) into (0, 1, 3) and (1, 2, 3). With only one stored, that one is
// edited and the missing half appended, which splits a face at a vertex lying on its edge.
void qzMeshRepair::InvertEdgeOnFace(int* quad, qzTriMesh* mesh) {
  MeshArrays m;
  if (!quad || !repair::access(mesh, m)) return;
  for (int k = 0; k < 4; ++k)
    if (quad[k] < 0 || quad[k] >= m.vertexCount) return;
  const int p0 = quad[0], p1 = quad[1], p2 = quad[2], p3 = quad[3];
  int t1[3] = {p0, p1, p2};
  int t2[3] = {p0, p2, p3};
  const bool found1 = GetRightOrder(t1, m.indices);
  const bool found2 = GetRightOrder(t2, m.indices);
  for (int f = 0; f < m.faceCount(); ++f) {
    std::int32_t* c = m.face(f);
    if (found1 && repair::sameWinding(c, t1))
      for (int k = 0; k < 3; ++k)
        if (c[k] == p2) c[k] = p3;
    if (found2 && repair::sameWinding(c, t2))
      for (int k = 0; k < 3; ++k)
        if (c[k] == p0) c[k] = p1;
  }
  if (found1 == found2) return;
  // The appended face is wound like the stored triangle it completes.
  int added[3];
  const int* reference;
  if (found2) {
    added[0] = p0, added[1] = p3, added[2] = p1;
    reference = t2;
  } else {
    added[0] = p2, added[1] = p1, added[2] = p3;
    reference = t1;
  }
  // reference still names the corners from before the edit, so its normal gives the side the new
  // face must show.
  if (repair::faceNormal(m, reference).Dot(repair::faceNormal(m, added)) < 0.0f) std::swap(added[1], added[2]);
  std::vector<std::int32_t> indices(m.index, m.index + m.indexCount);
  indices.insert(indices.end(), added, added + 3);
  repair::installIndices(mesh, indices);
}

void qzMeshRepair::InvertFaceNormal(qzTriMesh* mesh) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  // Exchanging two corners reverses the winding: (0, 1, 2) becomes (1, 0, 2). Stored vertex
  // normals are not touched.
  for (int f = 0; f < m.faceCount(); ++f) std::swap(m.face(f)[0], m.face(f)[1]);
}

void qzMeshRepair::InvertNormal(qzTriMesh* mesh) { InvertFaceNormal(mesh); }

// A face listed twice is turned back to where it began.
void qzMeshRepair::InvertNormal(qzTriMesh* mesh, const std::vector<_FaceStruct>& faces) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  for (const _FaceStruct& face : faces)
    if (face.mFaceIndex >= 0 && face.mFaceIndex < m.faceCount())
      std::swap(m.face(face.mFaceIndex)[0], m.face(face.mFaceIndex)[1]);
}

void qzMeshRepair::MoveVertex(int vertex, tVector position, qzTriMesh* mesh) {
  MeshArrays m;
  if (repair::access(mesh, m, true) && vertex >= 0 && vertex < m.vertexCount) m.position(vertex) = position;
}

// Only the positions meet at the midpoint; both vertices stay and faces keep their indices.
void qzMeshRepair::MergeVertex(int a, int b, qzTriMesh* mesh) {
  MeshArrays m;
  if (a == b || !repair::access(mesh, m, true) || a < 0 || b < 0 || a >= m.vertexCount || b >= m.vertexCount) return;
  const tVector middle = (m.position(a) + m.position(b)) * 0.5f;
  m.position(a) = middle;
  m.position(b) = middle;
}

void qzMeshRepair::RemoveDegeneratedFaces(qzTriMesh* mesh, bool verbose) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  if (m.indexCount == 0) {
    std::cout << "Empty trimesh '" << mesh->GetName() << "'";
    return;
  }
  std::vector<bool> degenerate(std::size_t(m.faceCount()));
  int k = 0;
  for (int f = 0; f < m.faceCount(); ++f) {
    const std::int32_t* c = m.face(f);
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) {
      degenerate[std::size_t(f)] = true;
      ++k;
    }
  }
  // If no face would survive, the mesh is left as it was.
  if (m.indexCount - 3 * k <= 0) {
    std::cout << "Empty trimesh" << std::endl;
    return;
  }
  std::vector<std::int32_t> kept;
  kept.reserve(std::size_t(m.indexCount - 3 * k));
  for (int f = 0; f < m.faceCount(); ++f)
    if (!degenerate[std::size_t(f)]) kept.insert(kept.end(), m.face(f), m.face(f) + 3);
  repair::installIndices(mesh, kept);
  if (verbose) std::cout << "Number of degenerated face removed: " << k << std::endl;
}

void qzMeshRepair::RemoveIsolateVertices(qzTriMesh* mesh, bool verbose) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  // -1 marks an unused vertex, 0 a used one, and the next pass replaces each 0 by the new number.
  // With five vertices of which 0, 2 and 3 are used, the table ends as 0, -1, 1, 2, -1 and k is 2.
  std::vector<int> renumber(std::size_t(m.vertexCount), -1);
  for (int i = 0; i < m.indexCount; ++i) renumber[std::size_t(m.index[i])] = 0;
  int used = 0;
  for (int& number : renumber)
    if (number == 0) number = used++;
  const int k = m.vertexCount - used;
  if (k > 0) {
    qzVertexBuffer* kept = repair::newVertices(*m.vertices, used);
    for (int i = 0; i < m.vertexCount; ++i)
      if (renumber[std::size_t(i)] >= 0) kept->copyVertex(m.vertices, i, renumber[std::size_t(i)]);
    for (int i = 0; i < m.indexCount; ++i) m.index[i] = renumber[std::size_t(m.index[i])];
    // Installed last, because the old buffer is read until here and may be freed by this call.
    mesh->setVertexBuffer(kept);
  }
  if (verbose) std::cout << "Number of isolate vertex removed : " << k << std::endl;
}

// Position alone decides, so vertices differing only in normal or other channels collapse to the
// lowest-numbered one and take its attributes.
void qzMeshRepair::RemoveDuplicatedVertices(qzTriMesh* mesh, bool verbose) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  const std::vector<int> representative = repair::lowestAtPosition(m);
  std::vector<int> renumber(std::size_t(m.vertexCount), -1);
  int distinct = 0;
  for (int i = 0; i < m.vertexCount; ++i)
    if (representative[std::size_t(i)] == i) renumber[std::size_t(i)] = distinct++;
  const int n = m.vertexCount - distinct;
  if (n > 0) {
    qzVertexBuffer* kept = repair::newVertices(*m.vertices, distinct);
    for (int i = 0; i < m.vertexCount; ++i)
      if (renumber[std::size_t(i)] >= 0) kept->copyVertex(m.vertices, i, renumber[std::size_t(i)]);
    // Positions A, B, A, C give representatives 0, 1, 0, 3 and new numbers 0, 1, -1, 2, so index 2
    // becomes 0 and index 3 becomes 2.
    for (int i = 0; i < m.indexCount; ++i)
      m.index[i] = renumber[std::size_t(representative[std::size_t(m.index[i])])];
    mesh->setVertexBuffer(kept);
  }
  if (verbose) std::cout << "Number of duplicated vertex removed : " << n << std::endl;
}

// Collapses edges shorter than tolerance times the bounding radius. It follows the connectivity,
// so close vertices without an edge between them are not joined.
void qzMeshRepair::WeldVertices(qzTriMesh* mesh, bool /*verbose*/, float tolerance) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  if (m.indexCount == 0) {
    std::cout << "Empty trimesh '" << mesh->GetName() << "'" << std::endl;
    return;
  }
  const float r = mesh->getModelBound().getRadius() * tolerance;
  // Lengths are compared squared: radius 10 and tolerance 0.01 give r = 0.1 and threshold 0.01.
  const float threshold = float(double(r) * double(r));
  std::vector<std::set<int>> neighbours = repair::neighbourSets(m);
  // The faces of each vertex, so that a merge rewrites only those.
  std::vector<std::vector<int>> facesOf(std::size_t(m.vertexCount));
  for (int f = 0; f < m.faceCount(); ++f)
    for (int k = 0; k < 3; ++k) facesOf[std::size_t(m.face(f)[k])].push_back(f);
  std::vector<tVector> positions(std::size_t(m.vertexCount));
  for (int i = 0; i < m.vertexCount; ++i) positions[std::size_t(i)] = m.position(i);

  for (int j = 0; j < m.vertexCount; ++j) {
    std::set<int>& own = neighbours[std::size_t(j)];
    bool merged = true;
    while (merged) {
      merged = false;
      for (const int e : own) {
        if (e == j) continue;
        const tVector d = positions[std::size_t(e)] - positions[std::size_t(j)];
        // Written as a negation so that a NaN distance also counts as too far.
        if (!(d.Dot(d) < threshold)) continue;
        // The midpoint moves j, so its distances to its other neighbours change and the scan
        // starts over after each merge.
        positions[std::size_t(j)] = (positions[std::size_t(j)] + positions[std::size_t(e)]) * 0.5f;
        for (const int f : facesOf[std::size_t(e)]) {
          std::int32_t* c = m.face(f);
          for (int k = 0; k < 3; ++k)
            if (c[k] == e) c[k] = j;
        }
        std::vector<int>& moved = facesOf[std::size_t(e)];
        facesOf[std::size_t(j)].insert(facesOf[std::size_t(j)].end(), moved.begin(), moved.end());
        moved.clear();
        std::set<int> absorbed;
        // Emptying the set of e means e has nothing left to merge when the outer loop reaches it.
        absorbed.swap(neighbours[std::size_t(e)]);
        for (const int w : absorbed) {
          if (w == j) continue;
          neighbours[std::size_t(w)].erase(e);
          neighbours[std::size_t(w)].insert(j);
        }
        own.insert(absorbed.begin(), absorbed.end());
        // absorbed contained j, and e is no longer used by a face, so both have to leave the set
        // of j.
        own.erase(j);
        own.erase(e);
        merged = true;
        // Needed because own was changed while being iterated.
        break;
      }
    }
  }
  for (int i = 0; i < m.vertexCount; ++i) m.position(i) = positions[std::size_t(i)];
  // Merged-away vertices are named by no index any more and go first; the second call drops faces
  // whose corners fell together.
  RemoveIsolateVertices(mesh, false);
  RemoveDegeneratedFaces(mesh, false);
}

void qzMeshRepair::NormalSmoothing(qzTriMesh* mesh) {
  MeshArrays m;
  if (!repair::access(mesh, m) || !m.normals) return;
  const std::vector<std::set<int>> neighbours = repair::neighbourSets(m);
  // A separate buffer keeps the old normals readable, so the result does not depend on vertex
  // order.
  qzVertexBuffer* smoothed = repair::newVertices(*m.vertices, m.vertexCount);
  for (int i = 0; i < m.vertexCount; ++i) {
    const std::set<int>& around = neighbours[std::size_t(i)];
    tVector sum(0.0f, 0.0f, 0.0f);
    // The vertex's own normal is not part of the mean.
    for (const int n : around) sum += m.normal(n);
    // Without neighbours the mean is unbounded and normalises to zero.
    const tVector mean = around.empty() ? tVector(0.0f, 0.0f, 0.0f) : sum * (1.0f / float(around.size()));
    smoothed->copyVertex(m.vertices, i, i);
    smoothed->Normal3(i) = geometry::safeNormalize(mean);
  }
  mesh->setVertexBuffer(smoothed);
}

} // namespace qz
