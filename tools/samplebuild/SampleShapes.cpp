/*
 * Turns a ShapeSpec into a triangle mesh and answers for its volume, half extents and family name
 * without building one. Mesh picks a drawing function by family, which adds vertices and triangles
 * to a MeshBuilder that lives for that one call; the builder turns each vertex into the standing
 * pose, and make copies the result into scene graph buffers. Mesh, Volume and HalfExtents each
 * read the same mSizes slots by family, so a change to what a slot holds must be made in all
 * three.
 */
#include "SampleShapes.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qz::sample {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Point {
  float x = 0, y = 0;
};

/// Vertices (position, normal) and triangles being gathered. A shape is
/// drawn lying on its xy plane and stored standing, turned so that its top
/// (+z) faces the front (-x), its x runs along -y and its y upwards.
class MeshBuilder {
public:
  // Takes lying coordinates and returns the index of the new vertex. Equal vertices are not
  // merged, so faces meeting at an edge can keep their own normals.
  std::uint32_t vertex(float x, float y, float z, float nx, float ny, float nz) {
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // A zero normal is stored as zero instead of dividing by zero.
    const float scale = length > 0 ? 1.0f / length : 0.0f;
    // The swap of axes is a pure rotation, not a mirror, so triangles wound counter-clockwise seen
    // from outside stay so after it. Example: a top point (1, 2, 3) is stored as (-3, -1, 2).
    mData.insert(mData.end(), {-z, -x, y, -nz * scale, -nx * scale, ny * scale});
    return std::uint32_t(mData.size() / 6 - 1);
  }
  void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { mIndices.insert(mIndices.end(), {a, b, c}); }
  void quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }

  // Copies the gathered data into newly allocated buffers and leaves the builder unchanged. With
  // nothing gathered it still returns a mesh, with zero vertices and indices, not null.
  qz::qzTriMesh* make(const std::string& name) const {
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    layout.SetNormalChannels(3);
    const int count = int(mData.size() / 6);
    auto* vertices = new qz::qzVertexBuffer(layout, count);
    for (int i = 0; i < count; ++i) {
      float* p = vertices->PositionTuple(i);
      float* n = vertices->NormalTuple(i);
      for (int k = 0; k < 3; ++k) {
        p[k] = mData[std::size_t(6 * i + k)];
        n[k] = mData[std::size_t(6 * i + 3 + k)];
      }
    }
    auto* indices = new qz::qzIndexBuffer(int(mIndices.size()), qz::qzIndexBuffer::IBT_32);
    for (std::size_t i = 0; i < mIndices.size(); ++i) indices->getData()[i] = std::int32_t(mIndices[i]);
    auto* mesh = new qz::qzTriMesh(vertices, indices);
    mesh->SetName(name);
    return mesh;
  }

private:
  // Six floats for each vertex, position then normal, already turned; the divisions by 6 rely on
  // this stride.
  std::vector<float> mData;
  std::vector<std::uint32_t> mIndices;
};

// Counter-clockwise points on the circle itself, so the straight edges between them run inside it.
// The first point is not repeated at the end: users wrap the index round.
std::vector<Point> circle(float radius, int segments, float phase = 0.0f) {
  std::vector<Point> points;
  for (int i = 0; i < segments; ++i) {
    const double angle = phase + 2.0 * kPi * i / segments;
    points.push_back({float(radius * std::cos(angle)), float(radius * std::sin(angle))});
  }
  return points;
}

std::vector<Point> rectangle(float width, float depth) {
  const float x = width / 2, y = depth / 2;
  return {{-x, -y}, {x, -y}, {x, y}, {-x, y}};
}

/// Alternating tip and root points, counter-clockwise.
std::vector<Point> star(float tip, float root, int teeth) {
  std::vector<Point> points;
  for (int i = 0; i < 2 * teeth; ++i) {
    // Tips and roots share the turn evenly: 12 teeth give 24 points, 15 degrees apart.
    const double angle = kPi * i / teeth;
    const float radius = i % 2 ? root : tip;
    points.push_back({float(radius * std::cos(angle)), float(radius * std::sin(angle))});
  }
  return points;
}

