/*
 * Replaces groups of edge crossings by single vertices placed on the surface. For a face the
 * samples around its border are split into runs whose sign differs from the centre's; for a cell
 * the boundary samples of opposite sign are grouped by connectivity. Each group collects the
 * planes of its crossing records into a quadric, whose minimiser within the face or cell is moved
 * onto the surface and appended to the shared list. The records between the group and the centre
 * then point to that vertex, which resolveEdgeVertices later puts in place of theirs. The edge
 * table must therefore hold the refined crossings beforehand.
 */
#include "dualoctree/tSharedVertices.h"

#include "dualoctree/tDualOctreeTraversal.h"
#include "dualoctree/tEdgeSegmenter.h"
#include "dualoctree/tFaceSegmenter.h"
#include "dualoctree/tOctreeMesherProcessingFunctor.h"

#include <cassert>
#include <cmath>
#include <map>
#include <numeric>

namespace {

using tCompact = tMetaNodeWithNgbs::tCompactMetaNode;

/// The Hermite record of segment (a, b); null without one. A segment
/// missing from the table is skipped.
tEdgeMetaData* hermite(tMeshingContext& context, const tSample* a, const tSample* b) {
  const auto found = context.edgeTable.find(makeEdgeKey(a, b));
  if (found == context.edgeTable.end()) return nullptr;
  return found->value.second;
}

/// The stored sample at key; null (asserted in debug) when missing.
const tSample* storedSample(tMeshingContext& context, const tMetaNodeCommon::tVertexKey& key) {
  const auto found = context.vertexTable->find(key);
  assert(found != context.vertexTable->end());
  return found == context.vertexTable->end() ? nullptr : &found->value;
}

/// A crossing whose potential is not finite (a field without a value
/// there) gives no plane.
void addHermitePlane(const tEdgeMetaData& h, const Wm4::Vector3<float>& k, tQuadric<float>& q) {
  // Positions are taken relative to the box centre k, the origin in which solvePoint solves.
  if (std::isfinite(h.value)) addPlaneToQEF(h.position - k, h.gradient, h.value, q, 1.0f);
}

/// The quadric's minimiser inside box (whose centre is k), w pinned at 0
/// and the masked axes at k.
Wm4::Vector3<float> solvePoint(const tQuadric<float>& q, const Wm4::Vector4<float>& mask,
                               const qzBBox& box, const Wm4::Vector3<float>& k) {
  // The solve works around the origin: the box is moved there first.
  const qzBBox solveBox = qzBBox::Make(box.getMinPoint() - k, box.getMaxPoint() - k);
  // A mask entry of 1 pins that component to the given zero, which is k once shifted back; w is
  // pinned by both callers.
  const Wm4::Vector4<float> y =
      solveBoxedQEF<float>(q, mask, Wm4::Vector4<float>(0.0f, 0.0f, 0.0f, 0.0f), solveBox, 0.01f);
  return k + Wm4::Vector3<float>(y[0], y[1], y[2]);
}

/// Samples p and moves it onto the surface: towards `towards` when it has
/// the centre's sign, else from the centre. Appends the vertex to the
/// shared list and returns it.
const Wm4::Vector3<float>* placeVertex(tOctreeMesherProcessingFunctor& f,
                                       const Wm4::Vector3<float>& p, const tSample& centre,
                                       const tSample& towards) {
  Wm4::Vector3<float> gradient;
  // Dividing by the half extent brings the value to the scale of the stored samples.
  const float v = f.field->samplePotentialAndGradient(f.offset + p * f.halfExtent, gradient) /
                  f.halfExtent;
  const tSample s{p.X(), p.Y(), p.Z(), v};
  Wm4::Vector3<float> crossing;
  // Either way the first end has the centre's sign and the second the opposite one, provided that
  // towards differs in sign from the centre.
  if (isNegative(s) == isNegative(centre))
    findSurfaceCrossing(s, towards, *f.field, f.offset, f.halfExtent, crossing, gradient);
  else
    findSurfaceCrossing(centre, s, *f.field, f.offset, f.halfExtent, crossing, gradient);
  // A deque keeps its elements in place when it grows at the end, so the pointers stored in
  // crossing records stay valid.
  f.sharedVertexList->push_back(crossing);
  return &f.sharedVertexList->back();
}

/// The four cells around edge e of cell in edge order: the cell, its face
/// neighbours across the edge's two other axes, and its edge neighbour.
void cellsAroundEdge(const tMetaNodeWithNgbs& cell, unsigned e, tCompact (&q)[4]) {
  const unsigned k = e >> 2, a1 = firstOtherAxis(k), a2 = secondOtherAxis(k);
  // The low two bits of e tell on which side of the cell the edge lies, and the cell's place
  // around the edge is the reverse. Edge 6 has bits 2, so the cell is q[1]; neighbour 0 goes to
  // q[0], neighbour 5 to q[3] and the edge neighbour 12 to q[2].
  const unsigned self = ~e & 3u;
  q[self] = tCompact{cell.key, cell.node};
  q[self ^ 1u] = cell.neighbours[2 * a1 + (e & 1u)];
  q[self ^ 2u] = cell.neighbours[2 * a2 + ((e >> 1) & 1u)];
  q[3u - self] = cell.neighbours[6 + e];
}

// Follows edge e down to its minimal edges, which may belong to finer neighbours; the walk's
// functor gathers their segments.
template <typename Functor>
void walkEdge(tDualOctreeTraversal<tCompact, Functor>& walk, const tMetaNodeWithNgbs& cell,
              unsigned e) {
  tCompact q[4];
  cellsAroundEdge(cell, e, q);
  const unsigned axis = e >> 2;
  if (axis == 0)
    walk.traverseEdgeX(q[0], q[1], q[2], q[3], 0.0f, 1.0f);
  else if (axis == 1)
    walk.traverseEdgeY(q[0], q[1], q[2], q[3], 0.0f, 1.0f);
  else
    walk.traverseEdgeZ(q[0], q[1], q[2], q[3], 0.0f, 1.0f);
}

} // namespace

