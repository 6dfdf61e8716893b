/*
 * Turns a face of an Open CASCADE shape into float positions, normals and 32-bit indices stored on
 * the face object. Meshing works on the whole body and records the settings used, so the body's
 * other faces reuse the triangulation while those settings hold. Each face then copies its own
 * part, taking normals from the surface or, where that fails, from the triangles. A finished face
 * keeps its arrays even when the session's settings change, until it is cleaned.
 */
#include "FaceTessellator.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <IMeshTools_Parameters.hxx>
#include <Poly_Triangulation.hxx>
#include <Standard_Failure.hxx>
#include <TopoDS.hxx>
#include <gp_Vec.hxx>

#include <cmath>
#include <exception>

namespace cadkit {

namespace {

constexpr double kPi = 3.14159265358979323846;

void meshBody(KitObject& body, const KitTessellation& settings) {
  // Drops the earlier triangulation, as BRepMesh may keep one that is already fine enough and
  // coarser settings would then have no effect.
  if (body.hasMeshedWith) BRepTools::Clean(body.shape);
  IMeshTools_Parameters parameters;
  // High quality halves the deviation and the angle.
  const double factor = settings.highQuality ? 0.5 : 1.0;
  // A maxSag of 0.2 and a maxAngle of 30 become 0.1 and 15 degrees in high quality, the angle
  // being passed on in radians as about 0.262.
  parameters.Deflection = settings.maxSag * factor;
  parameters.Angle = settings.maxAngle * factor * kPi / 180.0;
  parameters.Relative = false;
  parameters.InParallel = false;
  BRepMesh_IncrementalMesh mesher(body.shape, parameters);
  // Recorded only after the mesher has returned, so a throw does not mark the body as meshed with
  // these settings.
  body.meshedWith = settings;
  body.hasMeshedWith = true;
}

// Area-weighted normals of the triangles at each vertex.
void triangleNormals(KitMesh& mesh) {
  std::vector<double> sums(mesh.positions.size(), 0.0);
  const float* p = mesh.positions.data();
  for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    const gp_Vec ab(p[3 * b] - p[3 * a], p[3 * b + 1] - p[3 * a + 1], p[3 * b + 2] - p[3 * a + 2]);
    const gp_Vec ac(p[3 * c] - p[3 * a], p[3 * c + 1] - p[3 * a + 1], p[3 * c + 2] - p[3 * a + 2]);
    // The cross product is twice as long as the triangle's area, so adding it unnormalised gives
    // the weighting: legs of 2 and 3 at a right angle add a vector of length 6.
    const gp_Vec n = ab.Crossed(ac);
    for (std::uint32_t v : {a, b, c}) {
      sums[3 * v] += n.X();
      sums[3 * v + 1] += n.Y();
      sums[3 * v + 2] += n.Z();
    }
  }
  mesh.normals.resize(mesh.positions.size());
  for (std::size_t v = 0; v + 2 < sums.size(); v += 3) {
    const double length =
        std::sqrt(sums[v] * sums[v] + sums[v + 1] * sums[v + 1] + sums[v + 2] * sums[v + 2]);
    // A vertex whose sum is zero, for example one used by no triangle, gets (0, 0, 1) instead of a
    // division by zero.
    for (int k = 0; k < 3; ++k)
      mesh.normals[v + k] =
          length > 0 ? static_cast<float>(sums[v + k] / length) : (k == 2 ? 1.f : 0.f);
  }
}

// Surface normals at the triangulation's parameters; false when the surface
// cannot give one everywhere.
bool surfaceNormals(const TopoDS_Face& face, const Poly_Triangulation& triangulation, bool reversed,
                    KitMesh& mesh) {
  if (!triangulation.HasUVNodes()) return false;
  BRepAdaptor_Surface surface(face, false);
  const Standard_Integer count = triangulation.NbNodes();
  mesh.normals.resize(static_cast<std::size_t>(count) * 3);
  // Open CASCADE counts nodes from 1, the arrays from 0, hence the i - 1 below.
  for (Standard_Integer i = 1; i <= count; ++i) {
    const gp_Pnt2d uv = triangulation.UVNode(i);
    gp_Pnt point;
    gp_Vec du, dv;
    surface.D1(uv.X(), uv.Y(), point, du, dv);
    gp_Vec n = du.Crossed(dv);
    const double length = n.Magnitude();
    // Catches points where the derivatives vanish or are parallel, such as a sphere's pole, and
    // also NaN, for which the comparison is false. The normals written so far do no harm, since
    // triangleNormals overwrites them all.
    if (!(length > 1e-12)) return false;
    n /= reversed ? -length : length;
    mesh.normals[3 * (i - 1)] = static_cast<float>(n.X());
    mesh.normals[3 * (i - 1) + 1] = static_cast<float>(n.Y());
    mesh.normals[3 * (i - 1) + 2] = static_cast<float>(n.Z());
  }
  return true;
}

} // namespace

CT_IO_ERROR FaceTessellator::tessellate(CT_OBJECT_ID faceId) {
  KitObject* face = mSession.find(faceId);
  if (!face || face->type != CT_FACE_TYPE) return IO_ERROR_UNKNOWN_OBJECT;
  // Has to precede the body lookup, because a built face has no shape and may have no body yet.
  if (face->built) return IO_OK;
  KitObject* body = mSession.find(face->body);
  if (!body || face->shape.IsNull()) return IO_ERROR_NOT_SUPPORTED;
  // Handed-out arrays stay as they are until the face is cleaned.
  if (face->meshed) return IO_OK;
  try {
    if (!body->hasMeshedWith || !(body->meshedWith == mSession.mTessellation))
      meshBody(*body, mSession.mTessellation);
    KitMesh mesh;
    const TopoDS_Face& shape = TopoDS::Face(face->shape);
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(shape, location);
    if (!triangulation.IsNull()) {
      const gp_Trsf placement = location.Transformation();
      const Standard_Integer nodes = triangulation->NbNodes();
      mesh.positions.reserve(static_cast<std::size_t>(nodes) * 3);
      for (Standard_Integer i = 1; i <= nodes; ++i) {
        // Nodes are stored in the triangulation's own coordinates, so the face's location is
        // applied to each.
        const gp_Pnt p = triangulation->Node(i).Transformed(placement);
        mesh.positions.insert(
            mesh.positions.end(),
            {static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())});
      }
      const bool reversed = shape.Orientation() == TopAbs_REVERSED;
      for (Standard_Integer t = 1; t <= triangulation->NbTriangles(); ++t) {
        Standard_Integer a, b, c;
        triangulation->Triangle(t).Get(a, b, c);
        if (a < 1 || b < 1 || c < 1 || a > nodes || b > nodes || c > nodes) continue;
        // A reversed face faces the other way, so the winding is swapped here just as
        // surfaceNormals negates the normal; changing one alone would make them disagree.
        if (reversed) std::swap(b, c);
        mesh.indices.insert(mesh.indices.end(),
                            {static_cast<std::uint32_t>(a - 1), static_cast<std::uint32_t>(b - 1),
                             static_cast<std::uint32_t>(c - 1)});
      }
      if (!surfaceNormals(shape, *triangulation, reversed, mesh)) triangleNormals(mesh);
    }
    // Stored only when complete, so an exception leaves the face unmeshed and a later call tries
    // again. A face without a triangulation is stored as an empty mesh and counts as meshed.
    face->mesh = std::move(mesh);
    face->meshed = true;
    return IO_OK;
  } catch (const Standard_Failure&) {
    return IO_ERROR;
  } catch (const std::exception&) {
    return IO_ERROR;
  }
}

} // namespace cadkit
