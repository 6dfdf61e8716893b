/*
 * Finds the material that covers the largest area of a mesh. The area of each usable triangle is
 * added to the sum of the material stored at its first vertex, and the largest sum wins. The sums
 * live in a member that is refilled on every call, so one object can serve many meshes in turn but
 * not several threads at once.
 */
#include <LiveGenCore/MeshAnalyser.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>
#include <cstring>

namespace of {

MeshAnalyser::MeshAnalyser() = default;
MeshAnalyser::MeshAnalyser(const MeshAnalyser& other) = default;
MeshAnalyser::MeshAnalyser(MeshAnalyser&& other) noexcept = default;
MeshAnalyser& MeshAnalyser::operator=(const MeshAnalyser& other) = default;
MeshAnalyser& MeshAnalyser::operator=(MeshAnalyser&& other) noexcept = default;
MeshAnalyser::~MeshAnalyser() = default;

// Heron's formula from the side lengths: sides 3, 4 and 5 give s = 6, q = 6 * 3 * 2 * 1 = 36 and
// an area of 6.
float MeshAnalyser::computeTrlSurface(const Wm4::Vector3<float>& p0, const Wm4::Vector3<float>& p1,
                                      const Wm4::Vector3<float>& p2) {
  const float a = (p1 - p0).Length();
  const float b = (p1 - p2).Length();
  const float c = (p0 - p2).Length();
  const float s = (a + b + c) * 0.5f;
  const float q = s * (s - a) * (s - b) * (s - c);
  // Rounding can push q slightly below zero for very thin triangles, and the root would then be
  // NaN.
  if (q < 0.0f) return 0.0f;
  if (!std::isfinite(q)) return q;
  return std::sqrt(q);
}

// False is returned only for a material count of 0, with material untouched. A mesh without usable
// data still gives true and material 0.
bool MeshAnalyser::determineIdealMaterial(const qz::qzTriMesh& mesh, std::uint64_t materialCount,
                                          std::uint32_t& material) {
  if (materialCount == 0) return false;
  mMaterialSurfaces.assign(materialCount, 0.0f);
  const qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  if (vertices && indices && vertices->getDataByte() && indices->getData()) {
    const qz::qzAttributes& layout = vertices->GetAttributes();
    const int positionOffset = layout.GetPositionOffsetByte();
    const int materialOffset = layout.GetUserUIntOffsetByte(0);
    const std::uint64_t vertexCount = std::uint64_t(std::max(vertices->GetVertexQuantity(), 0));
    const std::size_t stride = std::size_t(vertices->GetVertexSizeByte());
    const std::byte* data = vertices->getDataByte();
    const bool shortIndices = indices->GetIndexType() == qz::qzIndexBuffer::IBT_16;
    auto indexAt = [&](int i) -> std::uint64_t {
      return shortIndices ? indices->GetShortData()[i] : std::uint32_t(indices->getData()[i]);
    };
    auto position = [&](std::uint64_t v) {
      Wm4::Vector3<float> p;
      // Copied bytewise, since the stride need not keep floats aligned. The 12 bytes are why three
      // position channels are required below.
      std::memcpy(&p[0], data + v * stride + std::size_t(positionOffset), 12);
      return p;
    };
    const bool readable = layout.GetPositionChannels() == 3 && layout.GetUserUIntChannels(0) > 0;
    // Leftover indices are dropped: 8 indices make 2 triangles.
    const int triangles = readable ? std::max(indices->GetIndexQuantity(), 0) / 3 : 0;
    for (int t = 0; t < triangles; ++t) {
      const std::uint64_t i0 = indexAt(3 * t), i1 = indexAt(3 * t + 1), i2 = indexAt(3 * t + 2);
      if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) continue;
      std::uint32_t id = 0;
      std::memcpy(&id, data + i0 * stride + std::size_t(materialOffset), 4);
      if (id >= materialCount) continue;
      const float surface = computeTrlSurface(position(i0), position(i1), position(i2));
      // A NaN in a sum would make every later comparison with it false, and an infinite one would
      // beat all real areas.
      if (!std::isfinite(surface)) continue;
      mMaterialSurfaces[id] += surface;
    }
  }
  std::uint32_t best = 0;
  // The strict comparison lets the lowest id win a tie: sums of 0, 2, 2 give material 1.
  for (std::size_t i = 1; i < mMaterialSurfaces.size(); ++i)
    if (mMaterialSurfaces[i] > mMaterialSurfaces[best]) best = std::uint32_t(i);
  material = best;
  return true;
}

} // namespace of