/// An outline star-shaped about the origin, counter-clockwise, extruded
/// along z over `height` (centred). Smooth sides take radial normals.
void prism(MeshBuilder& mesh, const std::vector<Point>& outline, float height, bool smooth) {
  const float z = height / 2;
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = outline[i];
    const Point& b = outline[(i + 1) % n];
    const float fx = b.y - a.y, fy = a.x - b.x; // outward for a counter-clockwise outline
    const float ax = smooth ? a.x : fx, ay = smooth ? a.y : fy, bx = smooth ? b.x : fx, by = smooth ? b.y : fy;
    // The four vertex calls may run in any order; each returns its own index, so the quad's
    // winding does not depend on it.
    mesh.quad(mesh.vertex(a.x, a.y, -z, ax, ay, 0), mesh.vertex(b.x, b.y, -z, bx, by, 0),
              mesh.vertex(b.x, b.y, z, bx, by, 0), mesh.vertex(a.x, a.y, z, ax, ay, 0));
  }
  // The caps get vertices of their own because their normals point along z. Each is a fan from the
  // origin, which covers even the notched gear outline since every edge is visible from there. The
  // lower cap swaps two corners to face down.
  for (const float side : {1.0f, -1.0f}) {
    const std::uint32_t centre = mesh.vertex(0, 0, side * z, 0, 0, side);
    std::vector<std::uint32_t> ring;
    for (const Point& p : outline) ring.push_back(mesh.vertex(p.x, p.y, side * z, 0, 0, side));
    for (std::size_t i = 0; i < n; ++i) {
      if (side > 0) mesh.triangle(centre, ring[i], ring[(i + 1) % n]);
      else mesh.triangle(centre, ring[(i + 1) % n], ring[i]);
    }
  }
}

void tube(MeshBuilder& mesh, float outer, float inner, float length, int segments) {
  const float z = length / 2;
  const std::vector<Point> out = circle(outer, segments);
  const std::vector<Point> in = circle(inner, segments);
  for (int i = 0; i < segments; ++i) {
    const int j = (i + 1) % segments;
    mesh.quad(mesh.vertex(out[i].x, out[i].y, -z, out[i].x, out[i].y, 0),
              mesh.vertex(out[j].x, out[j].y, -z, out[j].x, out[j].y, 0),
              mesh.vertex(out[j].x, out[j].y, z, out[j].x, out[j].y, 0),
              mesh.vertex(out[i].x, out[i].y, z, out[i].x, out[i].y, 0));
    // The bore wall runs from j to i, the reverse of the outer wall, with negated normals, so that
    // it faces the axis.
    mesh.quad(mesh.vertex(in[j].x, in[j].y, -z, -in[j].x, -in[j].y, 0),
              mesh.vertex(in[i].x, in[i].y, -z, -in[i].x, -in[i].y, 0),
              mesh.vertex(in[i].x, in[i].y, z, -in[i].x, -in[i].y, 0),
              mesh.vertex(in[j].x, in[j].y, z, -in[j].x, -in[j].y, 0));
    for (const float side : {1.0f, -1.0f}) {
      const std::uint32_t a = mesh.vertex(in[i].x, in[i].y, side * z, 0, 0, side);
      const std::uint32_t b = mesh.vertex(out[i].x, out[i].y, side * z, 0, 0, side);
      const std::uint32_t c = mesh.vertex(out[j].x, out[j].y, side * z, 0, 0, side);
      const std::uint32_t d = mesh.vertex(in[j].x, in[j].y, side * z, 0, 0, side);
      if (side > 0) mesh.quad(a, b, c, d);
      else mesh.quad(a, d, c, b);
    }
  }
}

void torus(MeshBuilder& mesh, float major, float minor, int around, int sides) {
  std::vector<std::uint32_t> grid;
  // Both loops include the end value, repeating the seam vertices so the quads need no wrapping.
  // With 32 around and 12 sides that is 33 * 13 = 429 vertices.
  for (int i = 0; i <= around; ++i)
    for (int j = 0; j <= sides; ++j) {
      const double u = 2.0 * kPi * i / around, v = 2.0 * kPi * j / sides;
      const double nx = std::cos(v) * std::cos(u), ny = std::cos(v) * std::sin(u), nz = std::sin(v);
      grid.push_back(mesh.vertex(float((major + minor * std::cos(v)) * std::cos(u)),
                                 float((major + minor * std::cos(v)) * std::sin(u)), float(minor * nz), float(nx),
                                 float(ny), float(nz)));
    }
  const auto at = [&](int i, int j) { return grid[std::size_t(i * (sides + 1) + j)]; };
  for (int i = 0; i < around; ++i)
    for (int j = 0; j < sides; ++j) mesh.quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
}

