/*
 * Describes how an image is used as a texture: its role, filter, wrapping, border and mapping
 * values, and its link to a GPU texture. Textures with the same image and base type share one
 * physical id, found through the renderer's texture map; GPU loading fills that id in for all of
 * them. qzTextureHandler takes a snapshot of these settings for requests. Save, Load and
 * GetDiskUsed follow one record whose fields depend on the stream version, so they have to change
 * together. RegisterRequests draws the ids that handlers report.
 */
#include <qzSceneGraph/qzTexture.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include "../core/qzStreamFactory.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace qz {

namespace {

// The record's version steps.
constexpr qzStreamVersion kLegacyTypeLast(6, 8);
// The two filler steps mark the first version without the filler; the other steps below mark the
// first version that has the field.
constexpr qzStreamVersion kNoFillerInt(4, 5);
constexpr qzStreamVersion kAnisotropy(4, 6);
constexpr qzStreamVersion kUVOffset(4, 10);
constexpr qzStreamVersion kCompound(5, 5);
constexpr qzStreamVersion kNoFillerByte(6, 3);
constexpr qzStreamVersion kTexCoordMode(5, 24);
constexpr qzStreamVersion kTiling(6, 4);

/// Streams up to 6.8 store an index into this list in place of the type
/// word; a word not in it is stored as 13 and read back as 0.
constexpr std::int32_t kLegacyTypes[] = {1, 2, 4, 8, 16, 32, 64, 2048, 256, 512, 1024, 4096, 128};
constexpr std::int32_t kLegacyUnknown = std::int32_t(std::size(kLegacyTypes));

// A search without a match ends at the list's end, which gives 13. Type 2048 gives 7, and type 3
// gives 13.
std::int32_t legacyIndex(std::int32_t type) {
  const auto* found = std::find(std::begin(kLegacyTypes), std::end(kLegacyTypes), type);
  return std::int32_t(found - std::begin(kLegacyTypes));
}

// Index 7 gives back 2048. The range check covers 13 as well as negative or damaged values, which
// all become 0.
std::int32_t legacyType(std::int32_t index) {
  return index >= 0 && index < kLegacyUnknown ? kLegacyTypes[index] : 0;
}

// Takes the base type without its sub type bits, so callers mask the type word first.
bool forcesLinearFilter(std::int32_t baseType, qzTexture::CompoundTexture compound) {
  return baseType == qzTexture::REFLECTION || baseType == qzTexture::OPACITY || compound == qzTexture::CT_3D;
}

// The base type fills the low byte and the object id starts at bit 16: type 2 with id 5 gives 5 *
// 65536 + 2 = 327682. Ids stay distinct in the key as long as they are below 2^48.
std::uint64_t physicalKey(std::int32_t baseType, std::uint64_t objectId) {
  return std::uint64_t(baseType & 0xFF) | (objectId << 16);
}

} // namespace

const qzRtti qzTexture::TYPE("qzCore.qzTexture", &qzObject::TYPE);
std::uint32_t qzTexture::msTextureID = 0;
// Zero until RegisterRequests has run.
std::uint32_t qzTexture::msTextureHandlerID = 0;
const char* const qzTexture::ms_aacFilterType[MAX_FILTER_TYPES] = {"NEAREST",        "LINEAR",
                                                                   "NEAREST_NEAREST", "NEAREST_LINEAR",
                                                                   "LINEAR_NEAREST",  "LINEAR_LINEAR"};
const char* const qzTexture::ms_aacWrapType[5] = {"CLAMP", "REPEAT", "MIRRORED_REPEAT", "CLAMP_BORDER", "CLAMP_EDGE"};
// Indexed by the position of the type's single bit plus one, see GetStringTexName. Entry 0 doubles
// as the answer for types without a name.
const char* const qzTexture::ms_aaxTexType[15] = {
    "",     "DIFFUSE",   "SELF_ILLUM", "SPECULAR",  "SPECULAR_LEVEL", "BUMP",          "REFLECTION",    "OPACITY",
    "LIGHT", "",          "MIX_FIRST",  "MIX_SECOND", "MIX_CACHE",      "FALLOFF_FIRST", "FALLOFF_SECOND"};

