/*
 * Fits oriented boxes around the vertices that one or more meshes index, and checks, transforms
 * and measures such boxes. A fit first gets three axes from the chosen method, then projects the
 * vertices onto them to find centre and extents; if either step fails, an axis-aligned box is
 * tried. IsBoxValid gates both outcomes, and the caller's box is written only on success, so a
 * false return from ComputeOBB leaves it as it was.
 */
#include <qzSceneGraph/qzBoxUtils.h>

#include <qzSceneGraph/qzAutoRotationSystem.h>
#include <qzSceneGraph/qzPCABuilder.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include "geometry/qzGeometryAccess.h"

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

namespace qz {

using tVector = Wm4::Vector3<float>;

namespace {

const qzGenericTransformation<float> kIdentity;

const qzGenericTransformation<float>& placementOf(const qzTriMesh& mesh, bool modelSpace) {
  return modelSpace ? kIdentity : mesh.getWorldTransform();
}

/// Every vertex that a mesh's index buffer uses, once per mesh, in index
/// order, placed in model or world space. Indices that name no vertex are
/// skipped; data not in memory reads as no vertices.
template <class Visit>
void forEachUsedVertex(const qzTriMesh* const* meshes, std::uint64_t count, bool modelSpace, Visit&& visit) {
  std::vector<char> seen;
  for (std::uint64_t m = 0; m < count; ++m) {
    const qzTriMesh* mesh = meshes[m];
    if (!mesh) continue;
    const geometry::VertexView vertices(const_cast<qzVertexBuffer*>(mesh->getVertexBuffer().get()));
    const geometry::IndexView indices(mesh->getIndexBuffer().get());
    if (indices.count() == 0) continue;
    // The flags are reset for each mesh because vertex numbers are local to a mesh. A position
    // that two meshes share is therefore visited twice, which does no harm to a minimum or
    // maximum.
    seen.assign(std::size_t(vertices.count()), 0);
    const qzGenericTransformation<float>& placement = placementOf(*mesh, modelSpace);
    for (int k = 0; k < indices.count(); ++k) {
      const int vertex = indices.at(k);
      // The range check has to come first, since it is what makes the index into the flags valid.
      if (!vertices.contains(vertex) || seen[std::size_t(vertex)]) continue;
      seen[std::size_t(vertex)] = 1;
      visit(placement.ApplyForward(vertices.position(vertex), true));
    }
  }
}

/// The box of the given axes around the vertices, its centre moved to the
/// middle of their spans.
bool fitExtents(const qzTriMesh* const* meshes, std::uint64_t count, bool modelSpace, Wm4::Box3<float>& box) {
  // The first vertex sets both limits, so they need no starting values. Projections are measured
  // from the incoming centre, which may lie anywhere, even outside the vertices.
  tVector low, high;
  bool first = true;
  forEachUsedVertex(meshes, count, modelSpace, [&](const tVector& p) {
    const tVector q = p - box.Center;
    for (int i = 0; i < 3; ++i) {
      const float projection = q.Dot(box.Axis[i]);
      if (first) {
        low[i] = high[i] = projection;
      } else if (projection < low[i]) {
        low[i] = projection;
      } else if (projection > high[i]) {
        high[i] = projection;
      }
    }
    first = false;
  });
  if (first) return false;
  for (int i = 0; i < 3; ++i) {
    // Limits of -1 and 5 along an axis move the centre by 2 and give an extent of 3. This holds
    // for unit axes at right angles; moving the centre here cannot disturb the other axes' limits,
    // which are already complete.
    box.Center += box.Axis[i] * ((low[i] + high[i]) / 2.0f);
    box.Extent[i] = (high[i] - low[i]) / 2.0f;
  }
  return qzBoxUtils::IsBoxValid(box);
}

bool principalAxes(const qzTriMesh* const* meshes, std::uint64_t count, bool modelSpace, Wm4::Box3<float>& box) {
  qzPCABuilder builder;
  for (std::uint64_t m = 0; m < count; ++m)
    if (meshes[m])
      builder.addTriMesh(meshes[m]->getVertexBuffer().get(), meshes[m]->getIndexBuffer().get(),
                         placementOf(*meshes[m], modelSpace));
  tVector eigenvalues;
  // The centre found here only serves as the origin for the projections in fitExtents, which then
  // moves it to the middle of the spans.
  return builder.computePCA(box.Center, box.Axis[0], box.Axis[1], box.Axis[2], eigenvalues);
}

bool bestFrameAxes(const qzTriMesh* const* meshes, std::uint64_t count, bool modelSpace, Wm4::Box3<float>& box) {
  qzAutoRotationSystem system;
  for (std::uint64_t m = 0; m < count; ++m) {
    if (!meshes[m]) continue;
    const qzVertexBuffer* vertices = meshes[m]->getVertexBuffer().get();
    const qzIndexBuffer* indices = meshes[m]->getIndexBuffer().get();
    if (modelSpace) system.pushTriangles(vertices, indices, nullptr);
    else system.pushTransformedTriangles(vertices, indices, meshes[m]->getWorldTransform(), nullptr);
  }
  system.computeBestFrame(box.Axis[0], box.Axis[1], box.Axis[2]);
  // This method yields directions only, so the world or model origin stands in as the reference
  // point for fitExtents. Success is reported without a check, because unusable axes are caught
  // later by IsBoxValid.
  box.Center = tVector(0.0f, 0.0f, 0.0f);
  return true;
}

bool alignedBox(const qzTriMesh* const* meshes, std::uint64_t count, bool modelSpace, Wm4::Box3<float>& box) {
  qzLogObject(WARNING, "", qzLog::editPtr()) << "Fail to compute OBB, default to an AABB";
  // Without any vertex the limits stay crossed, the half sizes come out negative, and IsBoxValid
  // turns the box down. With limits 2 and 6 on an axis, the half size is 2 and the centre 4.
  tVector low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  forEachUsedVertex(meshes, count, modelSpace, [&](const tVector& p) {
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], p[i]);
      high[i] = std::max(high[i], p[i]);
    }
  });
  const tVector half = (high - low) * 0.5f;
  Wm4::Box3<float> aligned(low + half, tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, half[0], half[1], half[2]);
  if (!qzBoxUtils::IsBoxValid(aligned)) return false;
  box = aligned;
  return true;
}

