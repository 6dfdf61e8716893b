/*
 * Stores the pixels of a one-, two- or three-dimensional image in one owned block, whose size
 * follows from format, bounds and quantity. The block may be absent: loading can skip the pixels
 * and remember their place in the file, and load and delete requests later fill or free it. Saving
 * fetches absent pixels for its duration and releases them afterwards. Code that reads pixels must
 * therefore test mData first. The size functions are shared by allocation, saving, loading,
 * cloning and comparison, so a change to them also changes the record layout.
 */
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzImageCPUDeleteRequest.h>
#include <qzSceneGraph/qzImageCPULoadRequest.h>
#include <qzSceneGraph/qzImageHandler.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>

#include "../core/qzCPURequestBuilders.h"
#include "../core/qzStreamFactory.h"
#include <qzSceneGraph/qzRendererInterface.h>

#include "qzImageBlocks.h"

#include <Wm4/ColorRGBA.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qz {

const qzRtti qzImage::TYPE("qzCore.qzImage", &qzObject::TYPE);
// Both IDs stay 0 until RegisterRequests draws them.
std::uint32_t qzImage::msImageID = 0;
std::uint32_t qzImage::msImageHandlerID = 0;

const std::string qzImage::ms_akFormatName[IT_QUANTITY] = {
    "IT_RGB888",          "IT_RGBA8888",          "IT_DXT1",
    "IT_DXT1_ALPHA",      "IT_DXT5",              "IT_RGB5_A1",
    "IT_DEPTH16",         "IT_DEPTH24",           "IT_DEPTH32",
    "IT_CUBE_RGB888",     "IT_CUBE_RGBA8888",     "IT_RGB32F",
    "IT_RGBA32F",         "IT_RGB16F",            "IT_RGBA16F",
    "IT_RGB16I",          "IT_RGBA16I",           "IT_RGBA32I",
    "IT_RGBA16UI",        "IT_RGBA32UI",          "IT_INTENSITY8I",
    "IT_INTENSITY16I",    "IT_INTENSITY16F",      "IT_INTENSITY32F",
    "IT_RED8I",           "IT_RED16I",            "IT_RED32I",
    "IT_RED8UI",          "IT_RED16UI",           "IT_RED32UI",
    "IT_RED8UI_NORMALIZED", "IT_RED16UI_NORMALIZED", "IT_RED32UI_NORMALIZED",
    "IT_RED32F",          "IT_JPG",               "IT_PNG"};

// Depth 16 takes 4 bytes: depth images are kept as one float a pixel.
const float qzImage::ms_aiBytesPerPixel[IT_QUANTITY] = {3,  4, 0.5f, 0.75f, 1, 2, 4, 4, 4, 3, 4, 12,
                                                        16, 6, 8,    6,     8, 16, 8, 16, 1, 2, 2, 4,
                                                        1,  2, 4,    1,     2, 4, 1, 2, 4, 4, 1, 1};

// ------------------------------------------------------------------ construction

qzImage::qzImage(FormatMode format, int width, int height, int depth, unsigned char* data, const char* name)
    : mData(data), mFormat(format), mDimension(3), mBound{width, height, depth}, mQuantity(width * height * depth),
      mName(name ? name : "") {}

// The image takes ownership of the data, which must come from new[] and hold the byte size of the
// format and bounds. Null is allowed and means that the pixels are absent.
qzImage::qzImage(FormatMode format, int width, int height, unsigned char* data, const char* name)
    : mData(data), mFormat(format), mDimension(2), mBound{width, height, 1}, mQuantity(width * height),
      mName(name ? name : "") {}

qzImage::qzImage(FormatMode format, int width, unsigned char* data, const char* name)
    : mData(data), mFormat(format), mDimension(1), mBound{width, 1, 1}, mQuantity(width), mName(name ? name : "") {}

qzImage::qzImage() = default;

qzImage::~qzImage() = default;

const qzRtti& qzImage::GetType() const { return TYPE; }

qzDynamicLoadingResourceHandler* qzImage::createHandler() const { return new qzImageHandler(*this); }