// ------------------------------------------------------------------ handler

qzTextureHandler::~qzTextureHandler() = default;

void qzTextureHandler::setTextureHandler(const qzTexture& texture) {
  const qzImage* image = texture.GetImage();
  mCPUSize = image ? image->getCPUSize() : 0;
  mGPUSize = texture.getGPUSize();
  mImageHandler.reset();
  if (image) {
    std::unique_ptr<qzDynamicLoadingResourceHandler> handler(image->createHandler());
    // Only a handler that is a qzImageHandler is kept. Another kind is destroyed with the local
    // pointer, and mImageHandler stays null.
    if (dynamic_cast<qzImageHandler*>(handler.get()))
      mImageHandler.reset(static_cast<qzImageHandler*>(handler.release()));
  }
  mDimension = texture.getDimension();
  mMipLevels = texture.getMipNumber();
  mAnisotropy = texture.GetAnisotropyValue();
  mWidth = image ? image->GetBound(0) : 0;
  mHeight = image ? image->GetBound(1) : 0;
  mDepth = image ? image->GetBound(2) : 0;
  const qzTexture::FilterType filter = texture.GetFilterType();
  // Mode 0 is for the two filters that do not use mip levels. The others get 1 if the image brings
  // its own levels and 2 if it does not, which includes a texture without an image.
  if (filter == qzTexture::NEAREST || filter == qzTexture::LINEAR)
    mMipMapMode = 0;
  else
    mMipMapMode = dynamic_cast<const qzMipMapImage*>(image) ? 1 : 2;
  mFormat = texture.getFormat();
  mFilter = filter;
  for (int axis = 0; axis < 3; ++axis) mWrap[axis] = texture.GetWrapType(axis);
  mBorderColor = texture.GetBorderColor();
}

void qzTextureHandler::setTextureHandler(const qzTextureHandler& other) {
  if (this == &other) return;
  mCPUSize = other.mCPUSize;
  mGPUSize = other.mGPUSize;
  // The image handler is cloned, not shared, since each texture handler deletes its own.
  mImageHandler.reset(other.mImageHandler ? static_cast<qzImageHandler*>(other.mImageHandler->clone()) : nullptr);
  mDimension = other.mDimension;
  mMipLevels = other.mMipLevels;
  mAnisotropy = other.mAnisotropy;
  mWidth = other.mWidth;
  mHeight = other.mHeight;
  mDepth = other.mDepth;
  mMipMapMode = other.mMipMapMode;
  mFormat = other.mFormat;
  mFilter = other.mFilter;
  std::copy(other.mWrap, other.mWrap + 3, mWrap);
  mBorderColor = other.mBorderColor;
}

std::uint32_t qzTextureHandler::getResourceHandlerType() const { return qzTexture::msTextureHandlerID; }

// ------------------------------------------------------------------ construction

qzTexture::qzTexture() = default;

// The name falls back from the argument to the image's name and then to an empty string. The
// physical id is requested only if there is an image to share.
qzTexture::qzTexture(const char* name, qzImage* image, CompoundTexture compound, bool updateId)
    : mCompoundType(compound), mName(name ? name : (image ? image->GetName() : std::string())), mImage(image) {
  if (updateId && image) updateTexturePhysicalID();
}

qzTexture::~qzTexture() {
  mPhysicalId = nullptr;
  mImage = nullptr;
}

const qzRtti& qzTexture::GetType() const { return TYPE; }

// ------------------------------------------------------------------ roles and physical ids

