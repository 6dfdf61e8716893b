#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSystem/qzProgressMonitorable.h>

namespace qz {
class qzAttributes;
class qzTriMesh;
class qzVertexBuffer;
} // namespace qz

/// The base of the samplers that spread points over a triangle mesh's
/// surface at a density in points per unit area.
///
/// Ownership: the sampler holds one reference on the mesh (as qz::qzPointer
/// does) from construction to destruction; copies take their own. The
/// progress notifier is borrowed. The density starts at 0, which samples
/// nothing: set it before sampling.
///
/// Threads: one at a time per sampler; the mesh must not change meanwhile.
class QZMESHLIB_EXPORT qzSurfaceSampler : public qz::qzProgressMonitorable {
public:
  /// mesh may be null: then nothing is sampled.
  explicit qzSurfaceSampler(const qz::qzTriMesh* mesh);
  qzSurfaceSampler(const qzSurfaceSampler& other);
  qzSurfaceSampler(qzSurfaceSampler&& other) noexcept;
  qzSurfaceSampler& operator=(const qzSurfaceSampler& other);
  qzSurfaceSampler& operator=(qzSurfaceSampler&& other) noexcept;
  ~qzSurfaceSampler() override;

  /// Stored unchanged.
  void setDensity(float density) { mDensity = density; }
  float getDensity() const { return mDensity; }
  /// density = points / half the area of the box of the mesh's vertices
  /// (dx dy + dy dz + dz dx): about that many points over such a surface.
  void setDensityOnMeshExtent(float points);

  /// A new buffer of the given layout holding the samples, owned by the
  /// caller. Never null.
  virtual qz::qzVertexBuffer* sample(const qz::qzAttributes& attributes) = 0;

protected:
  /// The box of the mesh's vertex positions (coordinates that are NaN leave
  /// it as it is); empty without a mesh or vertices.
  qzBBox computeMeshBBox() const;

  const qz::qzTriMesh* mMesh;
  float mDensity = 0.0f;
};