// Shoelace sum; the absolute value makes the outline's direction irrelevant. A 2 by 1 rectangle
// sums to 4 and gives 2.
double area(const std::vector<Point>& outline) {
  double twice = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const Point& a = outline[i];
    const Point& b = outline[(i + 1) % outline.size()];
    twice += double(a.x) * b.y - double(b.x) * a.y;
  }
  return std::abs(twice) / 2;
}

// The tooth count travels among the float sizes and is truncated, so 12.9 means 12 teeth.
int teeth(const ShapeSpec& shape) { return int(shape.mSizes[3]); }

} // namespace

qz::qzTriMesh* SampleShapes::Mesh(const ShapeSpec& shape, bool coarse, const std::string& name) {
  const auto& s = shape.mSizes;
  const int round = coarse ? 8 : 32;
  MeshBuilder mesh;
  switch (shape.mFamily) {
  case ShapeSpec::Plate: prism(mesh, rectangle(s[0], s[1]), s[2], false); break;
  case ShapeSpec::Shaft: prism(mesh, circle(s[0], round), s[1], true); break;
  case ShapeSpec::Tube: tube(mesh, s[0], s[1], s[2], round); break;
  case ShapeSpec::Ring: torus(mesh, s[0], s[1], round, coarse ? 4 : 12); break;
  case ShapeSpec::Nut: prism(mesh, circle(s[0], 6), s[1], false); break;
  case ShapeSpec::Gear:
    // The coarse gear drops its teeth for an octagon at the mean radius: tip 10 and root 8 give 9.
    if (coarse) prism(mesh, circle((s[0] + s[1]) / 2, 8), s[2], false);
    else prism(mesh, star(s[0], s[1], teeth(shape)), s[2], false);
    break;
  default: break;
  }
  return mesh.make(name);
}

// Shaft, tube and ring use the exact round solids, so their volume is slightly above that of the
// faceted mesh. Nut and gear measure the same outline that the fine mesh extrudes.
double SampleShapes::Volume(const ShapeSpec& shape) {
  const auto& s = shape.mSizes;
  switch (shape.mFamily) {
  case ShapeSpec::Plate: return double(s[0]) * s[1] * s[2];
  case ShapeSpec::Shaft: return kPi * s[0] * s[0] * s[1];
  case ShapeSpec::Tube: return kPi * (double(s[0]) * s[0] - double(s[1]) * s[1]) * s[2];
  // Cross-section times the path of its centre: (pi * minor^2) * (2 * pi * major).
  case ShapeSpec::Ring: return 2 * kPi * kPi * s[0] * s[1] * s[1];
  case ShapeSpec::Nut: return area(circle(s[0], 6)) * s[1];
  case ShapeSpec::Gear: return area(star(s[0], s[1], teeth(shape))) * s[2];
  default: return 0;
  }
}

// Half sizes of a box centred on the origin, in stored axes. A plate of 40 by 20 by 4 gives {2,
// 20, 10}. For nuts and gears the outer radius is used both ways, so the box can be looser than
// the mesh.
std::array<float, 3> SampleShapes::HalfExtents(const ShapeSpec& shape) {
  const auto& s = shape.mSizes;
  // Lying: across, deep, high; standing, high from the front, across along
  // y and deep upwards.
  const auto standing = [](float across, float deep, float high) { return std::array<float, 3>{high, across, deep}; };
  switch (shape.mFamily) {
  case ShapeSpec::Plate: return standing(s[0] / 2, s[1] / 2, s[2] / 2);
  case ShapeSpec::Shaft: return standing(s[0], s[0], s[1] / 2);
  case ShapeSpec::Tube: return standing(s[0], s[0], s[2] / 2);
  case ShapeSpec::Ring: return standing(s[0] + s[1], s[0] + s[1], s[1]);
  case ShapeSpec::Nut: return standing(s[0], s[0], s[1] / 2);
  case ShapeSpec::Gear: return standing(s[0], s[0], s[2] / 2);
  default: return {0, 0, 0};
  }
}

const char* SampleShapes::FamilyName(ShapeSpec::Family family) {
  // Indexed by the enum value: the names must keep the enum's order and grow with FamilyCount, or
  // the lookup would read past the array. Values out of range give an empty string, not null.
  static const char* const sNames[] = {"plate", "shaft", "tube", "ring", "nut", "gear"};
  return family >= 0 && family < ShapeSpec::FamilyCount ? sNames[family] : "";
}

} // namespace qz::sample
