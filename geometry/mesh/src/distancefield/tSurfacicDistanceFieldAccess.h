#pragma once

// The tests' way to the distance field's private steps.

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <cstdint>
#include <vector>

struct tSurfacicDistanceFieldAccess {
  static const qzSurfacicDistanceField::tUVMatrix& record(const qzSurfacicDistanceField& field,
                                                          std::uint32_t t) {
    return field.mUVMatrices[t];
  }
  static void detectInnerTriangles(const qzSurfacicDistanceField& field, const qz::qzTriMesh& mesh,
                                   std::vector<bool>& inner) {
    field.detectInnerTriangles(mesh, 0.0f, inner);
  }
  static void projectToSurface(const qzSurfacicDistanceField& field, qz::qzTriMesh& mesh,
                               bool refine) {
    field.projectToSurface(mesh, field, 0, refine, nullptr, 0);
  }
};