// ------------------------------------------------------------------ formats and sizes

const std::string& qzImage::GetFormatName() const {
  assert(mFormat >= 0 && mFormat < IT_QUANTITY);
  return ms_akFormatName[mFormat];
}

// Unlike the member without an argument, which asserts, this accepts any number and answers an
// empty string outside the table.
std::string qzImage::GetFormatName(int format) {
  return format >= 0 && format < IT_QUANTITY ? ms_akFormatName[format] : std::string();
}

float qzImage::GetBytesPerPixel(int format) {
  // The 0 for an unknown format makes ByteSize 0 as well.
  return format >= 0 && format < IT_QUANTITY ? ms_aiBytesPerPixel[format] : 0.0f;
}

// Size for formats stored pixel by pixel; a fraction of a byte is dropped.
std::uint64_t qzImage::ByteSize(int format, std::int64_t quantity) {
  if (quantity <= 0) return 0;
  // The factors are exact binary fractions: the double product is exact,
  // so the truncation matches the format's rule for every quantity.
  return std::uint64_t(double(quantity) * double(GetBytesPerPixel(format)));
}

// Compressed formats store whole blocks of 4 x 4 pixels, so each side is rounded up: 5 x 5 in
// IT_DXT1 takes 2 x 2 blocks of 8 bytes, 32 in all, where a plain 25 x 0.5 would give 12. Other
// formats give 0.
std::uint64_t qzImage::DxtByteSize(int format, int width, int height) {
  if (width < 1 || height < 1) return 0;
  std::uint64_t block = 0;
  switch (format) {
  case IT_DXT1: block = 8; break;
  case IT_DXT1_ALPHA:
  case IT_DXT5: block = 16; break;
  default: return 0;
  }
  return ((std::uint64_t(width) + 3) / 4) * ((std::uint64_t(height) + 3) / 4) * block;
}

std::uint64_t qzImage::GetByteSize() const {
  // The range test relies on the three compressed formats being neighbours in the enumeration.
  if (mFormat < IT_DXT1 || mFormat > IT_DXT5) return ByteSize(mFormat, mQuantity);
  // Blocks are flat, so a volume is a stack of separately compressed slices; a depth below 1
  // counts as one slice.
  return DxtByteSize(mFormat, mBound[0], mBound[1]) * std::uint64_t(std::max(mBound[2], 1));
}

// The index must be 0, 1 or 2. The pixel block is left alone, so it has to be replaced when the
// size changes.
void qzImage::SetBound(int i, int value) {
  mBound[i] = value;
  // The dimension only grows: setting bound 0 of a volume leaves it at 3.
  mDimension = std::max(mDimension, i + 1);
  std::int64_t quantity = 1;
  // Bounds not yet set count as 1, so 64, 32 and 0 give 2048 pixels rather than none.
  for (int bound : mBound) quantity *= std::max(bound, 1);
  mQuantity = std::int32_t(quantity);
}

unsigned char* qzImage::operator()(int i) {
  // Pixel index to byte address, rounded down: with half a byte a pixel, pixel 3 lies at byte 1.
  // The index is not checked.
  return mData.get() + std::ptrdiff_t(double(i) * double(GetBytesPerPixel()));
}

void qzImage::AllocateData() {
  // An existing block is kept whatever its size, and a new one is not initialised.
  if (!mData) mData.reset(new unsigned char[GetByteSize() + kPixelSlack]);
}

