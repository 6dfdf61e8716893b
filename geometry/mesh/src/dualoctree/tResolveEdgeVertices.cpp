/*
 * Works in one index space: 0 to E - 1 are the edge table's own vertices, and from E on come the
 * shared vertices that claimed some of them. Positions are filled first, then the triangles are
 * redirected to the shared vertices, and last both lists are compacted. The new numbers start at
 * 0, so the context's vertex list has to be empty on entry.
 */
#include "dualoctree/tResolveEdgeVertices.h"

#include <qzSystem/qzProgressNotifierInterface.h>

#include <map>

void resolveEdgeVertices(tMeshingContext& context, const tField& field,
                         qz::qzProgressNotifierInterface* notifier) {
  const unsigned E = context.edgeTable.getNoElements();
  std::vector<Wm4::Vector3<float>> positions(E);
  std::map<const Wm4::Vector3<float>*, unsigned> sharedIndex;
  std::map<unsigned, unsigned> merged;
  const Wm4::Vector3<float> offset = context.octree->getOffset();
  const float h = context.octree->getHalfExtent();
  const float step = E > 1 ? 1.0f / float(E - 1) : 1.0f;
  unsigned k = 0;
  for (const auto& entry : context.edgeTable) {
    const unsigned i = entry.value.first;
    tEdgeMetaData* record = entry.value.second;
    // Without a record the crossing is searched between the segment's two samples; only these
    // searches advance the progress.
    if (!record) {
      Wm4::Vector3<float> gradient;
      findSurfaceCrossing(*entry.key.first, *entry.key.second, field, offset, h, positions[i],
                          gradient);
      if (notifier) notifier->setCurrentStepProgress(double(float(++k) * step));
      continue;
    }
    // The first record to name a shared vertex gives it the next index after E: with E = 10 the
    // first gets 10, the second 11, and later records reuse them.
    if (record->sharedVertex) {
      const auto indexed =
          sharedIndex.emplace(record->sharedVertex, E + unsigned(sharedIndex.size())).first;
      merged[i] = indexed->second;
    } else {
      positions[i] = record->position;
    }
    // The table keeps its pointers, so no record may be read after this loop.
    delete record;
  }
  positions.resize(E + sharedIndex.size());
  for (const auto& [vertex, index] : sharedIndex) positions[index] = *vertex;

  // A merged edge vertex is replaced everywhere, so it is never output.
  std::vector<unsigned> alive(positions.size(), 1);
  for (const auto& [edgeVertex, index] : merged) alive[edgeVertex] = 0;
  std::vector<unsigned>& triangles = context.triangleList;
  for (unsigned& index : triangles) {
    const auto to = merged.find(index);
    if (to != merged.end()) index = to->second;
  }
  // Dead entries get no new number. If index 1 of 0 to 3 is merged, then 0, 2, 3 become 0, 1, 2.
  std::vector<unsigned> renumbered(positions.size());
  unsigned next = 0;
  for (std::size_t j = 0; j < positions.size(); ++j) {
    if (!alive[j]) continue;
    context.vertexList.push_back(positions[j]);
    renumbered[j] = next++;
  }
  std::size_t kept = 0;
  for (std::size_t t = 0; t + 2 < triangles.size(); t += 3) {
    const unsigned a = renumbered[triangles[t]], b = renumbered[triangles[t + 1]],
                   c = renumbered[triangles[t + 2]];
    // Two corners claimed by the same shared vertex now have equal numbers, and the triangle has
    // no area.
    if (a == b || b == c || a == c) continue;
    // Compacts in place: kept never passes t, and the three corners were read before, so no unread
    // triangle is overwritten.
    triangles[kept++] = a;
    triangles[kept++] = b;
    triangles[kept++] = c;
  }
  triangles.resize(kept);
}
