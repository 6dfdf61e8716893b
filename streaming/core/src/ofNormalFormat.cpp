/*
 * Converts vertex normals between four storage formats: three or two floats, and three or two
 * 16-bit integers. The two-component formats drop z and keep its sign in the lowest bit of y, from
 * which decoding rebuilds it. A table indexed by source and destination format supplies a
 * per-vertex function. The conversion calls first derive a matching vertex layout, then walk the
 * vertices and copy each position beside its converted normal.
 */
#include <LiveGenCore/ofNormalFormat.h>

#include <LiveGenCore/ofNumberParse.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace of::normalformat {

namespace {

// Decoding constants: the floats nearest 1/32767 and 1/65535.
const float kInv32767 = std::bit_cast<float>(0x38000100u);
// Multiplying by these reciprocals is not bit for bit the same as dividing, so replacing them with
// a division could change decoded normals.
const float kInv65535 = std::bit_cast<float>(0x37800080u);

// Copying through memcpy lets vertex data sit at any alignment; index counts in elements of T, not
// in bytes.
template <class T> T load(const std::byte* at, int index) {
  T value;
  std::memcpy(&value, at + index * int(sizeof(T)), sizeof(T));
  return value;
}
template <class T> void store(std::byte* at, int index, T value) {
  std::memcpy(at + index * int(sizeof(T)), &value, sizeof(T));
}

// Signed encoding: 1.0 becomes 32767 and -1.0 becomes -32767.
std::int16_t toShort(float c) { return std::int16_t(std::uint16_t(impl::truncSaturating(c * 32767.0f))); }
std::uint16_t toUShort(float c) { return std::uint16_t(impl::truncSaturating((c * 0.5f + 0.5f) * 65535.0f)); }

// Overwrites the lowest mantissa bit of y with the sign of z, which moves y by one float step at
// most. A z of zero, negative zero included, counts as positive.
float withFlag(float y, float z) {
  const std::uint32_t bits = (std::bit_cast<std::uint32_t>(y) & ~1u) | (z < 0.0f ? 1u : 0u);
  return std::bit_cast<float>(bits);
}

// Relies on the normal having unit length: x = 0.6 and y = 0 leave r = 0.64 and z = 0.8. Rounding
// can push x and y slightly outside the unit circle, where the root would be NaN; z then becomes
// 0.
float rebuildZ(float x, float y, bool negative) {
  const float r = (1.0f - x * x) - y * y;
  float z = std::sqrt(r);
  if (r < 0.0f || !std::isfinite(z)) z = 0.0f;
  return negative ? -z : z;
}

// Reverses toUShort: 0 gives -1 and 65535 gives about 1.
float decodeUShort(std::uint16_t value) {
  float c = float(value) * kInv65535;
  c = c + c;
  return c - 1.0f;
}

struct Decoded {
  float x, y, z;
};

// The flag bit stays in y here, since one float step hardly matters.
Decoded decodeXy32(const std::byte* s) {
  const float x = load<float>(s, 0), y = load<float>(s, 1);
  return {x, y, rebuildZ(x, y, (std::bit_cast<std::uint32_t>(y) & 1u) != 0)};
}

// The flag is cleared from y before decoding. A y of 1.0 is stored as 65534 plus the flag and
// comes back as about 0.99997.
Decoded decodeXy16(const std::byte* s) {
  const std::uint16_t ux = load<std::uint16_t>(s, 0), uy = load<std::uint16_t>(s, 1);
  const float x = decodeUShort(ux), y = decodeUShort(std::uint16_t(uy & ~1u));
  return {x, y, rebuildZ(x, y, (uy & 1u) != 0)};
}

void storeXyz16(std::byte* d, const Decoded& n) {
  store(d, 0, toShort(n.x));
  store(d, 1, toShort(n.y));
  store(d, 2, toShort(n.z));
}

void storeXyz32(std::byte* d, const Decoded& n) {
  store(d, 0, n.x);
  store(d, 1, n.y);
  store(d, 2, n.z);
}

// The plain copies serve conversions to the same format; their sizes, 12, 8, 6 and 4 bytes, are
// those of one normal in each format.
void copy12(const std::byte* s, std::byte* d) { std::memcpy(d, s, 12); }
void copy8(const std::byte* s, std::byte* d) { std::memcpy(d, s, 8); }
void copy6(const std::byte* s, std::byte* d) { std::memcpy(d, s, 6); }
void copy4(const std::byte* s, std::byte* d) { std::memcpy(d, s, 4); }

void xyz32ToXy32(const std::byte* s, std::byte* d) {
  store(d, 0, load<float>(s, 0));
  store(d, 1, withFlag(load<float>(s, 1), load<float>(s, 2)));
}
void xyz32ToXyz16(const std::byte* s, std::byte* d) {
  storeXyz16(d, {load<float>(s, 0), load<float>(s, 1), load<float>(s, 2)});
}
// The flag replaces the lowest bit of y after quantising; set earlier, it would be lost in the
// scaling.
void xyz32ToXy16(const std::byte* s, std::byte* d) {
  const float z = load<float>(s, 2);
  store(d, 0, toUShort(load<float>(s, 0)));
  store(d, 1, std::uint16_t((toUShort(load<float>(s, 1)) & ~1u) | (z < 0.0f ? 1u : 0u)));
}
void xy32ToXyz32(const std::byte* s, std::byte* d) { storeXyz32(d, decodeXy32(s)); }
void xy32ToXyz16(const std::byte* s, std::byte* d) { storeXyz16(d, decodeXy32(s)); }
void xyz16ToXyz32(const std::byte* s, std::byte* d) {
  for (int c = 0; c < 3; ++c) store(d, c, float(load<std::int16_t>(s, c)) * kInv32767);
}
void xy16ToXyz32(const std::byte* s, std::byte* d) { storeXyz32(d, decodeXy16(s)); }
void xy16ToXyz16(const std::byte* s, std::byte* d) { storeXyz16(d, decodeXy16(s)); }

// Rows: source format; columns: destination format; null: not supported.
const tMethod kMethods[4][4] = {
    {copy12, xyz32ToXy32, xyz32ToXyz16, xyz32ToXy16},
    {xy32ToXyz32, copy8, xy32ToXyz16, nullptr},
    {xyz16ToXyz32, nullptr, copy6, nullptr},
    {xy16ToXyz32, nullptr, xy16ToXyz16, copy4},
};

// Guards the table lookup: kMethods has four rows and four columns, so a format outside 0 to 3
// would index past it.
bool validFormat(NormalFormat format) { return format >= 0 && format < 4; }

// Both float formats live in the normal attribute and differ in channel count alone, while the
// 16-bit formats use the first user short and user unsigned short attributes. channelsOf and
// setChannels follow the same mapping and have to change together with this one.
int offsetOf(const qz::qzAttributes& layout, NormalFormat format) {
  switch (format) {
  case ofBuildProperties::NF_xyz32:
  case ofBuildProperties::NF_xy32: return layout.GetNormalOffsetByte();
  case ofBuildProperties::NF_xyz16: return layout.GetUserShortOffsetByte(0);
  case ofBuildProperties::NF_xy16: return layout.GetUserUShortOffsetByte(0);
  default: return -1;
  }
}

int channelsNeeded(NormalFormat format) {
  return format == ofBuildProperties::NF_xyz32 || format == ofBuildProperties::NF_xyz16 ? 3 : 2;
}

int channelsOf(const qz::qzAttributes& layout, NormalFormat format) {
  switch (format) {
  case ofBuildProperties::NF_xyz32:
  case ofBuildProperties::NF_xy32: return layout.GetNormalChannels();
  case ofBuildProperties::NF_xyz16: return layout.GetUserShortChannels(0);
  case ofBuildProperties::NF_xy16: return layout.GetUserUShortChannels(0);
  default: return -1;
  }
}

void setChannels(qz::qzAttributes& layout, NormalFormat format, int channels) {
  switch (format) {
  case ofBuildProperties::NF_xyz32:
  case ofBuildProperties::NF_xy32: layout.SetNormalChannels(channels); break;
  case ofBuildProperties::NF_xyz16: layout.SetUserShortChannels(0, channels); break;
  case ofBuildProperties::NF_xy16: layout.SetUserUShortChannels(0, channels); break;
  default: break;
  }
}

} // namespace

