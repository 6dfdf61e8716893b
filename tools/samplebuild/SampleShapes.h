#pragma once

#include <array>
#include <string>

namespace qz {
class qzTriMesh;
}

namespace qz::sample {

/// One shape of the sample assembly: a family and the sizes that make it
/// distinct, in millimetres, centred on its own origin. The sizes are those
/// of the shape lying on its xy plane; it stands with its top to the front
/// (-x), which the viewer's opening view faces.
struct ShapeSpec {
  enum Family { Plate, Shaft, Tube, Ring, Nut, Gear, FamilyCount };
  Family mFamily = Plate;
  /// Plate: width, depth, height. Shaft: radius, length. Tube: outer and
  /// inner radius, length. Ring: major and minor radius. Nut: outer
  /// radius, height. Gear: tip radius, root radius, height, tooth count.
  std::array<float, 4> mSizes{};
};

/// Tessellates the sample's shapes: closed, outward-facing triangle meshes
/// with positions and normals, at a high and a low level of detail.
/// Stateless; any thread. Meshes are new objects owned by the caller.
class SampleShapes {
public:
  /// The mesh of `shape`, named `name`; `coarse` gives the low-definition
  /// version (fewer segments, same outline).
  static qz::qzTriMesh* Mesh(const ShapeSpec& shape, bool coarse, const std::string& name);
  /// The volume in cubic millimetres (for the parts' masses).
  static double Volume(const ShapeSpec& shape);
  /// Half the size of the shape's box along x, y and z.
  static std::array<float, 3> HalfExtents(const ShapeSpec& shape);
  /// "plate", "shaft", "tube", "ring", "nut" or "gear".
  static const char* FamilyName(ShapeSpec::Family family);
};

} // namespace qz::sample
