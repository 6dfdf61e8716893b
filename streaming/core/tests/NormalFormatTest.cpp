/*
 * Verifies the conversion of vertex normals between four storage formats: three or two floats,
 * three signed shorts, or two unsigned shorts. The two-component formats drop z and keep its sign
 * in the lowest bit of y. The encode and decode helpers push one normal through the real buffer
 * conversion, so that tests can compare exact bytes; they ask GetMethodAndOffsets where the normal
 * lies. The later tests cover which pairs are supported, how layouts are rewritten, and that
 * refused conversions leave their input and outputs usable.
 */
#include <LiveGenCore/ofNormalFormat.h>

#include "QzLogCapture.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace nf = of::normalformat;
using of::ofBuildProperties;
using qztest::LogCapture;

namespace {

constexpr auto XYZ32 = ofBuildProperties::NF_xyz32;
constexpr auto XY32 = ofBuildProperties::NF_xy32;
constexpr auto XYZ16 = ofBuildProperties::NF_xyz16;
constexpr auto XY16 = ofBuildProperties::NF_xy16;

// The float formats use the regular normal channels, the 16-bit ones user channel 0: signed shorts
// for xyz16, unsigned for xy16. A format outside the four gets a layout without a normal.
qz::qzAttributes layoutOf(ofBuildProperties::NormalFormat format) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetColorChannels(0, 4); // a channel the conversions must carry along
  switch (format) {
  case XYZ32: attributes.SetNormalChannels(3); break;
  case XY32: attributes.SetNormalChannels(2); break;
  case XYZ16: attributes.SetUserShortChannels(0, 3); break;
  case XY16: attributes.SetUserUShortChannels(0, 2); break;
  default: break;
  }
  return attributes;
}

/// One vertex holding the normal, converted from xyz32; the destination
/// normal's bytes.
std::vector<std::byte> encode(Wm4::Vector3<float> normal, ofBuildProperties::NormalFormat format) {
  qz::qzPointer<qz::qzVertexBuffer> source(new qz::qzVertexBuffer(layoutOf(XYZ32), 1));
  source->Position3(0) = {1, 2, 3};
  source->Normal3(0) = normal;
  qz::qzPointer<qz::qzVertexBuffer> converted;
  EXPECT_TRUE(nf::ConvertPositionAndNormal(source.get(), XYZ32, format, converted));
  // A refused conversion leaves the pointer null; returning no bytes lets the test report it
  // instead of crashing.
  if (!converted) return {};
  EXPECT_EQ(converted->Position3(0), Wm4::Vector3<float>(1, 2, 3));
  int sourceOffset = 0, offset = 0;
  nf::tMethod method = nullptr;
  // Only the destination offset is wanted here. It depends on the layout, since the normal shares
  // the vertex with position and colour.
  EXPECT_TRUE(nf::GetMethodAndOffsets(source->GetAttributes(), XYZ32, converted->GetAttributes(), format,
                                      sourceOffset, offset, method));
  const std::size_t size = format == XYZ32 ? 12 : format == XY32 ? 8 : format == XYZ16 ? 6 : 4;
  const std::byte* at = converted->getDataByte() + offset;
  return std::vector<std::byte>(at, at + size);
}

/// The normal decoded to xyz32 from the encoded bytes.
Wm4::Vector3<float> decode(const void* bytes, ofBuildProperties::NormalFormat format) {
  // Meant for the three compact formats: the size chosen for the copy below has no case for xyz32,
  // which would get only 4 of its 12 bytes.
  qz::qzVertexBuffer source(layoutOf(format), 1);
  int offset = 0, ignored = 0;
  nf::tMethod method = nullptr;
  const qz::qzAttributes target = layoutOf(XYZ32);
  EXPECT_TRUE(nf::GetMethodAndOffsets(source.GetAttributes(), format, target, XYZ32, offset, ignored, method));
  std::memcpy(source.getDataByte() + offset, bytes, format == XY32 ? 8 : format == XYZ16 ? 6 : 4);
  // This rewrites the buffer in its new layout, so Normal3 can be read only afterwards, and the
  // offset found above no longer applies.
  EXPECT_TRUE(nf::ConvertPositionAndNormal(source, format, XYZ32));
  return source.Normal3(0);
}

// Reads the bytes as N values of type T. A wrong length is reported, and the copy is bounded by
// the shorter side, so missing values stay zero.
template <class T, std::size_t N> std::array<T, N> as(const std::vector<std::byte>& bytes) {
  std::array<T, N> values{};
  EXPECT_EQ(bytes.size(), sizeof(values));
  std::memcpy(values.data(), bytes.data(), std::min(bytes.size(), sizeof(values)));
  return values;
}

// Compares floats by pattern, because the flag bit alters y by too little for a tolerant
// comparison to notice, and 0 equals -0 by value.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

} // namespace