// Fails for an unknown format, for a pair without a table entry and for a layout whose channel
// count does not suit its format. The offsets and the method are written before the later checks,
// so they count only when the answer is true.
bool GetMethodAndOffsets(const qz::qzAttributes& source, NormalFormat sourceFormat,
                         const qz::qzAttributes& destination, NormalFormat destinationFormat, int& sourceOffset,
                         int& destinationOffset, tMethod& method) {
  if (!validFormat(sourceFormat) || !validFormat(destinationFormat)) return false;
  sourceOffset = offsetOf(source, sourceFormat);
  destinationOffset = offsetOf(destination, destinationFormat);
  method = kMethods[sourceFormat][destinationFormat];
  if (!method) return false;
  if (channelsOf(source, sourceFormat) != channelsNeeded(sourceFormat)) return false;
  const bool onlySource =
      sourceFormat == ofBuildProperties::NF_xyz32 && destinationFormat == ofBuildProperties::NF_xyz32;
  return onlySource || channelsOf(destination, destinationFormat) == channelsNeeded(destinationFormat);
}

// Swaps the normal attribute in a layout. The work happens on a copy, so a failure leaves the
// caller's attributes unchanged.
bool UpdateVertexAttribute(qz::qzAttributes& attributes, NormalFormat declared, NormalFormat desired) {
  qz::qzAttributes copy = attributes;
  if (!validFormat(declared) || channelsOf(copy, declared) != channelsNeeded(declared)) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Input Attributes is incompatible with declared normal format";
    return false;
  }
  // The old normal is removed before the desired slot is tested. Going from xyz32 to xy32 uses the
  // same slot, which would otherwise look occupied.
  setChannels(copy, declared, 0);
  // A slot that still has channels holds other data, and reusing it would clash with that data.
  if (!validFormat(desired) || channelsOf(copy, desired) != 0) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Input Attributes is incompatible with desired normal format";
    return false;
  }
  setChannels(copy, desired, channelsNeeded(desired));
  attributes = copy;
  return true;
}

