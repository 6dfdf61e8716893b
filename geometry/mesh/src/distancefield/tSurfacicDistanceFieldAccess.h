/*
 * Forwards calls to members of the distance field so that a test can run a single step on its own.
 * The functions are static and keep no state; some fill in fixed arguments for parameters a test
 * does not vary, the others pass everything through.
 */
#pragma once

// The tests' way to the distance field's private steps.

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <cstdint>
#include <vector>

struct tSurfacicDistanceFieldAccess {
  static const qzSurfacicDistanceField::tUVMatrix& record(const qzSurfacicDistanceField& field,
                                                          std::uint32_t t) {
    // The reference points into the field's own storage, so it must not outlive the field. The
    // index is not checked here.
    return field.mUVMatrices[t];
  }
  static void detectInnerTriangles(const qzSurfacicDistanceField& field, const qz::qzTriMesh& mesh,
                                   std::vector<bool>& inner) {
    field.detectInnerTriangles(mesh, 0.0f, inner);
  }
  static void projectToSurface(const qzSurfacicDistanceField& field, qz::qzTriMesh& mesh,
                               bool refine) {
    // The field is both the object called and the field argument.
    field.projectToSurface(mesh, field, 0, refine, nullptr, 0);
  }
  static void remeshNode(const qzSurfacicDistanceField& field, std::uint32_t n, const Wm4::Vector3<float>& origin,
                         float h, qzSurfacicDistanceField::tEdgeVertices& vertices) {
    // The same n fills three arguments, so unequal values for them cannot be requested through
    // this call.
    field.remeshNode(0, 0, 0, n, n, n, origin, h, vertices, 0.0f, 1.0f);
  }
  static bool searchesSampleBySample(const qzBBox& box, std::uint32_t count, float bound) {
    return qzSurfacicDistanceField::searchesSampleBySample(box, count, bound);
  }
  static std::uint64_t computeGrid(const qzBBox& box, float offset, Wm4::Vector3<float>& origin, float& h) {
    return qzSurfacicDistanceField::computeGrid(box, offset, origin, h);
  }
  static std::uint32_t gridCellsPerAxis(std::uint32_t m) { return qzSurfacicDistanceField::gridCellsPerAxis(m); }
  static Wm4::Vector3<float> edgeCrossing(const Wm4::Vector3<float>& a, const Wm4::Vector3<float>& b, float pa,
                                          float pb) {
    return qzSurfacicDistanceField::edgeCrossing(a, b, pa, pb);
  }
};