void qzTexture::setBaseTexType(std::int32_t type) {
  // Replaces the low byte and keeps bits 8 to 15: 0x0102 with type 0x20 becomes 0x0120. The new
  // type is not masked, so it must fit in the low byte.
  mTexType = (mTexType & 0xFF00) | type;
  // Applied one way: a later change to another type does not bring the earlier filter back.
  if (forcesLinearFilter(type & 0xFF, mCompoundType)) mFilterType = LINEAR;
}

// The counterpart of setBaseTexType: the base type in the low byte survives, and the argument
// should carry bits above it.
void qzTexture::setSubTexType(std::int32_t type) { mTexType = (mTexType & 0xFF) | type; }

std::uint64_t qzTexture::getPhysicalIdIndex() const {
  // A texture without an image has no GPU texture to share; its own
  // identifier keeps it apart (object identifiers never repeat).
  return physicalKey(getBaseTexType(), mImage ? mImage->GetID() : GetID());
}

void qzTexture::updatePhysicalID() { updatePhysicalID(getPhysicalIdIndex()); }

// Unlike updatePhysicalID without arguments, this does nothing for a texture that has no image.
void qzTexture::updateTexturePhysicalID() {
  if (mImage) updatePhysicalID(physicalKey(getBaseTexType(), mImage->GetID()));
}

void qzTexture::updatePhysicalID(std::uint64_t key) {
  qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer();
  // An id already held is kept, whatever the new key is; release has to come first for another key
  // to take effect. Without a hardware renderer there is no map to share through, and the texture
  // stays without an id.
  if (mPhysicalId || !renderer) return;
  // A reference into the map, so that a new id is stored there and the next texture with the same
  // key finds it.
  qzPointer<qzPhysicalTextureId>& shared = renderer->editTextureMap()[key];
  if (!shared) shared = new qzPhysicalTextureId();
  mPhysicalId = shared;
}

qzResourceIdentifier* qzTexture::getIdentifier() const { return mPhysicalId ? mPhysicalId->getIdentifier() : nullptr; }

void qzTexture::release() { mPhysicalId = nullptr; }

void qzTexture::onLoad(qzBindable::tReleaseFunction callback, qzResourceIdentifier* identifier) {
  // The first identifier wins. Other textures sharing the physical id see it through
  // getIdentifier, and later calls do not replace it.
  if (mPhysicalId && !mPhysicalId->getIdentifier()) mPhysicalId->onLoad(callback, identifier);
}

void qzTexture::SetImage(qzImage* image) {
  mImage = image;
  updatePhysicalID();
}

qzImage::FormatMode qzTexture::getFormat() const { return mImage ? mImage->GetFormat() : qzImage::IT_QUANTITY; }

int qzTexture::getDimension() const { return mImage ? mImage->GetDimension() : 0; }

// Counts the levels besides the image itself, so a plain image and a missing one both give 0.
int qzTexture::getMipNumber() const {
  const auto* mipmap = dynamic_cast<const qzMipMapImage*>(mImage.get());
  return mipmap ? mipmap->getMaxLevel() : 0;
}

bool qzTexture::getResources(std::vector<qzDynamicLoadingResource*>&) const { return false; }

// ------------------------------------------------------------------ resource

std::uint64_t qzTexture::getResourceID() const { return mPhysicalId ? mPhysicalId->getResourceID() : GetID(); }

qzDynamicLoadingResourceHandler* qzTexture::createHandler() const { return new qzTextureHandler(*this); }

std::uint32_t qzTexture::getGPUSize() const {
  if (!mImage) return 0;
  return fullMipChainSize(mImage->getCPUSize(), mImage->GetBound(0));
}

// Sum of a series in which each level is a quarter of the one before. For width 4 and 64 bytes
// there are log2(4) + 1 = 3 levels, and 64 * (1 - 1/64) * 4/3 gives 84, which is 64 + 16 + 4. The
// width is raised to at least 1 to keep the logarithm finite.
std::uint32_t qzTexture::fullMipChainSize(std::uint32_t cpuSize, int width) {
  // Computed in single precision, in the formula's order, so that renderers
  // and budgets agree on the figure to the byte.
  const float levels = std::log2(float(std::max(width, 1))) + 1.0f;
  const float size = float(cpuSize) * (1.0f - std::pow(0.25f, levels)) * 1.3333334f;
  return std::uint32_t(size);
}

