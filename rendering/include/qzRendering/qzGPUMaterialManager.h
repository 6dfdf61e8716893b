#pragma once

#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzRendering/qzRenderingExport.h>

#include <cstdint>

namespace qz {

class qzGenericRenderingContext;
class qzMaterialState;

/// The material table that lighting shaders sample: material m is texels 2m
/// and 2m + 1 of a 256 x 256 half-float RGBA texture (row-major), holding
/// diffuse RGB with the emissive level, then specular RGB scaled by the
/// specular level with the shininess. Room for 32768 materials.
///
/// Writers change the CPU copy and set a changed flag; `update`, called once
/// per frame before drawing, uploads it. The texture is made at construction
/// and deleted with the manager: the GL context must be current on the
/// calling (GUI) thread for the manager's whole life.
class QZRENDERING_EXPORT qzGPUMaterialManager {
public:
  static constexpr std::uint32_t kPixelsPerMaterial = 2;

  /// The table starts with every material zero.
  qzGPUMaterialManager();
  virtual ~qzGPUMaterialManager();
  qzGPUMaterialManager(const qzGPUMaterialManager&) = delete;
  qzGPUMaterialManager& operator=(const qzGPUMaterialManager&) = delete;

  /// Writes the material's two texels; an index at or above the capacity,
  /// or a null material, is ignored.
  void addMaterial(const qzMaterialState* material, const std::uint32_t& index);
  /// Uploads the table when it changed since the last upload.
  virtual void update(qzGenericRenderingContext* context);

  /// The number of materials the table holds.
  std::uint32_t getCapacity() const { return mCapacity; }
  std::uint32_t getMaterialPerRow() const { return mMaterialTexture.getGPUTexWidth() / kPixelsPerMaterial; }
  std::uint32_t getMaterialPixelCount() const { return kPixelsPerMaterial; }
  const qzGPUTextureBuffer& getGPUTextureBuffer() const { return mMaterialTexture; }

private:
  qzGPUTextureBuffer mMaterialTexture;
  std::uint32_t mCapacity = 0;
  bool mChanged = false;
};

} // namespace qz