/// One fit by one axis method, falling back to the aligned box.
bool fit(const qzTriMesh* const* meshes, std::uint64_t count, bool modelSpace, qzBoxUtils::AxesComputeMethod method,
         Wm4::Box3<float>& box) {
  // Work happens on a local box, so axes from a failed attempt never reach the caller or the
  // fallback.
  Wm4::Box3<float> fitted;
  bool axes = false;
  if (method == qzBoxUtils::AXES_PCA) axes = principalAxes(meshes, count, modelSpace, fitted);
  else if (method == qzBoxUtils::AXES_BEST_FRAME) axes = bestFrameAxes(meshes, count, modelSpace, fitted);
  if (axes && fitExtents(meshes, count, modelSpace, fitted)) {
    box = fitted;
    return true;
  }
  return alignedBox(meshes, count, modelSpace, box);
}

bool finite(const tVector& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

} // namespace

bool qzBoxUtils::ComputeOBB(const qzTriMesh* const* meshes, std::uint64_t count, Wm4::Box3<float>& box,
                            bool modelSpace, AxesComputeMethod method) {
  if (count == 0 || !meshes) return false;
  switch (method) {
  case AXES_PCA:
  case AXES_BEST_FRAME:
    return fit(meshes, count, modelSpace, method, box);
  case AXES_BEST_OF_BOTH: {
    Wm4::Box3<float> principal, best;
    if (!fit(meshes, count, modelSpace, AXES_PCA, principal) ||
        !fit(meshes, count, modelSpace, AXES_BEST_FRAME, best))
      return false;
    const auto volume = [](const Wm4::Box3<float>& b) { return b.Extent[0] * b.Extent[1] * b.Extent[2]; };
    // Comparing products of half extents is enough, as the full volumes are both eight times
    // larger. Products of 6 for the principal box and 5 for the best frame select the best frame,
    // which also wins a tie, such as two flat boxes of volume zero.
    box = volume(best) > volume(principal) ? principal : best;
    return true;
  }
  default:
    return false;
  }
}

bool qzBoxUtils::ComputeOBB(const qzTriMesh* mesh, Wm4::Box3<float>& box, bool modelSpace, AxesComputeMethod method) {
  // A null mesh is passed on as a list of one null entry, which the loops skip, so the call ends
  // in false.
  return ComputeOBB(&mesh, 1, box, modelSpace, method);
}

