/*
 * Flattens a material state and its tree of textures into plain records of fixed layout and hashes
 * their bytes, so that equal descriptions give equal hashes. The material fills a header block;
 * the textures fill a list in which a mix or falloff record is followed by the records of its
 * maps, depth first. setTextureState walks the tree twice, first counting against a bound and then
 * writing, so both walks must skip the same textures. The hash is built last, over the block and
 * then the records in list order.
 */
#include <KalKernel/kalMaterialInfo.h>

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzFalloffTexture.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzMixTexture.h>
#include <qzSceneGraph/qzTextureState.h>

#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <type_traits>

namespace kal {

// Stored hashes depend on these exact layouts: 17 and 46 words, no padding.
static_assert(sizeof(float) == 4 && sizeof(std::int32_t) == 4);
static_assert(std::is_standard_layout_v<kalMaterialInfo::TextureInfo>);
// 46 words of 4 bytes make 184. A field added or widened stops the build here rather than changing
// the hashes unnoticed.
static_assert(sizeof(kalMaterialInfo::TextureInfo) == 184);
// The offsets pin the order, which the size alone can't: two swapped fields of equal size would
// still total 184 bytes but hash differently.
static_assert(offsetof(kalMaterialInfo::TextureInfo, compoundType) == 64);
static_assert(offsetof(kalMaterialInfo::TextureInfo, imageId) == 72);
static_assert(offsetof(kalMaterialInfo::TextureInfo, falloffAmount1) == 116);
// Six face ids of 4 bytes fill 156 to 179, so falloffMode follows at 180 and ends the record at
// 184.
static_assert(offsetof(kalMaterialInfo::TextureInfo, cubeImageIds) == 156);
static_assert(offsetof(kalMaterialInfo::TextureInfo, falloffMode) == 180);

namespace {

/// ELF hash step over one byte, taken as 0 to 255.
inline unsigned elfStep(unsigned h, unsigned char c) {
  // Starting from 0, h has its top four bits clear on entry, so the shift loses nothing. With h =
  // 0x0ABCDEF1 and c = 0x20 the sum is 0xABCDEF30, g is 0xA0000000, the xor with 0xA0 gives
  // 0xABCDEF90, and clearing g leaves 0x0BCDEF90.
  h = (h << 4) + c;
  const unsigned g = h & 0xF0000000u;
  if (g != 0) h ^= g >> 24;
  return h & ~g;
}

std::int32_t imageIdOf(const qz::qzImage* image) {
  return image ? std::int32_t(std::uint32_t(image->getResourceID())) : -1;
}

// -1 stands both for an empty map slot and for a map without an image.
std::int32_t mapImageId(const qz::qzPointer<qz::qzTexture>& map) {
  return map ? imageIdOf(map->GetImage()) : -1;
}

void copyRGB(float (&to)[3], const Wm4::ColorRGB& color) {
  to[0] = color[0];
  to[1] = color[1];
  to[2] = color[2];
}

// Both walks use this test, so a texture of another type is neither counted nor written.
bool knownCompound(std::int32_t compound) {
  return compound == qz::qzTexture::CT_STANDARD || compound == qz::qzTexture::CT_MIX ||
         compound == qz::qzTexture::CT_FALLOFF || compound == qz::qzTexture::CT_CUBE;
}

// The path holds the ancestors of the current texture, not the textures seen so far. A texture
// that contains itself is cut there, while one used in two map slots gets two records.
bool onPath(const std::vector<const qz::qzTexture*>& path, const qz::qzTexture* texture) {
  return std::find(path.begin(), path.end(), texture) != path.end();
}

} // namespace

kalMaterialInfo::kalMaterialInfo(kalMaterialInfo&& other) noexcept
    : mBlock(other.mBlock), mTextures(std::move(other.mTextures)) {
  // A moved-from vector has an unspecified content by the standard; clearing makes the source's
  // list certainly empty.
  other.mTextures.clear();
}

kalMaterialInfo& kalMaterialInfo::operator=(kalMaterialInfo&& other) noexcept {
  // Without this test, assigning an object to itself would clear its own list.
  if (this != &other) {
    mBlock = other.mBlock;
    mTextures = std::move(other.mTextures);
    other.mTextures.clear();
  }
  return *this;
}

// A null material leaves the block as it was.
void kalMaterialInfo::setMaterial(const qz::qzMaterialState* material) {
  if (!material) return;
  copyRGB(mBlock.emissive, material->getEmissive());
  copyRGB(mBlock.ambient, material->getAmbient());
  copyRGB(mBlock.diffuse, material->getDiffuse());
  copyRGB(mBlock.specular, material->getSpecular());
  mBlock.specularLevel = material->getSpecularLevel();
  mBlock.alpha = material->getAlpha();
  mBlock.shininess = material->getShininess();
  mBlock.glow = material->getGlow() ? 1 : 0;
}

// A null state gives an empty list and true. After a refusal the list is empty and the count 0,
// since writing starts once the whole tree has passed the count.
bool kalMaterialInfo::setTextureState(const qz::qzTextureState* state) {
  mBlock.textureCount = 0;
  mTextures.clear();
  if (!state) return true;
  std::vector<const qz::qzTexture*> path;
  // Counting stops at the bound, so a tree of billions of records (or a
  // chain of maps that deep) costs no more than the bound to refuse.
  std::uint64_t budget = kMostTextureRecords;
  for (int i = 0; i < state->getNbTexture(); ++i) {
    const qz::qzTexture* texture = state->getTexture(std::uint32_t(i));
    if (texture && !computeTextureNb(texture, path, budget)) {
      qz::qzLogObject(qz::WARNING, "material", qz::qzLog::editPtr())
          << "Material description refused: the textures of state '" << state->GetName()
          << "' unfold to more than " << kMostTextureRecords
          << " records (a texture reached through several map slots counts once per slot)";
      return false;
    }
  }
  // The budget fell by one per record, so the difference is the number about to be written: a mix
  // of three standard maps takes 4.
  mTextures.reserve(std::size_t(kMostTextureRecords - budget));
  for (int i = 0; i < state->getNbTexture(); ++i)
    if (const qz::qzTexture* texture = state->getTexture(std::uint32_t(i))) addTexture(texture, path);
  return true;
}

// Mirrors the skips of addTexture: a null, repeated ancestor or unknown type costs nothing and
// counts as within the bound. False means that one more record would not fit.
bool kalMaterialInfo::computeTextureNb(const qz::qzTexture* texture, std::vector<const qz::qzTexture*>& path,
                                       std::uint64_t& budget) {
  if (!texture || onPath(path, texture) || !knownCompound(texture->getCompoundType())) return true;
  if (budget == 0) return false;
  --budget;
  path.push_back(texture);
  bool within = true;
  if (const auto* mix = dynamic_cast<const qz::qzMixTexture*>(texture); mix && texture->getCompoundType() == qz::qzTexture::CT_MIX) {
    within = computeTextureNb(mix->getMap1().get(), path, budget) &&
             computeTextureNb(mix->getMap2().get(), path, budget) &&
             computeTextureNb(mix->getMixMap().get(), path, budget);
  } else if (const auto* falloff = dynamic_cast<const qz::qzFalloffTexture*>(texture);
             falloff && texture->getCompoundType() == qz::qzTexture::CT_FALLOFF) {
    within = computeTextureNb(falloff->getMap1().get(), path, budget) &&
             computeTextureNb(falloff->getMap2().get(), path, budget);
  }
  // Reached on refusal too, so the path leaves this call as it entered.
  path.pop_back();
  return within;
}

void kalMaterialInfo::addTexture(const qz::qzTexture* texture, std::vector<const qz::qzTexture*>& path) {
  if (!texture || onPath(path, texture)) return;
  const std::int32_t compound = texture->getCompoundType();
  if (!knownCompound(compound)) {
    std::cout << "Unknown texture type" << std::endl;
    return;
  }
  // Nested maps count as well, which keeps this number equal to the length of mTextures.
  ++mBlock.textureCount;
  const std::size_t index = mTextures.size();
  mTextures.emplace_back();
  {
    TextureInfo& info = mTextures[index];
    info.filterType = texture->GetFilterType();
    info.baseTexType = texture->getBaseTexType();
    for (int axis = 0; axis < 3; ++axis) info.wrapType[axis] = texture->GetWrapType(axis);
    info.alphaSource = texture->GetAlphaSource();
    const Wm4::ColorRGBA border = texture->GetBorderColor();
    for (int c = 0; c < 4; ++c) info.borderColor[c] = border[c];
    info.anisotropy = texture->GetAnisotropyValue();
    info.amount = texture->GetAmount();
    info.channel = texture->GetChannel();
    info.tiling = texture->getTiling();
    info.uvOffset[0] = texture->GetUVOffset()[0];
    info.uvOffset[1] = texture->GetUVOffset()[1];
    info.compoundType = compound;
    info.texCoordMode = texture->GetTexCoordMode();
    info.imageId = imageIdOf(texture->GetImage());
  }

  const auto* mix = compound == qz::qzTexture::CT_MIX ? dynamic_cast<const qz::qzMixTexture*>(texture) : nullptr;
  const auto* falloff =
      compound == qz::qzTexture::CT_FALLOFF ? dynamic_cast<const qz::qzFalloffTexture*>(texture) : nullptr;
  const auto* cube = compound == qz::qzTexture::CT_CUBE ? dynamic_cast<const qz::qzCubeTexture*>(texture) : nullptr;
  if (cube) {
    for (int face = 0; face < 6; ++face) {
      const qz::qzImage* image = cube->getCubeImage(face);
      // An empty face is stored as 0, whereas a missing image elsewhere is stored as -1. Making
      // the two alike would change the hashes of cube textures with empty faces.
      mTextures[index].cubeImageIds[face] = image ? imageIdOf(image) : 0;
    }
    return;
  }
  if (!mix && !falloff) return;

  // The parent's fields are written before its maps' records are appended:
  // appending may move the list, so the record is addressed by index.
  path.push_back(texture);
  if (mix) {
    TextureInfo& info = mTextures[index];
    info.mixAmount = mix->getMixAmount();
    info.mixMap1ImageId = mapImageId(mix->getMap1());
    info.mixMap2ImageId = mapImageId(mix->getMap2());
    info.mixMapImageId = mapImageId(mix->getMixMap());
    copyRGB(info.mixColor1, mix->getColor1());
    copyRGB(info.mixColor2, mix->getColor2());
    addTexture(mix->getMap1().get(), path);
    addTexture(mix->getMap2().get(), path);
    addTexture(mix->getMixMap().get(), path);
  } else {
    TextureInfo& info = mTextures[index];
    info.falloffAmount1 = falloff->getFalloffAmount1();
    info.falloffAmount2 = falloff->getFalloffAmount2();
    info.falloffMap1ImageId = mapImageId(falloff->getMap1());
    info.falloffMap2ImageId = mapImageId(falloff->getMap2());
    copyRGB(info.falloffColor1, falloff->getColor1());
    copyRGB(info.falloffColor2, falloff->getColor2());
    info.falloffMode = falloff->getFalloffMode();
    addTexture(falloff->getMap1().get(), path);
    addTexture(falloff->getMap2().get(), path);
  }
  path.pop_back();
}

unsigned kalMaterialInfo::hash(const char* data, int length) {
  unsigned running = 0;
  return addHash(data, length, running);
}

// Length 0 means text up to its terminating zero, so "ab" gives 0x672 with length 0 or 2. Null
// data or a negative length leaves the running value unchanged.
unsigned kalMaterialInfo::addHash(const char* data, int length, unsigned& running) {
  if (!data || length < 0) return running;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  if (length == 0) {
    for (; *bytes != 0; ++bytes) running = elfStep(running, *bytes);
  } else {
    for (int i = 0; i < length; ++i) running = elfStep(running, bytes[i]);
  }
  return running;
}

// One running value goes through the block and then the records, so reordering textures generally
// changes the hash. Floats enter by their bits: 0.0 and -0.0 hash differently.
unsigned kalMaterialInfo::buildHash() const {
  unsigned running = 0;
  addHash(getPtr(), getSize(), running);
  for (const TextureInfo& info : mTextures)
    addHash(reinterpret_cast<const char*>(&info), int(sizeof(TextureInfo)), running);
  return running;
}

} // namespace kal
