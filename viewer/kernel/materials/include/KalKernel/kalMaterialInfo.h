#pragma once

#include <KalKernel/KalKernelExport.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzMaterialState;
class qzTexture;
class qzTextureState;
} // namespace qz

namespace kal {

struct kalMaterialInfoAccess;

/// A flat description of one material: its colours, scalars and glow, and
/// one record per texture reachable from its texture state. Materials whose
/// descriptions hash alike are filed together; the bytes are those of the
/// 32-bit words in memory order, so stored hashes stay comparable. Holds
/// values only, never a pointer to the states it was made from.
class KALKERNEL_EXPORT kalMaterialInfo {
public:
  /// One texture of the tree, zero-filled before it is written. Fields that
  /// do not belong to the texture's kind keep their "else" value (0, or -1
  /// for image ids and the falloff mode).
  struct TextureInfo {
    std::int32_t filterType = 0;
    std::int32_t baseTexType = 0;  ///< low byte of the type; the sub-type is not recorded
    std::int32_t wrapType[3] = {0, 0, 0};
    std::int32_t alphaSource = 0;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float anisotropy = 0.0f;
    float amount = 0.0f;
    std::int32_t channel = 0;
    std::int32_t tiling = 0;
    float uvOffset[2] = {0.0f, 0.0f};
    std::int32_t compoundType = 0;
    std::int32_t texCoordMode = 0;
    std::int32_t imageId = -1;
    float mixAmount = 0.0f;
    std::int32_t mixMap1ImageId = -1;
    std::int32_t mixMap2ImageId = -1;
    std::int32_t mixMapImageId = -1;
    float mixColor1[3] = {0.0f, 0.0f, 0.0f};
    float mixColor2[3] = {0.0f, 0.0f, 0.0f};
    float falloffAmount1 = 0.0f;
    float falloffAmount2 = 0.0f;
    std::int32_t falloffMap1ImageId = -1;
    std::int32_t falloffMap2ImageId = -1;
    float falloffColor1[3] = {0.0f, 0.0f, 0.0f};
    float falloffColor2[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t cubeImageIds[6] = {0, 0, 0, 0, 0, 0};
    std::int32_t falloffMode = -1;
  };

  kalMaterialInfo() = default;
  kalMaterialInfo(const kalMaterialInfo& other) = default;
  kalMaterialInfo& operator=(const kalMaterialInfo& other) = default;
  /// Copies the block and takes over the other's records (left empty).
  kalMaterialInfo(kalMaterialInfo&& other) noexcept;
  kalMaterialInfo& operator=(kalMaterialInfo&& other) noexcept;
  ~kalMaterialInfo() = default;

  /// Colours, scalars and glow; the texture count and records are kept.
  void setMaterial(const qz::qzMaterialState* material);
  /// Replaces the records by those of every texture of the state. A
  /// texture reached through several map slots is recorded once per slot,
  /// so a few shared mix textures can unfold to millions of records: past
  /// kMostTextureRecords the state is refused with a warning, leaving no
  /// records and a count of 0, and the answer is false.
  bool setTextureState(const qz::qzTextureState* state);
  static constexpr std::uint64_t kMostTextureRecords = 1024;
  /// ELF hash of the block, then of each record in order (below 2^28).
  unsigned buildHash() const;

  int getTextureCount() const { return mBlock.textureCount; }
  const std::vector<TextureInfo>& getTextures() const { return mTextures; }

private:
  friend struct kalMaterialInfoAccess;

  struct Block {
    float emissive[3] = {0.0f, 0.0f, 0.0f};
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    float diffuse[3] = {0.0f, 0.0f, 0.0f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float specularLevel = 0.0f;
    float alpha = 0.0f;
    float shininess = 0.0f;
    std::int32_t glow = 0;
    std::int32_t textureCount = 0;
  };

  /// From 0 over `length` bytes, over a zero-terminated string when the
  /// length is 0; 0 for a negative length.
  static unsigned hash(const char* data, int length);
  /// The same, continuing from and updating `running`.
  static unsigned addHash(const char* data, int length, unsigned& running);

  int getSize() const { return int(sizeof(Block)); }
  const char* getPtr() const { return reinterpret_cast<const char*>(&mBlock); }
  char* editPtr() { return reinterpret_cast<char*>(&mBlock); }

  /// Records a tree parent first; a texture already on `path` (a tree that
  /// refers back to itself) and an unknown compound type yield nothing.
  void addTexture(const qz::qzTexture* texture, std::vector<const qz::qzTexture*>& path);
  /// Takes the tree's records from `budget`; false, and the count stops, as
  /// soon as the budget would go below 0.
  static bool computeTextureNb(const qz::qzTexture* texture, std::vector<const qz::qzTexture*>& path,
                               std::uint64_t& budget);

  Block mBlock;
  std::vector<TextureInfo> mTextures;
};

} // namespace kal