TEST(NormalFormat, Xy32FlagsTheSignOfZInY) {
  const auto down = as<float, 2>(encode({0, 0, -1}, XY32));
  EXPECT_EQ(bits(down[0]), 0u);
  // y is 0, so setting its lowest bit for a negative z leaves the smallest denormal float.
  // Decoding xy32 doesn't clear that bit, which is why it is still there after the round trip.
  EXPECT_EQ(bits(down[1]), 1u);
  const Wm4::Vector3<float> back = decode(down.data(), XY32);
  EXPECT_EQ(bits(back[0]), 0u);
  EXPECT_EQ(bits(back[1]), 1u); // 1.4e-45
  EXPECT_EQ(back[2], -1.0f);
  // 0, -0 and NaN never set the flag.
  for (float z : {0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(bits(as<float, 2>(encode({0, 0.5f, z}, XY32))[1]) & 1u, 0u) << z;
}

TEST(NormalFormat, SixteenBitEncodingsAreBitExact) {
  // Each component maps from -1..1 to 0..65535: 0 gives 32767.5, truncated to 32767. The lowest
  // bit of y is then cleared for positive z, giving 32766, and set for negative z.
  EXPECT_EQ((as<std::uint16_t, 2>(encode({0, 0, 1}, XY16))), (std::array<std::uint16_t, 2>{32767, 32766}));
  EXPECT_EQ((as<std::uint16_t, 2>(encode({0, 0, -1}, XY16))), (std::array<std::uint16_t, 2>{32767, 32767}));
  EXPECT_EQ((as<std::int16_t, 3>(encode({1, -1, 0.5f}, XYZ16))), (std::array<std::int16_t, 3>{32767, -32767, 16383}));
  // Out of range and NaN: saturating, then the low 16 bits (1.5 * 32767 = 49150).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ((as<std::int16_t, 3>(encode({1.5f, nan, 1e30f}, XYZ16))),
            (std::array<std::int16_t, 3>{std::int16_t(49150 - 65536), 0, -1}));

  // The scale is 32767 both ways, so 1 and -1 survive exactly.
  const std::int16_t one[3] = {32767, -32767, 0};
  const Wm4::Vector3<float> unit = decode(one, XYZ16);
  EXPECT_EQ(unit[0], 1.0f);
  EXPECT_EQ(unit[1], -1.0f);

  // The corner decodes to x = 1 and y = -1, so 1 - x*x - y*y is -1 and has no real square root.
  const std::uint16_t corner[2] = {65535, 0};
  const Wm4::Vector3<float> edge = decode(corner, XY16);
  EXPECT_EQ(edge[0], 1.0f);
  EXPECT_EQ(edge[1], -1.0f);
  EXPECT_EQ(edge[2], 0.0f) << "r < 0 gives z = 0";

  // x is 2 * 32767 / 65535 - 1 = -1/65535. For y the flag bit goes first, leaving 32766 and so
  // -3/65535; as the flag was set, z is negative.
  const std::uint16_t centre[2] = {32767, 32767};
  const Wm4::Vector3<float> nearUp = decode(centre, XY16);
  EXPECT_EQ(nearUp[0], -1.5258789e-5f);
  EXPECT_EQ(nearUp[1], -4.5776367e-5f) << "the flag bit is cleared before decoding";
  EXPECT_LT(nearUp[2], 0.0f);
}

TEST(NormalFormat, SupportedPairsAndChannels) {
  const ofBuildProperties::NormalFormat formats[] = {XYZ32, XY32, XYZ16, XY16};
  // Rows are sources and columns destinations, in the order of the formats above. Support is not
  // symmetric: xyz32 converts to everything, but xyz16 only to xyz32 and itself.
  const bool supported[4][4] = {
      {true, true, true, true}, {true, true, true, false}, {true, false, true, false}, {true, false, true, true}};
  for (int s = 0; s < 4; ++s)
    for (int d = 0; d < 4; ++d) {
      int so = -2, dof = -2;
      nf::tMethod method = nullptr;
      EXPECT_EQ(nf::GetMethodAndOffsets(layoutOf(formats[s]), formats[s], layoutOf(formats[d]), formats[d], so, dof,
                                        method),
                supported[s][d])
          << s << " -> " << d;
    }
  int so = 0, dof = 0;
  nf::tMethod method = nullptr;
  EXPECT_FALSE(nf::GetMethodAndOffsets(layoutOf(XYZ32), ofBuildProperties::NF_Invalid, layoutOf(XYZ32), XYZ32, so,
                                       dof, method));
  // Channels missing on the destination: refused, the outputs still written.
  EXPECT_FALSE(nf::GetMethodAndOffsets(layoutOf(XYZ32), XYZ32, layoutOf(XYZ32), XY16, so, dof, method));
  // A non-null method is therefore no sign of success. Callers must test the return value, since
  // the offset may be -1.
  EXPECT_NE(method, nullptr);
  EXPECT_EQ(dof, -1);
  // xyz32 to itself checks the source only.
  EXPECT_TRUE(nf::GetMethodAndOffsets(layoutOf(XYZ32), XYZ32, layoutOf(XY16), XYZ32, so, dof, method));

  qz::qzPointer<qz::qzVertexBuffer> buffer(new qz::qzVertexBuffer(layoutOf(XY32), 3));
  qz::qzPointer<qz::qzVertexBuffer> out;
  EXPECT_FALSE(nf::ConvertPositionAndNormal(buffer.get(), XY32, XY16, out));
  EXPECT_EQ(out, nullptr);
  ASSERT_TRUE(nf::ConvertPositionAndNormal(buffer.get(), XY32, XY32, out));
  // No copy is made, so a later write through either pointer shows in both.
  EXPECT_EQ(out.get(), buffer.get()) << "the same format shares the buffer";
}

TEST(NormalFormat, UpdateVertexAttribute) {
  LogCapture log;
  qz::qzAttributes attributes = layoutOf(XYZ16);
  // The layout now holds shorts and float normals at once. Converting to xyz32 would need the
  // normal channels that are already taken, so it is refused.
  attributes.SetNormalChannels(3);
  const qz::qzAttributes before = attributes;
  EXPECT_FALSE(nf::UpdateVertexAttribute(attributes, XYZ16, XYZ32));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Input Attributes is incompatible with desired normal format"));
  EXPECT_TRUE(attributes == before);
  // Here the source side is at fault: the layout has no unsigned shorts, although xy16 is
  // declared.
  EXPECT_FALSE(nf::UpdateVertexAttribute(attributes, XY16, XYZ32));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Input Attributes is incompatible with declared normal format"));

  qz::qzAttributes plain = layoutOf(XYZ32);
  ASSERT_TRUE(nf::UpdateVertexAttribute(plain, XYZ32, XY16));
  EXPECT_EQ(plain.GetNormalChannels(), 0);
  EXPECT_EQ(plain.GetUserUShortChannels(0), 2);
  EXPECT_EQ(plain.GetColorChannels(0), 4);
  // Three position floats, four colour floats and two shorts: 32 bytes per vertex.
  EXPECT_EQ(plain.GetChannelQuantityByte(), 12 + 16 + 4);
}

TEST(NormalFormat, InPlaceKeepsEveryVertexAndOtherChannels) {
  qz::qzVertexBuffer buffer(layoutOf(XYZ32), 3);
  // Only the middle normal points down, and each x is the vertex index, so mixed-up or skipped
  // vertices would show.
  for (int i = 0; i < 3; ++i) {
    buffer.Position3(i) = {float(i), 0, 0};
    buffer.Normal3(i) = {0, 0, i == 1 ? -1.0f : 1.0f};
  }
  ASSERT_TRUE(nf::ConvertPositionAndNormal(buffer, XYZ32, XYZ16));
  EXPECT_EQ(buffer.GetVertexQuantity(), 3);
  EXPECT_EQ(buffer.GetAttributes().GetUserShortChannels(0), 3);
  ASSERT_TRUE(nf::ConvertPositionAndNormal(buffer, XYZ16, XYZ32));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(buffer.Position3(i)[0], float(i));
    EXPECT_EQ(buffer.Normal3(i)[2], i == 1 ? -1.0f : 1.0f);
  }
  // A failed conversion leaves the buffer as it was.
  EXPECT_FALSE(nf::ConvertPositionAndNormal(buffer, XY32, XY16));
  EXPECT_EQ(buffer.GetAttributes().GetNormalChannels(), 3);
  // Having no vertices counts as success, not as a refusal.
  qz::qzVertexBuffer empty(layoutOf(XYZ32), 0);
  EXPECT_TRUE(nf::ConvertPositionAndNormal(empty, XYZ32, XY16));
}

// Positions are copied as three floats: a layout without them (a damaged
// streamed buffer) is refused instead of reading past each short record.
TEST(NormalFormat, LayoutsWithoutThreePositionFloatsAreRefused) {
  LogCapture quiet;
  qz::qzAttributes normalsOnly;
  normalsOnly.SetUserUShortChannels(0, 2);
  qz::qzPointer<qz::qzVertexBuffer> buffer(new qz::qzVertexBuffer(normalsOnly, 2));
  qz::qzPointer<qz::qzVertexBuffer> out;
  EXPECT_FALSE(nf::ConvertPositionAndNormal(buffer.get(), XY16, XYZ16, out));
  EXPECT_EQ(out, nullptr);

  qz::qzVertexBuffer source(layoutOf(XYZ32), 2);
  // This overload writes into memory of the caller, here 4 bytes per vertex. Copying a 12-byte
  // position into each would run past the end, so the destination layout must be checked as well
  // as the source.
  std::vector<std::byte> destination(2 * std::size_t(normalsOnly.GetChannelQuantityByte()));
  EXPECT_FALSE(nf::ConvertPositionAndNormal(source, XYZ32, XY16, destination.data(), normalsOnly));
}