// Adds the square of s * (value + gradient . (x - position) - w), with s the root of the weight,
// as x'Ax - 2b'x + c over (x, w). With gradient (1, 0, 0), position (0.5, 0, 0), value 0 and
// weight 1, q is (1, 0, 0, -1) and d is 0.5, so at w = 0 the minimum lies at x = 0.5. The weight
// must not be negative.
void addPlaneToQEF(const Wm4::Vector3<float>& position, const Wm4::Vector3<float>& gradient,
                   float value, tQuadric<float>& quadric, float weight) {
  const float s = std::sqrt(weight);
  const float q[4] = {s * gradient[0], s * gradient[1], s * gradient[2], -s};
  const float d = q[0] * position[0] + q[1] * position[1] + q[2] * position[2] + q[3] * value;
  for (int r = 0; r < 4; ++r) {
    // Only the upper triangle of A is accumulated; the entries below the diagonal are left
    // untouched.
    for (int c = r; c < 4; ++c) quadric.A[4 * r + c] += q[r] * q[c];
    quadric.b[r] += d * q[r];
  }
  quadric.c += d * d;
}

// Collects the samples along the face's four edges as a ring and leaves the placing to
// placeFaceVertices. Where neighbours are finer, an edge contributes several segments.
void makeFaceVertices(tOctreeMesherProcessingFunctor& functor, const tMetaNodeWithNgbs& cell,
                      unsigned face) {
  functor.faceTimer.snapTime();
  // The first two edges lead from the face's lowest corner to its highest, the last two do so by
  // the other way round. On face 0, edges 4 and 10 pass the corner of high y, 8 and 6 the one of
  // high z.
  static constexpr unsigned kFaceEdges[6][4] = {{4, 10, 8, 6}, {5, 11, 9, 7}, {0, 9, 8, 2},
                                                {1, 11, 10, 3}, {0, 5, 4, 1}, {2, 7, 6, 3}};
  tEdgeSegmenter segmenter;
  tDualOctreeTraversal<tCompact, tEdgeSegmenter> walk(segmenter);
  for (unsigned i = 0; i < 4; ++i) {
    // The second pair is entered in the other sense, so that the segments join into one loop;
    // placeFaceVertices relies on ring neighbours being joined by a segment.
    segmenter.mAppendForward = i < 2;
    walkEdge(walk, cell, kFaceEdges[face][i]);
  }
  tMeshingContext& context = *functor.context;
  std::vector<const tSample*> ring;
  ring.reserve(segmenter.mSegments.size());
  // First ends are enough, since in a closed loop each segment ends where the next begins.
  for (const auto& segment : segmenter.mSegments)
    if (const tSample* s = storedSample(context, segment.first)) ring.push_back(s);
  Wm4::Vector3<float> lo = cell.boxMin, hi = cell.boxMax;
  const unsigned axis = face >> 1;
  // The box is flattened onto the face; equal bounds on an axis are how placeFaceVertices knows
  // which one to pin.
  if (face & 1u)
    lo[axis] = hi[axis];
  else
    hi[axis] = lo[axis];
  const tSample* centre = storedSample(context, tMetaNodeCommon::getFaceCentreKey(cell.key, face));
  if (centre) placeFaceVertices(functor, ring, *centre, qzBBox::Make(lo, hi));
  functor.faceTime += double(functor.faceTimer.getElapsedMs(true));
}

