#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzTriMesh;
}

namespace of {

/// Measures a triangle mesh whose vertices carry a material id (user
/// unsigned-int channel 0) and names the material covering the largest
/// surface. A value type; one thread at a time.
class LIVEGENCORE_EXPORT MeshAnalyser {
public:
  MeshAnalyser();
  MeshAnalyser(const MeshAnalyser& other);
  MeshAnalyser(MeshAnalyser&& other) noexcept;
  MeshAnalyser& operator=(const MeshAnalyser& other);
  MeshAnalyser& operator=(MeshAnalyser&& other) noexcept;
  ~MeshAnalyser();

  void clearValues() { mMaterialSurfaces.clear(); }
  /// The surface per material id of the last determineIdealMaterial.
  const std::vector<float>& getMaterialSurfaces() const { return mMaterialSurfaces; }

  /// Heron's formula; a negative square gives 0, NaN or infinity is returned.
  static float computeTrlSurface(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                                 const Wm4::Vector3<float>& p2);
  /// Adds each triangle's surface to the material of its first vertex and
  /// writes the material with the largest total (lowest id among equals).
  /// Indices are read by the index buffer's type; a triangle with an index
  /// at or past the vertex count, a material id at or past the count, or a
  /// surface that is not finite is skipped; so is every triangle of a mesh
  /// without positions or material channel. False, with nothing changed,
  /// only for a count of 0.
  bool determineIdealMaterial(const qz::qzTriMesh& mesh, std::uint64_t materialCount, std::uint32_t& material);

private:
  std::vector<float> mMaterialSurfaces;
};

} // namespace of