// ------------------------------------------------------------------ persistence

bool qzTexture::Register(qzBaseStream& stream) const {
  // The image is registered ahead of the texture, and its result is not used.
  if (mImage) mImage->Register(stream);
  return qzObject::Register(stream);
}

void qzTexture::Save(qzBaseStream& stream) const {
  qzObject::Save(stream);
  const qzStreamVersion version = stream.GetVersion();
  // The legacy list is searched for the whole type word, so a base type combined with a sub type,
  // such as 2 + 256 = 258, has no entry and comes back from an old stream as 0.
  stream.Write(version <= kLegacyTypeLast ? legacyIndex(mTexType) : mTexType);
  stream.Write(std::int32_t(mFilterType));
  for (WrapType wrap : mWrapType) stream.Write(std::int32_t(wrap));
  stream.Write(4, static_cast<const float*>(mBorderColor));
  if (version < kNoFillerInt) stream.Write(std::int32_t(0));
  if (version >= kAnisotropy) stream.Write(mAnisotropy);
  if (version >= kUVOffset) stream.Write(2, static_cast<const float*>(mUVOffset));
  if (version >= kCompound) stream.Write(std::int32_t(mCompoundType));
  stream.Write(mAmount);
  stream.Write(mChannel);
  if (version < kNoFillerByte) stream.Write(std::uint8_t(0));
  stream.Write(std::int32_t(mAlphaSource));
  if (version >= kTexCoordMode) stream.Write(std::int32_t(mTexCoordMode));
  if (version >= kTiling) stream.Write(mTiling);
}

int qzTexture::GetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  // 52 bytes are type, filter, amount, channel and alpha source at 4 each, three wrap types, four
  // border floats and the 4-byte filler. From 6.4 on the steps below give 52 - 4 + 4 + 8 + 4 + 4 +
  // 4 = 72.
  int size = qzObject::GetDiskUsed(stream) + 52;
  if (version >= kNoFillerInt) size -= 4;
  if (version >= kAnisotropy) size += 4;
  if (version >= kUVOffset) size += 8;
  if (version >= kCompound) size += 4;
  if (version >= kTexCoordMode) size += 4;
  if (version < kNoFillerByte) size += 1;
  if (version >= kTiling) size += 4;
  return size;
}

void qzTexture::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  std::int32_t type = 0, filter = 0, value = 0;
  stream.Read(type);
  mTexType = version <= kLegacyTypeLast ? legacyType(type) : type;
  stream.Read(filter);
  mFilterType = FilterType(filter);
  for (WrapType& wrap : mWrapType) {
    stream.Read(value);
    wrap = WrapType(value);
  }
  stream.Read(4, static_cast<float*>(mBorderColor));
  // Fillers are skipped at the places where Save writes them; missing one would shift every field
  // after it.
  if (version < kNoFillerInt) stream.Skip(4);
  // A field that the stream's version lacks is not assigned, so it keeps the value the texture had
  // before.
  if (version >= kAnisotropy) stream.Read(mAnisotropy);
  if (version >= kUVOffset) stream.Read(2, static_cast<float*>(mUVOffset));
  if (version >= kCompound) {
    stream.Read(value);
    mCompoundType = CompoundTexture(value);
  }
  stream.Read(mAmount);
  stream.Read(mChannel);
  if (version < kNoFillerByte) stream.Skip(1);
  stream.Read(value);
  mAlphaSource = AlphaSource(value);
  if (version >= kTexCoordMode) {
    stream.Read(value);
    mTexCoordMode = TexCoordMode(value);
  }
  if (version >= kTiling) stream.Read(mTiling);
  // Done last because the compound type is read after the filter. The stored filter is overruled
  // for the types that require linear filtering.
  if (forcesLinearFilter(getBaseTexType(), mCompoundType)) mFilterType = LINEAR;
}

