#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzMutex;
class qzTriMesh;
} // namespace qz

/// The settings of a texture-atlas parameterisation of a set of triangle
/// meshes: texture size and unit, chart quality, gutter, stretch limit and
/// an optional lock. The processing operations do nothing: the class only
/// holds the settings.
///
/// The meshes and the mutex are not owned; copies share them. A move takes
/// the mesh list and leaves the source's empty, its settings unchanged. One
/// thread at a time per object.
class QZMESHLIB_EXPORT qzTriMeshParameterizer {
public:
  /// How finely the meshes are cut into charts; 0 is the default.
  enum tChartificationQuality : std::int32_t {};

  qzTriMeshParameterizer();
  qzTriMeshParameterizer(const qzTriMeshParameterizer& other);
  qzTriMeshParameterizer(qzTriMeshParameterizer&& other) noexcept;
  ~qzTriMeshParameterizer();
  qzTriMeshParameterizer& operator=(const qzTriMeshParameterizer& other);
  qzTriMeshParameterizer& operator=(qzTriMeshParameterizer&& other) noexcept;

  /// The meshes to process, for the caller to fill.
  std::vector<qz::qzTriMesh*>& editMeshes();

  void setTextureResolution(unsigned width, unsigned height);
  void setTextureUnit(unsigned unit);
  void setQuality(tChartificationQuality quality);
  void setGutterSize(float size);
  void setMaxTriangleStretch(float stretch);
  /// Null for no lock.
  void setMutex(qz::qzMutex* mutex);

  /// No effect.
  void computeCharts();
  /// No effect.
  void parameterizeMeshes();

protected:
  /// Lock or unlock the mutex when one is set; nothing otherwise.
  void lockMutex();
  void unlockMutex();

  /// Not read by any operation; kept with copies and moves.
  std::uint64_t mReserved[2] = {0, 0};
  std::vector<qz::qzTriMesh*> mMeshes;
  std::uint32_t mTextureWidth = 512;
  std::uint32_t mTextureHeight = 512;
  std::uint32_t mTextureUnit = 0;
  tChartificationQuality mQuality = tChartificationQuality(0);
  float mGutterSize = 2.0f;
  float mMaxTriangleStretch = 0.16f;
  qz::qzMutex* mMutex = nullptr;
};
