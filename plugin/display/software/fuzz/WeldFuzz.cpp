// The weld over random vertex data: every index stays inside the shrunk
// buffer and names a vertex of the same instance and material values.

#include <LumerisPlugin/LowDefVertexWelder.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzLog.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

/// The integer part's low 24 bits as the weld keys it (saturating).
std::uint32_t keyed(float value) {
  // The negated test also catches NaN, which fails every comparison; negatives and fractions below
  // 1 give 0 too.
  if (!(value >= 1.0f)) return 0;
  // Must come before the cast, which is undefined for values past 32 bits; infinity ends here as
  // well.
  if (!(value < 4294967296.0f)) return 0xFFFFFFu;
  // 3.7 gives 3, and 16777218 (2^24 + 2) wraps to 2.
  return std::uint32_t(value) & 0xFFFFFFu;
}

} // namespace

// Input layout: a byte of channel flags, a byte of vertex count, 20 bytes (five floats) per
// vertex, then 4-byte indices to the end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // Runs once per process. The log must exist before its warnings can be turned off.
  static const bool quiet = [] {
    if (qz::qzLog::editPtr() == nullptr) qz::qzLog::createInstance(false);
    qz::qzLog::edit().setLogTypeEnabled(qz::WARNING, false);
    return true;
  }();
  (void)quiet;
  const bool fog = (data[0] & 1) != 0;
  const bool u = (data[0] & 2) != 0;
  const int count = data[1];
  const std::uint8_t* floats = data + 2;
  const std::size_t floatBytes = std::min<std::size_t>(size - 2, std::size_t(count) * 20);
  // Three vertices need 2 + 60 bytes; shorter inputs are skipped.
  if (count == 0 || floatBytes < std::size_t(count) * 20) return 0;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  if (fog) layout.SetFogChannels(1);
  if (u) layout.SetTCoordChannels(0, 1);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, count);
  std::vector<std::uint32_t> fogBefore(count), uBefore(count);
  for (int i = 0; i < count; ++i) {
    float v[5];
    std::memcpy(v, floats + 20 * i, 20);
    vertices->Position3(i) = Wm4::Vector3<float>(v[0], v[1], v[2]);
    if (fog) vertices->Fog1(i) = v[3];
    if (u) vertices->TCoord1(0, i) = v[4];
    // Kept from before the weld, as the expected keys of the final check; an absent channel counts
    // as 0.
    fogBefore[i] = fog ? keyed(v[3]) : 0;
    uBefore[i] = u ? keyed(v[4]) : 0;
  }
  const std::uint8_t* rest = floats + floatBytes;
  const std::size_t indexCount = (size - 2 - floatBytes) / 4;
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(indexCount), qz::qzIndexBuffer::IBT_32);
  std::vector<std::int32_t> before(indexCount);
  for (std::size_t i = 0; i < indexCount; ++i) {
    std::uint32_t raw;
    std::memcpy(&raw, rest + 4 * i, 4);
    // The modulus is count + 1 on purpose: with 3 vertices the indices run from 0 to 3, and 3 is
    // one past the end.
    before[i] = std::int32_t(raw % std::uint32_t(count + 1));
    (*indices)[int(i)] = before[i];
  }

  kv::client::LowDefVertexWelder welder;
  kv::client::LowDefVertexWelder::tWelded welded;
  const std::uint32_t after = welder.weldVertices(*vertices, *indices, welded);
  // The model's buffers are only read.
  if (vertices->GetVertexQuantity() != count) std::abort();
  for (std::size_t i = 0; i < indexCount; ++i)
    if ((*indices)[int(i)] != before[i]) std::abort();
  // Without new buffers the checks below run on the originals.
  if (welded.vertices) {
    vertices = welded.vertices;
    indices = welded.indices;
  }
  if (after > std::uint32_t(count) || int(after) != vertices->GetVertexQuantity()) std::abort();
  // One index out of range is enough to demand that all indices come back unchanged.
  bool inRange = true;
  for (std::int32_t index : before) inRange &= index < count;
  for (std::size_t i = 0; i < indexCount; ++i) {
    const std::int32_t index = (*indices)[int(i)];
    if (!inRange) {
      if (index != before[i]) std::abort(); // left as it was
      continue;
    }
    if (index < 0 || std::uint32_t(index) >= after) std::abort();
    // Compares keys, not floats: 3.2 and 3.9 may share a vertex, 3.9 and 4.0 may not.
    if (fog && keyed(vertices->Fog1(index)) != fogBefore[before[i]]) std::abort();
    if (u && keyed(vertices->TCoord1(0, index)) != uBefore[before[i]]) std::abort();
  }
  return 0;
}