// Writes into memory the caller provides, which must hold the vertex count times the destination
// layout's vertex size. Only the position and the normal are written; bytes of other attributes in
// the destination keep what they held.
bool ConvertPositionAndNormal(const qz::qzVertexBuffer& source, NormalFormat sourceFormat,
                              NormalFormat destinationFormat, std::byte* destination,
                              const qz::qzAttributes& destinationLayout) {
  int sourceOffset = 0, destinationOffset = 0;
  tMethod method = nullptr;
  if (!GetMethodAndOffsets(source.GetAttributes(), sourceFormat, destinationLayout, destinationFormat, sourceOffset,
                           destinationOffset, method))
    return false;
  // Every vertex's position is copied as 12 bytes on both sides.
  if (source.GetAttributes().GetPositionChannels() != 3 || destinationLayout.GetPositionChannels() != 3) return false;
  const int count = source.GetVertexQuantity();
  // An empty buffer succeeds before the pointers are tested, so null data is accepted when there
  // is nothing to convert.
  if (count <= 0) return true;
  const std::byte* from = source.getDataByte();
  if (!from || !destination) return false;
  const int sourcePosition = source.GetAttributes().GetPositionOffsetByte();
  const int destinationPosition = destinationLayout.GetPositionOffsetByte();
  const std::size_t sourceStride = std::size_t(source.GetVertexSizeByte());
  const std::size_t destinationStride = std::size_t(destinationLayout.GetChannelQuantityByte());
  // The strides are whole vertex sizes and may differ: positions with xyz32 normals alone take 24
  // bytes, with xy16 normals 16.
  for (int i = 0; i < count; ++i, from += sourceStride, destination += destinationStride) {
    std::memcpy(destination + destinationPosition, from + sourcePosition, 12);
    method(from + sourceOffset, destination + destinationOffset);
  }
  return true;
}

// Allocates a new buffer for the result and assigns destination only after success, so a failed
// conversion leaves it as it was.
bool ConvertPositionAndNormal(qz::qzVertexBuffer* source, NormalFormat sourceFormat, NormalFormat destinationFormat,
                              qz::qzPointer<qz::qzVertexBuffer>& destination) {
  if (!source) return false;
  // Equal formats share the source instead of copying it, so a later change through either pointer
  // shows in both.
  if (sourceFormat == destinationFormat) {
    destination = source;
    return true;
  }
  qz::qzAttributes layout = source->GetAttributes();
  if (!UpdateVertexAttribute(layout, sourceFormat, destinationFormat)) return false;
  qz::qzPointer<qz::qzVertexBuffer> created(new qz::qzVertexBuffer(layout, source->GetVertexQuantity()));
  if (!ConvertPositionAndNormal(*source, sourceFormat, destinationFormat, created->getDataByte(), layout))
    return false;
  destination = created;
  return true;
}

// Converts into a separate buffer and then swaps, so no vertex is overwritten before it is read,
// and a failed conversion leaves the buffer alone. Equal formats return early, as the pointer
// overload would answer with this very buffer and the swap would be with itself.
bool ConvertPositionAndNormal(qz::qzVertexBuffer& buffer, NormalFormat sourceFormat, NormalFormat destinationFormat) {
  if (sourceFormat == destinationFormat) return true;
  qz::qzPointer<qz::qzVertexBuffer> converted;
  if (!ConvertPositionAndNormal(&buffer, sourceFormat, destinationFormat, converted)) return false;
  return buffer.swapVertexBuffer(*converted);
}

} // namespace of::normalformat
