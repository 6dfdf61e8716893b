#include <qzRendering/qzGPUMaterialManager.h>

#include <qzSceneGraph/qzMaterialState.h>

#include <algorithm>
#include <cstring>

namespace qz {

namespace {
constexpr std::uint32_t kMaterialTexels = 65536;
}

qzGPUMaterialManager::qzGPUMaterialManager()
    : mMaterialTexture(qzGPUTextureBuffer::FOUR_CHANNELS, qzGPUTextureBuffer::GPU_HALF_FLOAT,
                       qzGPUTextureBuffer::ALIGN_4, qzGPUTextureBuffer::PIXEL_BUFFER_UPLOAD) {
  mMaterialTexture.resizeBuffer(kMaterialTexels);
  if (mMaterialTexture.empty()) return;
  mCapacity = mMaterialTexture.getGPUTexWidth() * mMaterialTexture.getGPUTexHeight() / kPixelsPerMaterial;
  // Unused entries read as zeros, never as whatever the allocation held
  // (which could be NaN in the shader); the first update sends them.
  std::memset(mMaterialTexture.editData(), 0, std::size_t(mMaterialTexture.getRealCPUBufferSizeByte()));
  mChanged = true;
}

qzGPUMaterialManager::~qzGPUMaterialManager() = default;

void qzGPUMaterialManager::addMaterial(const qzMaterialState* material, const std::uint32_t& index) {
  if (!material || index >= mCapacity) return;
  const Wm4::ColorRGB& diffuse = material->getDiffuse();
  const Wm4::ColorRGB& emissive = material->getEmissive();
  const Wm4::ColorRGB& specular = material->getSpecular();
  const float level = material->getSpecularLevel();
  // The shaders read the emissive level below 1: the constants are 0.33 and
  // 0.99 by design, not 1/3 and 1.
  const float emissiveLevel = std::clamp(0.33f * (emissive[0] + emissive[1] + emissive[2]), 0.0f, 0.99f);
  const float texels[8] = {diffuse[0],          diffuse[1],          diffuse[2],          emissiveLevel,
                           specular[0] * level, specular[1] * level, specular[2] * level, material->getShininess()};
  std::memcpy(mMaterialTexture.editData() + std::size_t(index) * sizeof(texels), texels, sizeof(texels));
  mChanged = true;
}

void qzGPUMaterialManager::update(qzGenericRenderingContext*) {
  if (!mChanged) return;
  mMaterialTexture.uploadBufferToGPU();
  mChanged = false;
}

} // namespace qz
