#pragma once

// The working record of one meshing run of a dual octree, and the
// low-level operations the mesher's edge, face and voxel processing share:
// fetching grid samples from the octree's vertex table (sampling the field
// when missing), polygonizing a tetrahedron of four samples into triangles
// over edge vertices, and searching the surface crossing on a segment.
// Samples are tLeafInternalData records at fixed addresses (vertex-table
// values, leaf records, the mesher's block samples); a sample is negative
// when its value is below 0. One run, one thread.

#include "dualoctree/qzHashTbl.h"
#include "dualoctree/tEdgeKey.h"
#include "dualoctree/tVertexTable.h"

#include <qzMeshLib/qzDualOctree.h>
#include <qzMeshLib/qzDualOctreeNode.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

using tSample = qzDualOctreeNode::tLeafInternalData;
using tField = qzDualOctree::qzPotentialFieldInterface;

/// The surface crossing of a sign-changing segment: normalised position,
/// field gradient, normalised potential, and the face or cell vertex that
/// claimed the segment (null until then; an element of the shared list).
struct tEdgeMetaData {
  Wm4::Vector3<float> position;
  Wm4::Vector3<float> gradient;
  float value = 0.0f;
  const Wm4::Vector3<float>* sharedVertex = nullptr;
};

/// Segment to (edge vertex index, crossing record or null). The records are
/// deleted by the finalisation, not by the table.
using tEdgeTable =
    qzHashTbl<tEdgeKey, std::pair<unsigned int, tEdgeMetaData*>, tDefaultHash<tEdgeKey>>;

struct tMeshingContext {
  /// edgeBuckets: the edge table's bucket count less one.
  tMeshingContext(const qzDualOctree& octree, tVertexTable& vertexTable, std::uint64_t edgeBuckets,
                  const tField& field)
      : octree(&octree), vertexTable(&vertexTable), edgeTable(edgeBuckets), field(&field) {}

  const qzDualOctree* octree;
  /// The octree's table; the run adds samples that outlive it.
  tVertexTable* vertexTable;
  tEdgeTable edgeTable;
  const tField* field;
  /// Normalised output positions, filled by the finalisation.
  std::vector<Wm4::Vector3<float>> vertexList;
  /// Three indices per triangle: edge vertex indices until the
  /// finalisation renumbers them.
  std::vector<unsigned int> triangleList;
  /// Face and cell vertices, normalised; a deque keeps every element at
  /// its address while the run grows it.
  std::deque<Wm4::Vector3<float>> sharedVertexList;
};

/// The normalised position [-1, 1]^3 that a vertex key names.
Wm4::Vector3<float> decodeVertexKey(const tMetaNodeCommon::tVertexKey& key);

/// The stored sample at key; sampled once and entered when missing.
const tSample* getVertexSample(tMeshingContext& context, const tMetaNodeCommon::tVertexKey& key);
/// As getVertexSample, but a sample placed by error minimisation (bit 0 of
/// z's pattern set) is re-sampled at the grid point in place.
const tSample* getExactVertexSample(tMeshingContext& context,
                                    const tMetaNodeCommon::tVertexKey& key);

/// Bracketed search (at most six Ridders steps) for the zero between a and
/// b, of opposite signs; writes the crossing (normalised) and the field's
/// gradient there, returns the normalised potential at it.
float findSurfaceCrossing(const tSample& a, const tSample& b, const tField& field,
                          const Wm4::Vector3<float>& offset, float halfExtent,
                          Wm4::Vector3<float>& crossing, Wm4::Vector3<float>& gradient);

/// The Ridders point's offset from the midpoint towards the negative end,
/// as a fraction of (negative end - midpoint), from the midpoint value and
/// the end values. False, with step 0, when f_M^2 - f_N f_P is below 1e-10
/// (no slope to use: the midpoint is the point). A step that is not finite
/// (infinite potentials where a field has none) is 0: the midpoint is
/// evaluated and bounds the bracket, as in bisection.
bool riddersStep(float fM, float fN, float fP, float& step);

inline tEdgeKey makeEdgeKey(const tSample* a, const tSample* b) { return tEdgeKey::make(a, b); }

/// Enters the sign-changing segments of the tetrahedron (A, B, C, D), C and
/// D exchanged when flip is set, and appends its triangles over their edge
/// vertex indices. For det(B - A, C - A, D - A) < 0 the triangles face the
/// non-negative side.
void polygonizeTetrahedron(tMeshingContext& context, const tSample* a, const tSample* b,
                           const tSample* c, const tSample* d, bool flip);

inline bool isNegative(const tSample& s) { return s.value < 0.0f; }
