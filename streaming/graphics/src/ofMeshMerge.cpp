#include <LiveGenGraphics/ofMeshMerge.h>

#include <LiveGenCore/ofMirror.h>
#include <LiveGenCore/ofNormalFormat.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ofLoader {

using of::ofBuildProperties;

bool MergeMeshes(const std::vector<qz::qzGeometry*>& meshes, const std::vector<std::uint32_t>& materialIds,
                 const qz::qzAttributes& layout, ofBuildProperties::NormalFormat sourceNormalFormat,
                 std::uint32_t geometryFormat, qz::qzPointer<qz::qzIndexBuffer>& indices,
                 qz::qzPointer<qz::qzVertexBuffer>& vertices) {
  indices = nullptr;
  vertices = nullptr;
  if (meshes.empty() || layout.HasTCoord(0))
    return false;
  const bool standard = geometryFormat == 0;
  qz::qzAttributes target = layout;
  if (standard)
    target.SetTCoordChannels(0, 1);
  else
    target.SetUserUShortChannels(1, 1);
  target.SetPositionChannels(3);
  target.SetNormalChannels(3);
  const auto targetNormals = standard ? ofBuildProperties::NF_xyz32 : ofBuildProperties::NF_xyz16;
  if (!of::normalformat::UpdateVertexAttribute(target, ofBuildProperties::NF_xyz32, targetNormals))
    return false;

  const qz::qzVertexBuffer* first = nullptr;
  std::uint64_t vertexTotal = 0, indexTotal = 0;
  for (const qz::qzGeometry* mesh : meshes) {
    const qz::qzVertexBuffer* v = mesh ? mesh->getVertexBuffer().get() : nullptr;
    const qz::qzIndexBuffer* i = mesh ? mesh->getIndexBuffer().get() : nullptr;
    if (!v || !i || !v->getDataByte() || i->GetIndexType() != qz::qzIndexBuffer::IBT_32 ||
        (i->GetIndexQuantity() > 0 && !i->getData()))
      return false;
    if (!first)
      first = v;
    else if (v->GetAttributes() != first->GetAttributes())
      return false;
    // Totals in 64 bits: the sum of many meshes from a server file must not
    // wrap into a small buffer that the copies would then overrun.
    vertexTotal += std::uint64_t(std::max(v->GetVertexQuantity(), 0));
    indexTotal += std::uint64_t(std::max(i->GetIndexQuantity(), 0));
  }
  if (vertexTotal > std::uint64_t(INT_MAX) || indexTotal > std::uint64_t(INT_MAX) ||
      vertexTotal * std::uint64_t(target.GetChannelQuantityByte()) > std::uint64_t(INT_MAX))
    return false;

  int sourceOffset = 0, targetOffset = 0;
  of::normalformat::tMethod convert = nullptr;
  if (!of::normalformat::GetMethodAndOffsets(first->GetAttributes(), sourceNormalFormat, target, targetNormals,
                                             sourceOffset, targetOffset, convert) ||
      !first->GetAttributes().HasPosition() || first->GetAttributes().GetPositionChannels() < 3)
    return false;

  const bool narrow = geometryFormat == 2 && vertexTotal <= 65535;
  qz::qzPointer<qz::qzIndexBuffer> outIndices =
      new qz::qzIndexBuffer(int(indexTotal), narrow ? qz::qzIndexBuffer::IBT_16 : qz::qzIndexBuffer::IBT_32);
  qz::qzPointer<qz::qzVertexBuffer> outVertices = new qz::qzVertexBuffer(target, int(vertexTotal));

  const std::size_t stride = std::size_t(outVertices->GetVertexSizeByte());
  const std::size_t positionOffset = std::size_t(target.GetPositionOffsetByte());
  const std::size_t materialOffset =
      std::size_t(standard ? target.GetTCoordOffsetByte(0) : target.GetUserUShortOffsetByte(1));
  std::byte* out = outVertices->getDataByte();
  std::uint64_t base = 0, written = 0;
  for (const qz::qzGeometry* mesh : meshes) {
    const qz::qzVertexBuffer& v = *mesh->getVertexBuffer();
    const qz::qzIndexBuffer& i = *mesh->getIndexBuffer();
    std::uint32_t materialIndex = 0;
    std::string rest;
    of::ofMirror::ExtractMaterialIdFromName(mesh->GetName(), materialIndex, rest);
    if (materialIndex >= materialIds.size())
      return false;
    const std::uint32_t material = materialIds[materialIndex];
    const int count = v.GetVertexQuantity();
    // An index at or past its own mesh's vertices would make the GPU read
    // outside the merged buffer (or into another mesh): the load fails.
    const std::int32_t* source = i.getData();
    for (int k = 0; k < i.GetIndexQuantity(); ++k) {
      const std::int32_t index = source[k];
      if (index < 0 || index >= count)
        return false;
      const std::uint64_t shifted = base + std::uint64_t(index);
      if (narrow)
        outIndices->GetShortData()[written++] = std::uint16_t(shifted);
      else
        outIndices->getData()[written++] = std::int32_t(shifted);
    }
    const std::size_t sourceStride = std::size_t(v.GetVertexSizeByte());
    const std::size_t sourcePosition = std::size_t(v.GetAttributes().GetPositionOffsetByte());
    for (int k = 0; k < count; ++k) {
      const std::byte* from = v.getDataByte() + std::size_t(k) * sourceStride;
      std::byte* to = out + std::size_t(base + std::uint64_t(k)) * stride;
      std::memcpy(to + positionOffset, from + sourcePosition, 3 * sizeof(float));
      convert(from + sourceOffset, to + targetOffset);
      if (standard) {
        const float value = float(material);
        std::memcpy(to + materialOffset, &value, sizeof value);
      } else {
        const auto value = std::uint16_t(material);
        std::memcpy(to + materialOffset, &value, sizeof value);
      }
    }
    base += std::uint64_t(count);
  }
  indices = outIndices;
  vertices = outVertices;
  return true;
}

} // namespace ofLoader
