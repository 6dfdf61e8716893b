/*
 * Holds an interleaved vertex array together with the layout that tells where each channel lies,
 * and resizes, converts, transforms, streams and compares it. Vertex size, quantity and byte count
 * describe the array even while its bytes are absent from CPU memory, so methods test mData before
 * touching it. Save and Load share one versioned record: sizes, stream info, vertex bytes, then
 * the layout. Request builders at the end let the loading system fetch or drop the bytes by ID or
 * by resource.
 */
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSceneGraph/qzVertexBufferCPUDeleteRequest.h>
#include <qzSceneGraph/qzVertexBufferCPULoadRequest.h>
#include <qzSceneGraph/qzVertexBufferHandler.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLink.h>
#include <qzSceneGraph/qzRendererInterface.h>

#include "../core/qzCPURequestBuilders.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <new>
#include <utility>

namespace qz {

namespace {

// The record's version steps.
constexpr qzStreamVersion kWordSizesVersion(5, 1);
// Records up to and including this version hold only positions, normals, colors and texture
// coordinates in their layout.
constexpr qzStreamVersion kShortLayoutVersion(4, 3);
// From this version on, the six user groups follow the rest of the layout.
constexpr qzStreamVersion kUserKindsVersion(5, 2);

using tVector3 = Wm4::Vector3<float>;

// With 32-byte vertices, 67108863 of them take 2147483616 bytes and fit; one more gives 2147483648
// and is refused.
constexpr std::int64_t kMaxArrayBytes = std::numeric_limits<std::int32_t>::max();

/// The array size of `quantity` records of `vertexSize` bytes, computed
/// wide: -1 when it is negative or beyond the signed 32-bit byte count that
/// the record and the accessors' offsets keep.
std::int64_t arrayBytes(std::int64_t vertexSize, std::int64_t quantity) {
  // Both operands are already 64 bits wide, so the product of two 32-bit values can't overflow
  // before it is tested.
  const std::int64_t bytes = vertexSize * quantity;
  return bytes < 0 || bytes > kMaxArrayBytes ? -1 : bytes;
}

void logRefused(const char* operation, std::int64_t quantity, std::int64_t vertexSize, const char* why) {
  qzLogObject(WARNING, "geometry", qzLog::editPtr())
      << "qzVertexBuffer::" << operation << " : " << quantity << " vertices of " << vertexSize << " bytes " << why;
}

/// The indexed groups of the layout, each with its getter and setter, in
/// the order of the record.
struct IndexedGroup {
  // Member pointers let one reader and one writer serve all groups: max gives the number of sets,
  // get the channels of one set, and set replaces all sets at once.
  int (qzAttributes::*max)() const;
  int (qzAttributes::*get)(int) const;
  void (qzAttributes::*set)(std::vector<std::int32_t>);
};
constexpr IndexedGroup kColors{&qzAttributes::GetMaxColors, &qzAttributes::GetColorChannels,
                               &qzAttributes::SetColorChannelSets};
constexpr IndexedGroup kTCoords{&qzAttributes::GetMaxTCoords, &qzAttributes::GetTCoordChannels,
                                &qzAttributes::SetTCoordChannelSets};
// The order is part of the record format and must match kUserWidths in readLayout, which is
// indexed alongside it.
constexpr IndexedGroup kUserGroups[6] = {
    {&qzAttributes::GetMaxUserByte, &qzAttributes::GetUserByteChannels, &qzAttributes::SetUserByteChannelSets},
    {&qzAttributes::GetMaxUserUByte, &qzAttributes::GetUserUByteChannels, &qzAttributes::SetUserUByteChannelSets},
    {&qzAttributes::GetMaxUserShort, &qzAttributes::GetUserShortChannels, &qzAttributes::SetUserShortChannelSets},
    {&qzAttributes::GetMaxUserUShort, &qzAttributes::GetUserUShortChannels, &qzAttributes::SetUserUShortChannelSets},
    {&qzAttributes::GetMaxUserInt, &qzAttributes::GetUserIntChannels, &qzAttributes::SetUserIntChannelSets},
    {&qzAttributes::GetMaxUserUInt, &qzAttributes::GetUserUIntChannels, &qzAttributes::SetUserUIntChannelSets}};

void writeGroup(qzBaseStream& stream, const qzAttributes& layout, const IndexedGroup& group) {
  const int sets = (layout.*group.max)();
  // The set count comes first, then one channel count per set: two sets of 2 and 3 channels are
  // written as 2, 2, 3.
  stream.Write(std::uint32_t(sets));
  for (int i = 0; i < sets; ++i) stream.Write(std::uint32_t((layout.*group.get)(i)));
}

/// The bytes a layout being read may still take: a vertex's size. Channel
/// counts are checked against it before they reach the layout, so that a
/// damaged count can neither overflow the layout's arithmetic nor make a
/// record larger than the vertex.
struct LayoutBudget {
  std::int64_t left;
  bool take(qzBaseStream& stream, std::int32_t channels, int width) {
    // For a 32-byte vertex, 3 position channels of 4 bytes leave 20, 3 normal channels leave 8 and
    // 2 texture channels leave 0; one more channel then sets the stream error. The product is
    // taken in 64 bits so that a huge count can't wrap and pass.
    if (channels < 0 || std::int64_t(channels) * width > left) {
      stream.setStreamError();
      return false;
    }
    left -= std::int64_t(channels) * width;
    return true;
  }
};

// The readers fill a fresh layout, field by field: a field read as absent
// (no channels, no sets) is what the fresh layout already holds, so it is
// not set again (each setter rebuilds every offset).

/// Reads a set count and the sets' channel counts; false on a damaged count.
bool readGroup(qzBaseStream& stream, qzAttributes& layout, const IndexedGroup& group, int width,
               LayoutBudget& budget) {
  std::uint32_t sets = 0;
  stream.Read(sets);
  if (sets == 0) return !stream.isStreamError();
  // Each set needs 4 more bytes in the stream. Testing this before the vector is made keeps a
  // damaged count from asking for a huge allocation.
  if (!stream.checkRemaining(sets, 4, "channel sets")) return false;
  // Handed over at once: the layout rebuilds its offsets on every change.
  std::vector<std::int32_t> counts(sets);
  for (std::int32_t& channels : counts) {
    stream.Read(channels);
    if (!budget.take(stream, channels, width)) return false;
  }
  (layout.*group.set)(std::move(counts));
  return !stream.isStreamError();
}

/// A scalar group's channel count; false for a damaged one.
bool readScalar(qzBaseStream& stream, qzAttributes& layout, void (qzAttributes::*set)(int), LayoutBudget& budget) {
  std::int32_t channels = 0;
  stream.Read(channels);
  // Scalar groups use 4 bytes per channel. Only the budget is tested here; readLayout looks at the
  // stream error once more when it ends.
  if (!budget.take(stream, channels, 4)) return false;
  if (channels != 0) (layout.*set)(channels);
  return true;
}

} // namespace

// The type name is also the key under which Factory is registered, so both registration calls take
// it from here.
const qzRtti qzVertexBuffer::TYPE("qzCore.qzVertexBuffer", &qzObject::TYPE);
// Zero means that no identifier has been drawn yet; RegisterRequests fills both on its first call.
std::uint32_t qzVertexBuffer::msVertexBufferID = 0;
std::uint32_t qzVertexBuffer::msVertexBufferHandlerID = 0;

qzVertexBuffer::qzVertexBuffer() = default;

qzVertexBuffer::qzVertexBuffer(const qzAttributes& attributes, int vertexQuantity)
    : mAttributes(attributes), mVertexSize(attributes.GetChannelQuantityByte()) {
  // The vertex size must already be set, since the resize computes the bytes from it. If the
  // resize is refused, the object has its layout but no array.
  resizeVertexBuffer(vertexQuantity);
}

qzVertexBuffer::qzVertexBuffer(const qzVertexBuffer* other)
    : mAttributes(other->mAttributes), mVertexSize(other->mAttributes.GetChannelQuantityByte()),
      mVertexQuantity(other->mVertexQuantity), mChannelQuantityByte(other->mChannelQuantityByte) {
  // When the source's bytes are absent, the copy still takes over its quantity and byte count, and
  // mData stays null.
  if (other->mData && mChannelQuantityByte > 0) {
    mData.reset(new std::byte[std::size_t(mChannelQuantityByte)]);
    std::memcpy(mData.get(), other->mData.get(), std::size_t(mChannelQuantityByte));
  }
}

qzVertexBuffer::~qzVertexBuffer() { release(); }

const qzRtti& qzVertexBuffer::GetType() const { return TYPE; }

qzDynamicLoadingResourceHandler* qzVertexBuffer::createHandler() const {
  auto* handler = new qzVertexBufferHandler();
  // The caller gets a new handler on each call and has to take ownership of it.
  handler->setBufferHandler(*this);
  return handler;
}

// ------------------------------------------------------------------ format

bool qzVertexBuffer::setVertexFormat(const qzAttributes& attributes, int vertexQuantity) {
  // The format can be set only while the vertex size is zero; a buffer that already has one
  // answers false and stays unchanged.
  if (mVertexSize > 0) return false;
  const qzAttributes former = mAttributes;
  mAttributes = attributes;
  // This has to come before resize, which multiplies by mVertexSize. On failure the layout and the
  // zero size are put back, so a later call with a smaller quantity can still succeed.
  mVertexSize = attributes.GetChannelQuantityByte();
  if (!resize(vertexQuantity)) {
    mAttributes = former;
    mVertexSize = 0;
    return false;
  }
  return true;
}

void qzVertexBuffer::resizeVertexBuffer(int vertexQuantity) { resize(vertexQuantity); }

bool qzVertexBuffer::resize(int vertexQuantity) {
  // A negative quantity counts as 0, which drops the array and leaves an empty buffer.
  const int quantity = std::max(vertexQuantity, 0);
  const std::int64_t bytes = arrayBytes(mVertexSize, quantity);
  if (bytes < 0) {
    logRefused("resizeVertexBuffer", quantity, mVertexSize, "do not fit one buffer, the buffer is left as it was");
    return false;
  }
  std::unique_ptr<std::byte[]> data;
  if (bytes > 0) {
    // The trailing parentheses zero the new bytes, so added vertices start at 0. Allocation
    // doesn't throw: a null result is logged, and as no member has changed yet, the old contents
    // stay valid.
    data.reset(new (std::nothrow) std::byte[std::size_t(bytes)]());
    if (!data) {
      logRefused("resizeVertexBuffer", quantity, mVertexSize, "find no memory, the buffer is left as it was");
      return false;
    }
    // The byte count may describe data that is not in memory, so it counts only when mData is set.
    // Growing from 4 to 6 vertices of 12 bytes copies 48 bytes and leaves 24 zeros; shrinking
    // copies only what still fits.
    const std::int64_t oldBytes = mData ? mChannelQuantityByte : 0;
    if (oldBytes > 0) std::memcpy(data.get(), mData.get(), std::size_t(std::min(oldBytes, bytes)));
  }
  mVertexQuantity = quantity;
  mChannelQuantityByte = std::int32_t(bytes);
  mData = std::move(data);
  return true;
}

bool qzVertexBuffer::adoptVertexArray(std::unique_ptr<std::byte[]>& data, int quantity) {
  const std::int64_t bytes = arrayBytes(mVertexSize, quantity);
  // The array's real length can't be tested here: the caller must supply at least vertex size
  // times quantity bytes. On refusal data is not moved, so the caller still owns it; on success it
  // is left null.
  if (!data || quantity < 0 || bytes < 0) return false;
  mVertexQuantity = quantity;
  mChannelQuantityByte = std::int32_t(bytes);
  mData = std::move(data);
  return true;
}

void qzVertexBuffer::copyVertexFormat(qzVertexBuffer& target) const {
  // The stride comes from the layout itself, and the target's vertex size is set to the same
  // value.
  const int stride = mAttributes.GetChannelQuantityByte();
  const std::int64_t bytes = arrayBytes(stride, mVertexQuantity);
  if (bytes < 0) logRefused("copyVertexFormat", mVertexQuantity, stride, "do not fit one buffer, the target gets none");
  target.mAttributes = mAttributes;
  target.mVertexQuantity = bytes < 0 ? 0 : mVertexQuantity;
  target.mVertexSize = stride;
  target.mChannelQuantityByte = std::int32_t(std::max<std::int64_t>(bytes, 0));
  // The target now describes the same number of vertices but holds no bytes. Its old array must
  // go, as it was laid out for the former format; the caller supplies a new one, for instance
  // through adoptVertexArray.
  target.mData.reset();
}

bool qzVertexBuffer::swapVertexBuffer(qzVertexBuffer& other) {
  // Both buffers must be off the GPU; otherwise nothing is exchanged and the result is false.
  if (isGPUResident() || other.isGPUResident()) return false;
  mAttributes.swapAttributes(other.mAttributes);
  std::swap(mVertexSize, other.mVertexSize);
  std::swap(mVertexQuantity, other.mVertexQuantity);
  std::swap(mChannelQuantityByte, other.mChannelQuantityByte);
  std::swap(mData, other.mData);
  // The file infos go along with the arrays, so that each set of bytes keeps the infos it came
  // with.
  swapFileInfos(other);
  return true;
}

bool qzVertexBuffer::copyVertex(const qzVertexBuffer* source, int sourceIndex, int targetIndex) {
  // Both indices must be in range and both arrays in memory; otherwise the target isn't touched.
  if (!source || sourceIndex < 0 || sourceIndex >= source->mVertexQuantity || targetIndex < 0 ||
      targetIndex >= mVertexQuantity || !mData || !source->mData)
    return false;
  const qzAttributes& from = source->mAttributes;
  const auto copy = [&](int fromChannels, int fromOffset, int toChannels, int toOffset, int width) {
    // Only channels that both sides have are copied: a 4-channel position going into a 3-channel
    // one moves 12 bytes. Target channels without a counterpart keep their old values. Each side
    // uses its own stride and offset, so the two layouts may differ.
    const int channels = std::min(fromChannels, toChannels);
    if (channels <= 0) return;
    std::memcpy(mData.get() + targetIndex * mVertexSize + toOffset,
                source->mData.get() + sourceIndex * source->mVertexSize + fromOffset, std::size_t(channels * width));
  };
  const qzAttributes& to = mAttributes;
  copy(from.GetPositionChannels(), from.GetPositionOffsetByte(), to.GetPositionChannels(), to.GetPositionOffsetByte(), 4);
  copy(from.GetBlendWeightChannels(), from.GetBlendWeightOffsetByte(), to.GetBlendWeightChannels(),
       to.GetBlendWeightOffsetByte(), 4);
  copy(from.GetBlendIndicesChannels(), from.GetBlendIndicesOffsetByte(), to.GetBlendIndicesChannels(),
       to.GetBlendIndicesOffsetByte(), 4);
  copy(from.GetNormalChannels(), from.GetNormalOffsetByte(), to.GetNormalChannels(), to.GetNormalOffsetByte(), 4);
  for (int set = 0; set < 2; ++set)
    copy(from.GetColorChannels(set), from.GetColorOffsetByte(set), to.GetColorChannels(set),
         to.GetColorOffsetByte(set), 4);
  copy(from.GetFogChannels(), from.GetFogOffsetByte(), to.GetFogChannels(), to.GetFogOffsetByte(), 4);
  copy(from.GetPSizeChannels(), from.GetPSizeOffsetByte(), to.GetPSizeChannels(), to.GetPSizeOffsetByte(), 4);
  for (int set = 0; set < std::min(from.GetMaxTCoords(), to.GetMaxTCoords()); ++set)
    copy(from.GetTCoordChannels(set), from.GetTCoordOffsetByte(set), to.GetTCoordChannels(set),
         to.GetTCoordOffsetByte(set), 4);
  copy(from.GetTangentChannels(), from.GetTangentOffsetByte(), to.GetTangentChannels(), to.GetTangentOffsetByte(), 4);
  copy(from.GetBitangentChannels(), from.GetBitangentOffsetByte(), to.GetBitangentChannels(),
       to.GetBitangentOffsetByte(), 4);
  for (int set = 0; set < std::min(from.GetMaxUserInt(), to.GetMaxUserInt()); ++set)
    copy(from.GetUserIntChannels(set), from.GetUserIntOffsetByte(set), to.GetUserIntChannels(set),
         to.GetUserIntOffsetByte(set), 4);
  return true;
}

// ------------------------------------------------------------------ conversions

void qzVertexBuffer::BuildCompatibleArray(const qzAttributes& target, bool packColors, int& byteSize,
                                          std::byte*& array) const {
  // Values are gathered in the order of the target's layout, whatever the order of the source, and
  // copied out in one piece at the end.
  std::vector<float> values;
  const auto group = [&](int vertex, int fromChannels, int fromOffset, int toChannels, float pad, bool color) {
    if (toChannels <= 0) return;
    float components[4] = {pad, pad, pad, pad};
    std::vector<float> wide(std::size_t(std::max(toChannels, 4)), pad);
    // Channels the source lacks keep the pad, which is 1 for positions and colors and 0 for the
    // other groups. A 3-channel position converted to 4 channels thus gets 1 as its last
    // component. With no array in memory all values are pads.
    const int taken = std::min(fromChannels, toChannels);
    if (taken > 0 && mData)
      std::memcpy(wide.data(), mData.get() + vertex * mVertexSize + fromOffset, std::size_t(taken) * 4);
    if (color && packColors) {
      // A packed color takes one value of 4 bytes, with alpha in the top byte, then red, green and
      // blue. For components from 0 to 1, (1, 0.5, 0, 1) gives 255, 127, 0 and 255, thus
      // 0xFFFF7F00. Channels beyond the target's count become 1, so a 3-channel color is opaque.
      for (int i = 0; i < 4; ++i) components[i] = i < toChannels ? wide[std::size_t(i)] : 1.0f;
      const std::uint32_t packed = std::uint32_t(int(components[3] * 255.0f)) << 24 |
                                   std::uint32_t(int(components[0] * 255.0f)) << 16 |
                                   std::uint32_t(int(components[1] * 255.0f)) << 8 |
                                   std::uint32_t(int(components[2] * 255.0f));
      float asFloat;
      // The bits are copied as they are; a cast to float would convert the number and lose the
      // byte pattern.
      std::memcpy(&asFloat, &packed, 4);
      values.push_back(asFloat);
      return;
    }
    values.insert(values.end(), wide.begin(), wide.begin() + toChannels);
  };
  const qzAttributes& from = mAttributes;
  const auto oneVertex = [&](int v) {
    group(v, from.GetPositionChannels(), from.GetPositionOffsetByte(), target.GetPositionChannels(), 1.0f, false);
    group(v, from.GetBlendWeightChannels(), from.GetBlendWeightOffsetByte(), target.GetBlendWeightChannels(), 0.0f,
          false);
    group(v, from.GetNormalChannels(), from.GetNormalOffsetByte(), target.GetNormalChannels(), 0.0f, false);
    for (int set = 0; set < target.GetMaxColors(); ++set)
      group(v, from.GetColorChannels(set), from.GetColorOffsetByte(set), target.GetColorChannels(set), 1.0f, true);
    group(v, from.GetFogChannels(), from.GetFogOffsetByte(), target.GetFogChannels(), 0.0f, false);
    group(v, from.GetPSizeChannels(), from.GetPSizeOffsetByte(), target.GetPSizeChannels(), 0.0f, false);
    group(v, from.GetBlendIndicesChannels(), from.GetBlendIndicesOffsetByte(), target.GetBlendIndicesChannels(),
          0.0f, false);
    for (int set = 0; set < target.GetMaxTCoords(); ++set)
      group(v, from.GetTCoordChannels(set), from.GetTCoordOffsetByte(set), target.GetTCoordChannels(set), 0.0f,
            false);
    group(v, from.GetTangentChannels(), from.GetTangentOffsetByte(), target.GetTangentChannels(), 0.0f, false);
    group(v, from.GetBitangentChannels(), from.GetBitangentOffsetByte(), target.GetBitangentChannels(), 0.0f,
          false);
  };
  // Every vertex gives as many values as the first: their count is known,
  // and checked against the int byte count, before the rest are made.
  const int quantity = std::max(mVertexQuantity, 0);
  // The first vertex serves as the measure, since packing makes the count differ from the sum of
  // the channels: 3 position, 3 normal and 4 packed color channels give 7 values, or 28 bytes per
  // vertex.
  if (quantity > 0) oneVertex(0);
  const std::int64_t perVertex = std::int64_t(values.size());
  if (perVertex * quantity * 4 > kMaxArrayBytes) {
    logRefused("BuildCompatibleArray", quantity, perVertex * 4, "do not fit one array, none is built");
    // On refusal the size is 0 and array is left as the caller passed it.
    byteSize = 0;
    return;
  }
  values.reserve(std::size_t(perVertex * quantity));
  for (int v = 1; v < quantity; ++v) oneVertex(v);
  byteSize = int(values.size() * 4);
  // A null array is allocated here with new[] and belongs to the caller, even when it has just the
  // one byte of an empty result. An array passed in must already have room for byteSize bytes.
  if (!array) array = new std::byte[std::max<std::size_t>(values.size() * 4, 1)];
  if (!values.empty()) std::memcpy(array, values.data(), values.size() * 4);
}

void qzVertexBuffer::BakeFromTransformation(const qzGenericTransformation<float>& transformation) {
  // The bytes must be in memory: with no array, or with an identity transformation, nothing
  // changes.
  if (transformation.IsIdentity() || !mData) return;
  const int positions = mAttributes.GetPositionChannels();
  if (positions == 3) {
    for (int i = 0; i < mVertexQuantity; ++i) Position3(i) = transformation.ApplyForward(Position3(i), true);
  } else if (positions > 0) {
    std::cout << "qzVertexBuffer::BakeFromTransformation is only supported for 3 position channels";
  }
  qzGenericTransformation<float> inverse;
  // Normals go through the transpose of the inverse, which keeps them perpendicular to a surface
  // under uneven scale. Stretching x by 2 turns (0.707, 0.707, 0) into (0.354, 0.707, 0), and
  // after scaling to unit length into (0.447, 0.894, 0).
  transformation.Inverse(inverse);
  Wm4::Matrix3<float> direction;
  if (inverse.IsRSMatrix()) {
    // In this form the matrix and the scale are kept apart, so the scale has to be multiplied in
    // before the transpose. In the other branch the matrix already holds everything.
    const Wm4::Vector3<float>& s = inverse.GetScale();
    direction = (inverse.GetMatrix() * Wm4::Matrix3<float>(s[0], 0.0f, 0.0f, 0.0f, s[1], 0.0f, 0.0f, 0.0f, s[2]))
                    .Transpose();
  } else {
    direction = inverse.GetMatrix().Transpose();
  }
  const auto bake = [&](int channels, int offset) {
    // Groups with another channel count are skipped, as the loop reads and writes whole
    // three-float vectors.
    if (channels != 3) return;
    for (int i = 0; i < mVertexQuantity; ++i) {
      tVector3& n = at<tVector3>(offset, i);
      const tVector3 m = direction * n;
      const float length = m.Length();
      const float inverseLength = 1.0f / length;
      // A zero vector stays zero, and one so short that 1 / length overflows becomes zero too, so
      // the division puts no infinity into the array.
      n = (length == 0.0f || !std::isfinite(inverseLength)) ? tVector3(0.0f, 0.0f, 0.0f) : m * inverseLength;
    }
  };
  const int normals = mAttributes.GetNormalChannels();
  if (normals != 3 && normals > 0)
    std::cout << "qzVertexBuffer::BakeFromTransformation is only supported for 3 normal channels";
  bake(normals, mAttributes.GetNormalOffsetByte());
  bake(mAttributes.GetTangentChannels(), mAttributes.GetTangentOffsetByte());
  bake(mAttributes.GetBitangentChannels(), mAttributes.GetBitangentOffsetByte());
}

// ------------------------------------------------------------------ persistence

void qzVertexBuffer::writeLayout(qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  const qzAttributes& a = mAttributes;
  // The order of these writes is the file format, and readLayout has to take the fields in the
  // same order under the same version tests.
  stream.Write(std::int32_t(a.GetPositionChannels()));
  // Old versions get only these four fields; fog, blending, tangents and user channels are not
  // written to them.
  if (version <= kShortLayoutVersion) {
    stream.Write(std::int32_t(a.GetNormalChannels()));
    writeGroup(stream, a, kColors);
    writeGroup(stream, a, kTCoords);
    return;
  }
  stream.Write(std::int32_t(a.GetBlendWeightChannels()));
  stream.Write(std::int32_t(a.GetNormalChannels()));
  writeGroup(stream, a, kColors);
  stream.Write(std::int32_t(a.GetFogChannels()));
  stream.Write(std::int32_t(a.GetPSizeChannels()));
  stream.Write(std::int32_t(a.GetBlendIndicesChannels()));
  writeGroup(stream, a, kTCoords);
  stream.Write(std::int32_t(a.GetTangentChannels()));
  stream.Write(std::int32_t(a.GetBitangentChannels()));
  if (version >= kUserKindsVersion)
    for (const IndexedGroup& group : kUserGroups) writeGroup(stream, a, group);
}

bool qzVertexBuffer::readLayout(qzBaseStream& stream) {
  // Bytes per channel for each entry of kUserGroups, used to charge the budget: 4 user short
  // channels cost 8 bytes, 4 user int channels 16.
  static constexpr int kUserWidths[6] = {1, 1, 2, 2, 4, 4};
  const qzStreamVersion version = stream.GetVersion();
  // Read into the buffer's own layout, emptied: building a fresh one and
  // moving it in costs more than the reads for a small buffer. Load resets
  // it when the layout is damaged.
  qzAttributes& a = mAttributes;
  a.clear();
  // Load must have set mVertexSize from the record before this point, because it limits the sum of
  // all channels read below.
  LayoutBudget budget{mVertexSize};
  const auto scalar = [&](void (qzAttributes::*set)(int)) { return readScalar(stream, a, set, budget); };
  const auto sets = [&](const IndexedGroup& group) { return readGroup(stream, a, group, 4, budget); };
  if (!scalar(&qzAttributes::SetPositionChannels)) return false;
  if (version <= kShortLayoutVersion) {
    if (!scalar(&qzAttributes::SetNormalChannels) || !sets(kColors) || !sets(kTCoords)) return false;
  } else {
    // The tests run from left to right and stop at the first damaged field, so their order is also
    // the reading order.
    if (!scalar(&qzAttributes::SetBlendWeightChannels) || !scalar(&qzAttributes::SetNormalChannels) ||
        !sets(kColors) || !scalar(&qzAttributes::SetFogChannels) || !scalar(&qzAttributes::SetPSizeChannels) ||
        !scalar(&qzAttributes::SetBlendIndicesChannels) || !sets(kTCoords) ||
        !scalar(&qzAttributes::SetTangentChannels) || !scalar(&qzAttributes::SetBitangentChannels))
      return false;
    if (version >= kUserKindsVersion)
      for (int kind = 0; kind < 6; ++kind)
        if (!readGroup(stream, a, kUserGroups[kind], kUserWidths[kind], budget)) return false;
  }
  return !stream.isStreamError();
}

void qzVertexBuffer::Save(qzBaseStream& stream) const {
  auto* self = const_cast<qzVertexBuffer*>(this);
  bool wasAbsent = false;
  // The bytes may have to be brought into memory first. An empty buffer counts as present, since
  // it has nothing to write.
  const bool present = self->acquireCPUDataForSave(wasAbsent) || mChannelQuantityByte == 0;
  qzObject::Save(stream);
  const qzStreamVersion version = stream.GetVersion();
  // Versions up to 5.1 count sizes in 4-byte words, later ones in bytes. Ten vertices of 32 bytes
  // are written as 8, 10, 80 or as 32, 10, 320.
  const int divisor = version <= kWordSizesVersion ? 4 : 1;
  stream.Write(std::int32_t(mVertexSize / divisor));
  stream.Write(std::int32_t(mVertexQuantity));
  stream.Write(std::int32_t(mChannelQuantityByte / divisor));
  // This stands directly before the vertex bytes, at the same place in the record where Load calls
  // storeStreamInfo.
  storeSavedStreamInfo(stream);
  if (present) {
    stream.Write(mChannelQuantityByte, reinterpret_cast<const std::uint8_t*>(mData.get()));
  } else {
    // Nothing to write from: the record would not read back.
    stream.setStreamError();
  }
  writeLayout(stream);
  // This runs on the error path as well; wasAbsent carries over what the acquire step found, so
  // that the two calls stay paired.
  self->releaseCPUDataAfterSave(wasAbsent);
}

int qzVertexBuffer::GetDiskUsed(const qzBaseStream& stream) const {
  const qzStreamVersion version = stream.GetVersion();
  const qzAttributes& a = mAttributes;
  // The 7 fixed fields are the three sizes, the position and normal channels, and the set counts
  // of colors and texture coordinates. Each set adds 4 bytes more. The sum is kept in 64 bits so
  // that it can exceed the int range and be detected.
  std::int64_t size = std::int64_t(qzObject::GetDiskUsed(stream)) + 4 * (a.GetMaxColors() + a.GetMaxTCoords() + 7) +
                      std::int64_t(mChannelQuantityByte);
  // Six more scalar fields of 4 bytes: blend weights, fog, point size, blend indices, tangents and
  // bitangents.
  if (version > kShortLayoutVersion) size += 24;
  if (version >= kUserKindsVersion) {
    // One set count for each of the six user groups, then 4 bytes per set. Ten 32-byte vertices
    // with one texture set and no colors or user sets take 32 + 320 + 24 + 24 = 400 bytes at
    // version 5.2, on top of the base object's size.
    size += 4 * 6;
    for (const IndexedGroup& group : kUserGroups) size += 4 * (a.*group.max)();
  }
  // A record the stream cannot count is refused by the save.
  return size > INT_MAX ? -1 : int(size);
}

void qzVertexBuffer::Load(qzBaseStream& stream, qzLink* link) {
  qzObject::Load(stream, link);
  const qzStreamVersion version = stream.GetVersion();
  const std::int64_t factor = version <= kWordSizesVersion ? 4 : 1;
  std::int32_t size = 0, quantity = 0, bytes = 0;
  stream.Read(size);
  stream.Read(quantity);
  stream.Read(bytes);
  // Widened before the multiplication, as a word count times 4 can exceed 32 bits.
  const std::int64_t vertexSize = std::int64_t(size) * factor;
  const std::int64_t channelBytes = std::int64_t(bytes) * factor;
  mData.reset();
  if (stream.isStreamError()) return;
  // The typed accessors trust these: the array is exactly quantity records.
  if (size < 0 || quantity < 0 || bytes < 0 || channelBytes > std::numeric_limits<std::int32_t>::max() ||
      (quantity > 0 && vertexSize > channelBytes / quantity) || vertexSize * quantity != channelBytes) {
    // The sizes must agree exactly: 10 vertices of 32 bytes need 320, and 324 is refused. The
    // vertex size is compared with the quotient first, so the product that follows can't overflow.
    // The size members haven't been changed yet at this point.
    stream.setStreamError();
    return;
  }
  mVertexSize = std::int32_t(vertexSize);
  mVertexQuantity = quantity;
  mChannelQuantityByte = std::int32_t(channelBytes);
  storeStreamInfo(stream);
  // Tested before the allocation, so a record that claims more bytes than the stream has left
  // doesn't reserve memory for them.
  if (!stream.checkRemaining(channelBytes, 1, "vertex data")) return;
  if (hasToLoad()) {
    if (channelBytes > 0) {
      mData.reset(new std::byte[std::size_t(channelBytes)]);
      stream.Read(int(channelBytes), reinterpret_cast<std::uint8_t*>(mData.get()));
    }
  } else {
    // The layout follows the vertex bytes, so they must be stepped over even when loading is put
    // off. The sizes set above then describe an array that is still absent.
    stream.Skip(std::uint64_t(channelBytes));
  }
  // The layout may be smaller than the vertex but not larger, or accessors would reach past the
  // last record. On damage the array, layout and sizes are all cleared together, so no half-read
  // buffer remains.
  if (!readLayout(stream) || mAttributes.GetChannelQuantityByte() > mVertexSize) {
    stream.setStreamError();
    mData.reset();
    mAttributes = qzAttributes();
    mVertexSize = mVertexQuantity = mChannelQuantityByte = 0;
  }
}

bool qzVertexBuffer::Equals(const qzRttiInterface* other) const {
  if (!other || !other->IsDerived(TYPE) || !qzObject::Equals(other)) return false;
  const auto* buffer = static_cast<const qzVertexBuffer*>(other);
  if (mVertexSize != buffer->mVertexSize || mVertexQuantity != buffer->mVertexQuantity ||
      mChannelQuantityByte != buffer->mChannelQuantityByte || !(mAttributes == buffer->mAttributes))
    return false;
  // Absent bytes are not loaded for the comparison: with only one array in memory the buffers
  // differ, unless the byte count is 0.
  if (!mData || !buffer->mData) return mData == buffer->mData || mChannelQuantityByte == 0;
  const int count = mChannelQuantityByte / 4;
  for (int i = 0; i < count; ++i) {
    float a, b;
    std::memcpy(&a, mData.get() + 4 * i, 4);
    std::memcpy(&b, buffer->mData.get() + 4 * i, 4);
    // Values may differ by up to 0.0001. The negated test also makes a NaN difference count as
    // unequal, where a plain greater-than would let it through.
    if (!(std::fabs(a - b) <= 0.0001f)) return false;
  }
  return true;
}

bool qzVertexBuffer::CloneVertexBuffer(qzRttiInterface*& target, bool copyData) const {
  // A null target is created here and handed to the caller; an existing one must be a vertex
  // buffer or derive from it.
  if (target && !target->IsDerived(TYPE)) return false;
  if (!target) target = new qzVertexBuffer();
  if (!qzObject::Clone(target)) return false;
  auto* buffer = static_cast<qzVertexBuffer*>(target);
  // Cloning onto itself stops here, before the reset below could throw away the very bytes to be
  // copied.
  if (buffer == this) return true;
  buffer->mAttributes = mAttributes;
  buffer->mVertexSize = mVertexSize;
  buffer->mVertexQuantity = mVertexQuantity;
  buffer->mChannelQuantityByte = mChannelQuantityByte;
  if (copyData) {
    auto* self = const_cast<qzVertexBuffer*>(this);
    // Noted before the load, so that data brought in just for this copy is dropped again and data
    // that was already resident stays.
    const bool wasAbsent = !isCPUResident();
    qzRendererInterface::LoadCPUData(self);
    buffer->mData.reset();
    // The load does nothing for a controlled resource, so mData may still be null; the clone then
    // gets the sizes without an array.
    if (mData && mChannelQuantityByte > 0) {
      buffer->mData.reset(new std::byte[std::size_t(mChannelQuantityByte)]);
      std::memcpy(buffer->mData.get(), mData.get(), std::size_t(mChannelQuantityByte));
    }
    if (wasAbsent) qzRendererInterface::DeleteCPUData(self, false);
  }
  return true;
}

// ------------------------------------------------------------------ factories and requests

namespace {
using Builders = impl::CPURequestBuilders<qzVertexBufferHandler, qzVertexBufferCPULoadRequest,
                                         qzVertexBufferCPUDeleteRequest>;
} // namespace

qzRttiInterface* qzVertexBuffer::Factory(qzBaseStream& stream) {
  auto* buffer = new qzVertexBuffer();
  // The link is made from the new object before its contents are read. The buffer is returned even
  // after a damaged record, so the caller has to look at the stream's error state.
  buffer->Load(stream, stream.makeLink(buffer));
  return buffer;
}

void qzVertexBuffer::RegisterFactory() { RegisterFactoryFunction(TYPE.GetName(), &Factory); }
void qzVertexBuffer::UnRegisterFactory() { UnregisterFactoryFunction(TYPE.GetName()); }

bool qzVertexBuffer::RegisterRequests() {
  // Identifiers are drawn once and kept, so repeated calls register the builders under the same
  // handler ID.
  if (msVertexBufferID == 0) {
    msVertexBufferID = GetNextResourceIdentifier();
    msVertexBufferHandlerID = GetNextHandlerIdentifier();
  }
  return RegisterCPURequestBuilder(msVertexBufferHandlerID, &CreateVertexBufferCPULoadRequest,
                                   &CreateVertexBufferCPUDeleteRequest, &CreateVertexBufferCPULoadRequestResource,
                                   &CreateVertexBufferCPUDeleteRequestResource);
}

qzRequestInterfaceForDynamicResource* qzVertexBuffer::CreateVertexBufferCPULoadRequest(
    std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler& handler) {
  // The lambda supplies the step specific to vertex buffers: filling one handler from another
  // through setBufferHandler.
  return Builders::LoadById(id, client, handler, [](auto& to, const auto& from) { to.setBufferHandler(from); });
}

qzRequestInterfaceForDynamicResource* qzVertexBuffer::CreateVertexBufferCPUDeleteRequest(
    std::uint64_t id, qzResourceRequestClientInterface* client, const qzDynamicLoadingResourceHandler&) {
  return Builders::DeleteById(id, client, msVertexBufferHandlerID);
}

qzRequestInterfaceForDynamicResource* qzVertexBuffer::CreateVertexBufferCPULoadRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  // The cast relies on resource being a vertex buffer, whose createHandler makes exactly this
  // handler type.
  return Builders::LoadByResource(static_cast<qzVertexBufferHandler*>(resource->createHandler()), resource, client);
}

