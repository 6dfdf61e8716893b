/*
 * Holds a cube map as six counted face images on top of a texture whose own image stays null.
 * Format and GPU size are taken from face 0 alone. The handler copies the sizes and sampling
 * settings out of a texture, so it does not follow later changes to that texture. Saving registers
 * the faces as objects of their own, but the texture's record does not refer to them.
 */
#include <qzSceneGraph/qzCubeTexture.h>

#include <qzSceneGraph/qzBaseStream.h>

#include "../core/qzStreamFactory.h"

namespace qz {

const qzRtti qzCubeTexture::TYPE("qzCore.qzCubeTexture", &qzTexture::TYPE);
std::uint32_t qzCubeTexture::msCubeTextureHandlerID = 0;

void qzCubeTextureHandler::setCubeTextureHandler(const qzCubeTexture& texture) {
  mCPUSize = 0;
  for (int face = 0; face < 6; ++face) {
    const auto* image = dynamic_cast<const qzMipMapImage*>(texture.getCubeImage(face));
    // A face that is null or not a qzMipMapImage gets an empty handler.
    mFaces[face] = image ? qzMipMapImageHandler(*image) : qzMipMapImageHandler();
    mCPUSize += mFaces[face].mCPUSize;
  }
  mGPUSize = texture.getGPUSize();
  mDimension = texture.getDimension();
  // Face 0 speaks for all six: without a mip-mapped image there the level count is 0.
  const auto* first = dynamic_cast<const qzMipMapImage*>(texture.getCubeImage(0));
  mMipLevels = first ? first->getMaxLevel() : 0;
  mAnisotropy = texture.GetAnisotropyValue();
  for (int axis = 0; axis < 3; ++axis) mWrap[axis] = texture.GetWrapType(axis);
  mFilter = texture.GetFilterType();
  mFormat = texture.getFormat();
  mBorderColor = texture.GetBorderColor();
}

std::uint32_t qzCubeTextureHandler::getResourceHandlerType() const { return qzCubeTexture::msCubeTextureHandlerID; }

qzCubeTexture::qzCubeTexture() : qzTexture(nullptr, nullptr, CT_CUBE, false) {}

qzCubeTexture::qzCubeTexture(const char* name, qzImage* const faces[6])
    : qzTexture(name ? name : "", nullptr, CT_CUBE, false) {
  for (int face = 0; face < 6; ++face) mFaces[face] = faces[face];
}

qzCubeTexture::~qzCubeTexture() = default;

const qzRtti& qzCubeTexture::GetType() const { return TYPE; }

bool qzCubeTexture::Register(qzBaseStream& stream) const {
  // The faces are not in the record, so a loaded cube texture has none
  // until they are set again.
  for (const qzPointer<qzImage>& face : mFaces)
    if (face) face->Register(stream);
  return qzTexture::Register(stream);
}

// Compares the texture part only; two cube textures with different faces can be equal.
bool qzCubeTexture::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && equalsTexturePart(*static_cast<const qzTexture*>(other));
}

bool qzCubeTexture::Clone(qzRttiInterface*& target) const { return cloneAs<qzCubeTexture>(target); }

std::uint64_t qzCubeTexture::getPhysicalIdIndex() const {
  // The type fills the low 16 bits and the ID starts above them: type 2 with ID 5 gives 0x50002.
  return std::uint64_t(getBaseTexType()) | (GetID() << 16);
}

qzImage::FormatMode qzCubeTexture::getFormat() const {
  return mFaces[0] ? mFaces[0]->GetFormat() : qzImage::IT_RGB888;
}

std::uint32_t qzCubeTexture::GetGPUSize() const {
  if (!mFaces[0]) return 0;
  // Counts face 0 six times, so the result holds for faces of equal size and format.
  return fullMipChainSize(6 * mFaces[0]->getCPUSize(), mFaces[0]->GetBound(0));
}

qzDynamicLoadingResourceHandler* qzCubeTexture::createHandler() const { return new qzCubeTextureHandler(*this); }

void qzCubeTexture::SetImages(const qzPointer<qzImage> faces[6]) {
  for (int face = 0; face < 6; ++face) mFaces[face] = faces[face];
}

qzRttiInterface* qzCubeTexture::Factory(qzBaseStream& stream) { return loadFromStream<qzCubeTexture>(stream); }
void qzCubeTexture::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzCubeTexture::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

bool qzCubeTexture::RegisterRequests() {
  // The ID is drawn once, as 0 means not yet registered; repeated calls reuse it.
  if (msCubeTextureHandlerID == 0) msCubeTextureHandlerID = GetNextHandlerIdentifier();
  return RegisterCPURequestBuilder(msCubeTextureHandlerID, &FunContent::NoRequestById, &FunContent::NoRequestById,
                                   &FunContent::NoRequestByResource, &FunContent::NoRequestByResource);
}

} // namespace qz