// The output needs room for mQuantity colours. Formats without a case leave it untouched, as do
// absent pixels.
void qzImage::CopyRGBA(Wm4::ColorRGBA* out) const {
  if (!mData || !out) return;
  const unsigned char* bytes = mData.get();
  switch (mFormat) {
  case IT_RGB888:
    for (int i = 0; i < mQuantity; ++i, bytes += 3)
      out[i] = Wm4::ColorRGBA(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, 1.0f);
    break;
  case IT_RGBA8888:
    for (int i = 0; i < mQuantity; ++i, bytes += 4)
      out[i] = Wm4::ColorRGBA(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
    break;
  case IT_DEPTH16:
  case IT_DEPTH24:
  case IT_DEPTH32:
    for (int i = 0; i < mQuantity; ++i, bytes += 4) {
      float depth;
      // Copying the bytes avoids reading a float through a byte pointer, which would break the
      // aliasing and alignment rules.
      std::memcpy(&depth, bytes, 4);
      out[i] = Wm4::ColorRGBA(depth, depth, depth, 1.0f);
    }
    break;
  default:
    break;
  }
}

// ------------------------------------------------------------------ persistence

void qzImage::Save(qzBaseStream& stream) const {
  // Saving is const to callers, yet absent pixels have to be brought in for the write.
  auto* self = const_cast<qzImage*>(this);
  const std::uint64_t bytes = GetByteSize();
  bool wasAbsent = false;
  // Sets wasAbsent when it had to fetch the pixels, which the release at the end needs to know.
  if (bytes > 0) self->acquireCPUDataForSave(wasAbsent);
  qzObject::Save(stream);
  stream.Write(std::int32_t(mFormat));
  stream.Write(mDimension);
  stream.Write(3, mBound);
  stream.Write(mQuantity);
  if (mFormat < 0 || mFormat >= IT_QUANTITY || (bytes > 0 && !mData)) {
    // Without a format or without readable pixels the record would not read
    // back: the save fails rather than write a record Load refuses, and the
    // image keeps pointing at the file it was read from.
    stream.setStreamError();
  } else {
    // Must come right before the pixels: the position noted is where a later request starts
    // reading them.
    storeSavedStreamInfo(stream);
    writePixelBlock(stream, mData.get(), bytes);
  }
  // Runs after a failed save too, so that fetched pixels do not stay behind.
  self->releaseCPUDataAfterSave(wasAbsent);
}

int qzImage::GetDiskUsed(const qzBaseStream& stream) const {
  // 24 is six 32-bit values: format, dimension, three bounds and quantity. The sum is kept in 64
  // bits, and a size that does not fit an int is reported as -1.
  const std::int64_t size = std::int64_t(qzObject::GetDiskUsed(stream)) + 24 + std::int64_t(GetByteSize());
  return size > INT_MAX ? -1 : int(size);
}

// Reads the record in the order Save wrote it and returns whether the image is complete. Failures
// after the base part end with the stream in error and no pixels held.
bool qzImage::loadImagePart(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  std::int32_t format = 0, dimension = 0, quantity = 0;
  std::int32_t bound[3] = {0, 0, 0};
  stream.Read(format);
  stream.Read(dimension);
  stream.Read(3, bound);
  stream.Read(quantity);
  mData.reset();
  // Tested before the fields are assigned, so a truncated header does not overwrite format and
  // bounds.
  if (stream.isStreamError()) return false;
  if (format < 0 || format >= IT_QUANTITY || quantity < 0) {
    stream.setStreamError();
    return false;
  }
  mFormat = FormatMode(format);
  mDimension = dimension;
  std::copy(bound, bound + 3, mBound);
  mQuantity = quantity;
  // The stream now stands at the first pixel byte, the offset a later load request needs.
  storeStreamInfo(stream);
  const std::uint64_t bytes = GetByteSize();
  // The size comes from the record, so it is held against what is left in the stream before memory
  // is requested for it.
  if (!stream.checkRemaining(std::int64_t(bytes), 1, "image pixels")) return false;
  if (hasToLoad()) {
    // A failed allocation becomes a stream error instead of an exception.
    mData.reset(new (std::nothrow) unsigned char[bytes + kPixelSlack]);
    if (!mData) {
      stream.setStreamError();
      return false;
    }
    readPixelBlock(stream, mData.get(), bytes);
  } else {
    // The next object's record begins after the pixels, so they must be passed over even when not
    // wanted.
    stream.Skip(bytes);
  }
  if (stream.isStreamError()) {
    // A partly read block is dropped, as it would pass for valid pixels.
    mData.reset();
    return false;
  }
  return true;
}

void qzImage::Load(qzBaseStream& stream, qzLink* link) {
  // Only a completely read image enters the catalogue.
  if (loadImagePart(stream, link)) stream.GetImgCatalog().insert(this);
}

bool qzImage::equalsImagePart(const qzImage& other) const {
  if (!qzObject::Equals(&other) || mFormat != other.mFormat || mDimension != other.mDimension ||
      mQuantity != other.mQuantity)
    return false;
  const std::uint64_t bytes = GetByteSize();
  if (bytes == 0) return true;
  // With a block missing on either side, the images are equal only if both lack it.
  if (!mData || !other.mData) return mData == other.mData;
  // Lossy codecs and GPU round trips move bytes by one or two.
  for (std::uint64_t i = 0; i < bytes; ++i)
    if (std::abs(int(mData[i]) - int(other.mData[i])) > 2) return false;
  return true;
}

bool qzImage::Equals(const qzRttiInterface* other) const {
  return other && other->IsDerived(TYPE) && equalsImagePart(*static_cast<const qzImage*>(other));
}

void qzImage::cloneImagePart(qzImage& target) const {
  // Without this, the reset below would free the very pixels to be copied.
  if (&target == this) return;
  target.mFormat = mFormat;
  target.mDimension = mDimension;
  target.mQuantity = mQuantity;
  std::copy(mBound, mBound + 3, target.mBound);
  target.mData.reset();
  // Absent pixels are not fetched; the target then has none either.
  if (mData) {
    const std::uint64_t bytes = GetByteSize();
    target.mData.reset(new unsigned char[bytes + kPixelSlack]);
    std::memcpy(target.mData.get(), mData.get(), bytes);
  }
}

bool qzImage::Clone(qzRttiInterface*& target) const {
  // An existing target is filled in place, and must be an image; a null one is replaced by a new
  // image.
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzImage();
  if (!qzObject::Clone(target)) return false;
  cloneImagePart(*static_cast<qzImage*>(target));
  return true;
}

// ------------------------------------------------------------------ factories and requests

namespace {
using Builders = impl::CPURequestBuilders<qzImageHandler, qzImageCPULoadRequest,
                                         qzImageCPUDeleteRequest>;
} // namespace

qzRttiInterface* qzImage::Factory(qzBaseStream& stream) { return loadFromStream<qzImage>(stream); }

void qzImage::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzImage::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

bool qzImage::RegisterRequests() {
  // Draws the IDs on the first call only, as other code may already hold them.
  if (msImageID == 0) {
    msImageID = GetNextResourceIdentifier();
    msImageHandlerID = GetNextHandlerIdentifier();
  }
  return RegisterCPURequestBuilder(msImageHandlerID, &CreateImageCPULoadRequest, &CreateImageCPUDeleteRequest,
                                   &CreateImageCPULoadRequestResource, &CreateImageCPUDeleteRequestResource);
}

qzRequestInterfaceForDynamicResource* qzImage::CreateImageCPULoadRequest(
    std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler) {
  // The lambda copies the caller's handler into the request, GPU size cleared.
  return Builders::LoadById(id, client, handler, [](auto& to, const auto& from) { to.setImageHandler(from); });
}

qzRequestInterfaceForDynamicResource* qzImage::CreateImageCPUDeleteRequest(std::uint64_t id,
                                                                           qzResourceRequestClientInterface* client,
                                                                           const qzDynamicLoadingResourceHandler&) {
  // Deleting needs no file data, so the handler passed in is not used.
  return Builders::DeleteById(id, client, msImageHandlerID);
}

qzRequestInterfaceForDynamicResource* qzImage::CreateImageCPULoadRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  // With no handler given, one is made from the image's present size, offset and path. The
  // resource must be a qzImage.
  return Builders::LoadByResource(new qzImageHandler(*static_cast<qzImage*>(resource)), resource, client);
}

qzRequestInterfaceForDynamicResource* qzImage::CreateImageCPUDeleteRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  return Builders::DeleteById(resource->getResourceID(), client, msImageHandlerID);
}


} // namespace qz