// Gives each run of ring samples with the sign opposite to the centre's its own vertex. With n = 8
// and only 3 and 4 opposite, start is 2 and d is 5: segments 2-3, 4-5, 3-centre and 4-centre give
// the planes, and the last two are claimed.
void placeFaceVertices(tOctreeMesherProcessingFunctor& functor,
                       const std::vector<const tSample*>& ring, const tSample& centre,
                       const qzBBox& faceBox) {
  const std::size_t n = ring.size();
  // Indices may run past n and are wrapped here, so a run can cross the end of the ring.
  const auto same = [&](std::size_t i) { return isNegative(*ring[i % n]) == isNegative(centre); };
  std::size_t i = 0;
  while (i < n && !same(i)) ++i;
  // No ring sample shares the centre's sign, so there is no run to bound. An empty ring also
  // leaves here, before any index is taken modulo zero.
  if (i == n) return;
  // start: the last same-sign index before the first run met from i.
  std::size_t start = i, steps = 0;
  // Stops with start of the centre's sign and start + 1 of the other. If the whole ring has the
  // centre's sign, steps reaches n and there is nothing to place.
  while (steps < n && same(start + 1)) {
    start = (start + 1) % n;
    ++steps;
  }
  if (steps == n) return;
  const Wm4::Vector3<float> k = faceBox.getCenter();
  Wm4::Vector4<float> mask(0.0f, 0.0f, 0.0f, 1.0f);
  for (unsigned a = 0; a < 3; ++a)
    if (faceBox.getMinPoint()[a] == faceBox.getMaxPoint()[a]) mask[a] = 1.0f;
  tMeshingContext& context = *functor.context;
  std::size_t j = start;
  do {
    // Sample j + 1 is known to be opposite, so the search for the run's end begins at j + 2; it
    // ends at start at the latest.
    std::size_t d = j + 2;
    while (!same(d)) ++d;
    tQuadric<float> q;
    const auto addSegment = [&](std::size_t u, std::size_t v) {
      if (const tEdgeMetaData* h = hermite(context, ring[u % n], ring[v % n]))
        addHermitePlane(*h, k, q);
    };
    addSegment(j, j + 1);
    addSegment(d - 1, d);
    // The run's sample with the smallest absolute value becomes the target for moving the vertex
    // onto the surface.
    const tSample* nearest = ring[(j + 1) % n];
    for (std::size_t u = j + 1; u < d; ++u) {
      if (const tEdgeMetaData* h = hermite(context, ring[u % n], &centre)) addHermitePlane(*h, k, q);
      if (std::fabs(ring[u % n]->value) < std::fabs(nearest->value)) nearest = ring[u % n];
    }
    const Wm4::Vector3<float>* vertex =
        placeVertex(functor, solvePoint(q, mask, faceBox, k), centre, *nearest);
    // Claiming every crossing between the run and the centre makes triangles with two corners
    // among them collapse in resolveEdgeVertices.
    for (std::size_t u = j + 1; u < d; ++u)
      if (tEdgeMetaData* h = hermite(context, ring[u % n], &centre)) h->sharedVertex = vertex;
    // The last same-sign index before the next run.
    j = d % n;
    while (j != start && same(j + 1)) j = (j + 1) % n;
  } while (j != start);
}