// The part of the comparison that derived textures reuse. Values are compared exactly, and neither
// the image nor the physical id is looked at.
bool qzTexture::equalsTexturePart(const qzTexture& other) const {
  return qzObject::Equals(&other) && mFilterType == other.mFilterType && mTexType == other.mTexType &&
         mAlphaSource == other.mAlphaSource && mBorderColor == other.mBorderColor &&
         mAnisotropy == other.mAnisotropy && mAmount == other.mAmount && mChannel == other.mChannel &&
         mUVOffset[0] == other.mUVOffset[0] && mUVOffset[1] == other.mUVOffset[1] &&
         mCompoundType == other.mCompoundType && mTexCoordMode == other.mTexCoordMode &&
         std::equal(mWrapType, mWrapType + 3, other.mWrapType) && mTiling == other.mTiling;
}

bool qzTexture::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && equalsTexturePart(*static_cast<const qzTexture*>(other));
}

void qzTexture::cloneTexturePart(qzTexture& target) const {
  if (&target == this) return;
  target.mFilterType = mFilterType;
  target.mTexType = mTexType;
  target.mCompoundType = mCompoundType;
  target.mTexCoordMode = mTexCoordMode;
  std::copy(mWrapType, mWrapType + 3, target.mWrapType);
  target.mAlphaSource = mAlphaSource;
  target.mBorderColor = mBorderColor;
  target.mAnisotropy = mAnisotropy;
  target.mAmount = mAmount;
  target.mChannel = mChannel;
  target.mTiling = mTiling;
  // The image is shared by pointer, not duplicated. The physical id is not copied, so the target
  // keeps whatever it had.
  target.mImage = mImage;
  target.mUVOffset = mUVOffset;
}

bool qzTexture::Clone(qzRttiInterface*& target) const {
  return cloneAs<qzTexture>(target);
}

// ------------------------------------------------------------------ statics

std::string qzTexture::GetStringTexName(std::int32_t type) {
  // The bit functions accept unsigned types only.
  const auto bits = std::uint32_t(type);
  // A name belongs to a single bit, so 0 and combined types such as 3 get the empty entry.
  if (!std::has_single_bit(bits)) return ms_aaxTexType[0];
  // Type 32 is bit 5 and yields entry 6, "REFLECTION". Bits past the end of the table fall back to
  // entry 0.
  const int position = std::countr_zero(bits) + 1;
  return position < int(std::size(ms_aaxTexType)) ? ms_aaxTexType[position] : ms_aaxTexType[0];
}

// Returns null if the catalog has no image of that name. Otherwise the caller receives a new
// texture that already asks for its physical id.
qzTexture* qzTexture::Load(const std::string& name, const qzCatalog<qzImage>& catalog) {
  qzImage* image = catalog.find(name);
  return image ? new qzTexture(name.c_str(), image, CT_STANDARD, true) : nullptr;
}

qzRttiInterface* qzTexture::Factory(qzBaseStream& stream) { return loadFromStream<qzTexture>(stream); }

void qzTexture::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzTexture::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

bool qzTexture::RegisterRequests() {
  // Both ids are drawn together, so testing one is enough; repeated calls keep the first pair.
  if (msTextureID == 0) {
    msTextureID = GetNextResourceIdentifier();
    msTextureHandlerID = GetNextHandlerIdentifier();
  }
  // A texture's CPU data is its image's: no CPU request of its own. The GPU
  // builders come from the renderer.
  return RegisterCPURequestBuilder(msTextureHandlerID, &FunContent::NoRequestById, &FunContent::NoRequestById,
                                   &FunContent::NoRequestByResource, &FunContent::NoRequestByResource);
}

} // namespace qz