bool qzBoxUtils::IsBoxValid(const Wm4::Box3<float>& box) {
  for (int i = 0; i < 3; ++i) {
    // Written as a negated comparison so that NaN fails as well. Zero passes, which keeps flat
    // boxes valid. Axes are checked for being finite and nonzero, not for unit length or right
    // angles.
    if (!(box.Extent[i] >= 0.0f) || !std::isfinite(box.Extent[i])) return false;
    if (!finite(box.Axis[i]) || !std::isfinite(box.Center[i])) return false;
    if (!(box.Axis[i].SquaredLength() > 0.0f)) return false;
  }
  return true;
}

Wm4::Box3<float> qzBoxUtils::BakeOBB(const Wm4::Box3<float>& box, const qzGenericTransformation<float>& transformation) {
  Wm4::Box3<float> baked;
  baked.Center = transformation.ApplyForward(box.Center, true);
  for (int i = 0; i < 3; ++i) {
    // Each half edge is transformed as a direction, and its new length becomes the extent: an
    // extent of 2 under a uniform scale of 3 gives 6. The axes are handled separately, so a
    // transformation that does not preserve angles can leave them no longer perpendicular.
    const tVector v = transformation.ApplyForward(box.Axis[i] * box.Extent[i], false);
    const float length = v.Length();
    baked.Extent[i] = length;
    // A half edge of zero length has no direction to normalise. The large finite filler still
    // contributes nothing in ConvertOBBToAABB, where it is multiplied by the zero extent.
    baked.Axis[i] = length == 0.0f ? tVector(FLT_MAX, FLT_MAX, FLT_MAX) : v / length;
  }
  return baked;
}

void qzBoxUtils::ConvertOBBToAABB(const Wm4::Box3<float>& box, tVector& min, tVector& max) {
  min = tVector(FLT_MAX, FLT_MAX, FLT_MAX);
  max = tVector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
  // The three signs run through all eight corners, so the result is right for any orientation of
  // the axes.
  for (float s0 : {-1.0f, 1.0f})
    for (float s1 : {-1.0f, 1.0f})
      for (float s2 : {-1.0f, 1.0f}) {
        const tVector corner = box.Center + box.Axis[0] * (s0 * box.Extent[0]) + box.Axis[1] * (s1 * box.Extent[1]) +
                               box.Axis[2] * (s2 * box.Extent[2]);
        for (int i = 0; i < 3; ++i) {
          min[i] = std::min(min[i], corner[i]);
          max[i] = std::max(max[i], corner[i]);
        }
      }
}

// Orders the extents from largest to smallest, carrying each axis along with its extent. Extents
// 1, 2, 3 become 2, 1, 3, then 2, 3, 1, then 3, 2, 1; the last comparison is needed because the
// second exchange can bring a larger value into the middle.
void qzBoxUtils::SortOBBAxis(Wm4::Box3<float>& box) {
  auto exchange = [&box](int a, int b) {
    std::swap(box.Axis[a], box.Axis[b]);
    std::swap(box.Extent[a], box.Extent[b]);
  };
  if (box.Extent[0] < box.Extent[1]) exchange(0, 1);
  if (box.Extent[1] < box.Extent[2]) exchange(1, 2);
  if (box.Extent[1] > box.Extent[0]) exchange(0, 1);
}

// The radius is the distance from centre to corner, so extents 2, 3, 6 give 7. It stays -1 when
// the sum of squares is not finite, and the result is then false whatever the limit.
bool qzBoxUtils::CheckOBBRadius(const Wm4::Box3<float>& box, float maxRadius, float& radius) {
  radius = -1.0f;
  const float squared =
      box.Extent[0] * box.Extent[0] + box.Extent[1] * box.Extent[1] + box.Extent[2] * box.Extent[2];
  if (!std::isfinite(squared)) return false;
  radius = std::sqrt(squared);
  if (!std::isfinite(radius)) return false;
  // A limit that is zero, negative or not finite means no limit. A radius equal to the limit
  // passes.
  if (std::isfinite(maxRadius) && maxRadius > 0.0f) return maxRadius >= radius;
  return true;
}

} // namespace qz