// Places one vertex for each connected group of boundary samples whose sign is opposite to the
// cell vertex, so separate surface sheets in one cell stay separate. A cell without leaf data gets
// none.
void makeCellVertices(tOctreeMesherProcessingFunctor& functor, const tMetaNodeWithNgbs& cell) {
  functor.voxelTimer.snapTime();
  tMeshingContext& context = *functor.context;
  const tSample* a = cell.node->getLeafData();
  if (a) {
    const tCompact self{cell.key, cell.node};
    tFaceSegmenter segmenter(self);
    tDualOctreeTraversal<tCompact, tFaceSegmenter> walk(segmenter);
    // Faces and edges are passed with the lower cell first, so self is second on the lower sides
    // and first on the upper ones.
    walk.traverseFaceX(cell.neighbours[0], self, 0.0f, 1.0f);
    walk.traverseFaceX(self, cell.neighbours[1], 0.0f, 1.0f);
    walk.traverseFaceY(cell.neighbours[2], self, 0.0f, 1.0f);
    walk.traverseFaceY(self, cell.neighbours[3], 0.0f, 1.0f);
    walk.traverseFaceZ(cell.neighbours[4], self, 0.0f, 1.0f);
    walk.traverseFaceZ(self, cell.neighbours[5], 0.0f, 1.0f);
    for (unsigned e = 0; e < 12; ++e) walkEdge(walk, cell, e);

    const auto same = [&](const tSample* s) { return isNegative(*s) == isNegative(*a); };
    std::map<const tSample*, unsigned> slots;
    const auto slotOf = [&](const tSample* s) {
      // A new sample gets the next free slot, a known one keeps its own; the size is read before
      // the insertion.
      return slots.emplace(s, unsigned(slots.size())).first->second;
    };
    std::vector<std::pair<const tSample*, const tSample*>> crossing;
    std::vector<std::pair<unsigned, unsigned>> links;
    for (const auto& segment : segmenter.mSegments) {
      const tSample* u = storedSample(context, segment.first);
      const tSample* v = storedSample(context, segment.second);
      if (!u || !v) continue;
      // A segment with a sign change supplies a plane, stored with the opposite sample first. One
      // with both ends opposite links them into a group, and one with both ends on the cell
      // vertex's side is ignored.
      if (same(u) != same(v)) {
        const tSample* opposite = same(u) ? v : u;
        slotOf(opposite);
        crossing.emplace_back(opposite, same(u) ? u : v);
      } else if (!same(u)) {
        // Taken in a statement of its own so that u gets its slot before v; the order of
        // evaluation of call arguments is not fixed.
        const unsigned su = slotOf(u);
        links.emplace_back(su, slotOf(v));
      }
    }
    std::vector<unsigned> parent(slots.size());
    std::iota(parent.begin(), parent.end(), 0u);
    // Finds the group's root, then points every slot on the way straight at it.
    const auto root = [&](unsigned s) {
      unsigned r = s;
      while (parent[r] != r) r = parent[r];
      while (parent[s] != r) {
        const unsigned next = parent[s];
        parent[s] = r;
        s = next;
      }
      return r;
    };
    for (const auto& [u, v] : links) {
      const unsigned ru = root(u), rv = root(v);
      // The smaller root wins, which the numbering below needs. Slots 0, 1, 2 with a link 0-1 end
      // with parents 0, 0, 2, giving groups 0 and 1.
      if (ru < rv)
        parent[rv] = ru;
      else if (rv < ru)
        parent[ru] = rv;
    }
    // Roots are the smallest slot of their component: numbered in slot order.
    std::vector<unsigned> number(slots.size(), 0);
    unsigned components = 0;
    for (unsigned s = 0; s < slots.size(); ++s)
      if (root(s) == s) number[s] = components++;
    struct tComponent {
      std::vector<std::pair<const tSample*, const tSample*>> crossings;
      std::vector<const tSample*> samples;
    };
    std::vector<tComponent> parts(components);
    for (const auto& segment : crossing)
      parts[number[root(slots[segment.first])]].crossings.push_back(segment);
    for (const auto& [sample, slot] : slots) parts[number[root(slot)]].samples.push_back(sample);

    const Wm4::Vector3<float> lo = cell.boxMin, hi = cell.boxMax;
    const qzBBox box = qzBBox::Make(lo, hi);
    const Wm4::Vector3<float> k = box.getCenter();
    const Wm4::Vector4<float> mask(0.0f, 0.0f, 0.0f, 1.0f);
    for (const tComponent& part : parts) {
      if (part.samples.empty()) continue;
      tQuadric<float> q;
      // Planes come from the sign changes on the cell's boundary and from those between the
      // group's samples and the cell vertex.
      for (const auto& [u, v] : part.crossings)
        if (const tEdgeMetaData* h = hermite(context, u, v)) addHermitePlane(*h, k, q);
      for (const tSample* s : part.samples)
        if (const tEdgeMetaData* h = hermite(context, s, a)) addHermitePlane(*h, k, q);
      const Wm4::Vector3<float> p = solvePoint(q, mask, box, k);
      // The target is the sample whose crossing with the cell vertex lies nearest to the
      // minimiser; the first sample stands in when no such record exists.
      const tSample* towards = part.samples.front();
      float best = INFINITY;
      for (const tSample* s : part.samples)
        if (const tEdgeMetaData* h = hermite(context, s, a)) {
          const float d2 = (h->position - p).SquaredLength();
          if (d2 < best) {
            best = d2;
            towards = s;
          }
        }
      const Wm4::Vector3<float>* vertex = placeVertex(functor, p, *a, *towards);
      // Only the segments to the cell vertex are claimed; the boundary crossings were used for
      // their planes and keep their own vertices here.
      for (const tSample* s : part.samples)
        if (tEdgeMetaData* h = hermite(context, s, a)) h->sharedVertex = vertex;
    }
  }
  functor.voxelTime += double(functor.voxelTimer.getElapsedMs(true));
}