qzRequestInterfaceForDynamicResource* qzVertexBuffer::CreateVertexBufferCPUDeleteRequestResource(
    qzDynamicLoadingResource* resource, qzResourceRequestClientInterface* client) {
  // A delete needs only the resource's ID and the handler ID, so no handler is created and the
  // by-ID path is reused.
  return Builders::DeleteById(resource->getResourceID(), client, msVertexBufferHandlerID);
}

std::ostream& operator<<(std::ostream& out, const qzVertexBuffer& buffer) {
  const qzAttributes& a = buffer.GetAttributes();
  const auto three = [&](const char* title, int channels, const float* (qzVertexBuffer::*tuple)(int) const) {
    if (channels <= 0) return;
    out << title << "\n";
    for (int i = 0; i < buffer.GetVertexQuantity(); ++i) {
      const float* v = (buffer.*tuple)(i);
      // A vertex without a tuple is skipped without a line, so the printed lines may be fewer than
      // the vertices, while the title still appears.
      if (v) out << v[0] << " " << v[1] << " " << v[2] << "\n";
    }
  };
  three("positions", a.GetPositionChannels(), &qzVertexBuffer::PositionTuple);
  three("normals", a.GetNormalChannels(), &qzVertexBuffer::NormalTuple);
  for (int set = 0; set < 7; ++set) {
    if (!a.HasTCoord(set)) continue;
    out << "TCoord " << set << "\n";
    for (int i = 0; i < buffer.GetVertexQuantity(); ++i)
      if (const float* v = buffer.TCoordTuple(set, i)) out << v[0] << " " << v[1] << "\n";
  }
  return out;
}

} // namespace qz
