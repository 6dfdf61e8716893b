/*
 * Packs triangle meshes into single vertex and index buffers for drawing, in two stages that share
 * one vertex layout. MergeMeshes checks its input meshes, then copies their positions, converts
 * their normals and stamps a material id into every vertex. In the low def bake its result is
 * copied once per instance, with the instance id written into the fog channel, and
 * ConvertLowDefToDrawingFormat then accepts exactly that layout, optionally shrinking normals and
 * material ids. Neither function changes its input buffers, and both report failure through the
 * returned bool.
 */
#include <LiveGenGraphics/ofMeshMerge.h>

#include "ofDrawingLayout.h"

#include <LiveGenCore/ofMirror.h>
#include <LiveGenCore/ofNormalFormat.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ofLoader {

using of::ofBuildProperties;

// Works in two passes: the first validates every mesh and sums the sizes, the second fills buffers
// allocated once at their final size. Both outputs are cleared at the start and set only at the
// very end, so a false return leaves them null. Format 0 keeps 32-bit normals; other values use
// the 16-bit form.
bool MergeMeshes(const std::vector<qz::qzTriMesh*>& meshes, const std::vector<std::uint32_t>& materialIds,
                 const qz::qzAttributes& layout, ofBuildProperties::NormalFormat sourceNormalFormat,
                 std::uint32_t geometryFormat, qz::qzPointer<qz::qzIndexBuffer>& indices,
                 qz::qzPointer<qz::qzVertexBuffer>& vertices) {
  indices = nullptr;
  vertices = nullptr;
  // Texture coordinate 0 must be free in the requested layout: the format 0 result carries the
  // material id there as one float, which is where ConvertLowDefToDrawingFormat reads it.
  if (meshes.empty() || layout.HasTCoord(0))
    return false;
  const bool standard = geometryFormat == 0;
  qz::qzAttributes target = layout;
  impl::AddMaterialChannel(target, standard);
  target.SetPositionChannels(3);
  target.SetNormalChannels(3);
  const auto targetNormals = standard ? ofBuildProperties::NF_xyz32 : ofBuildProperties::NF_xyz16;
  if (!of::normalformat::UpdateVertexAttribute(target, ofBuildProperties::NF_xyz32, targetNormals))
    return false;

  // The second pass dereferences buffers without testing them again, so each null, index type and
  // layout check has to stay in this loop.
  const qz::qzVertexBuffer* first = nullptr;
  std::uint64_t vertexTotal = 0, indexTotal = 0;
  for (const qz::qzTriMesh* mesh : meshes) {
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
  // Counts and byte size must fit an int. At 32 bytes a vertex, 67108863 vertices pass and
  // 67108864 are refused, being 2^31 bytes.
  if (vertexTotal > std::uint64_t(INT_MAX) || indexTotal > std::uint64_t(INT_MAX) ||
      vertexTotal * std::uint64_t(target.GetChannelQuantityByte()) > std::uint64_t(INT_MAX))
    return false;

  // One pair of offsets and one converter serve all the meshes, which holds only because their
  // attributes were found equal to those of the first.
  int sourceOffset = 0, targetOffset = 0;
  of::normalformat::tMethod convert = nullptr;
  if (!of::normalformat::GetMethodAndOffsets(first->GetAttributes(), sourceNormalFormat, target, targetNormals,
                                             sourceOffset, targetOffset, convert) ||
      !first->GetAttributes().HasPosition() || first->GetAttributes().GetPositionChannels() < 3)
    return false;

  // With at most 65535 vertices the highest index is 65534, so the casts to 16 bits below lose
  // nothing.
  const bool narrow = geometryFormat == 2 && vertexTotal <= 65535;
  qz::qzPointer<qz::qzIndexBuffer> outIndices =
      new qz::qzIndexBuffer(int(indexTotal), narrow ? qz::qzIndexBuffer::IBT_16 : qz::qzIndexBuffer::IBT_32);
  qz::qzPointer<qz::qzVertexBuffer> outVertices = new qz::qzVertexBuffer(target, int(vertexTotal));

  const std::size_t stride = std::size_t(outVertices->GetVertexSizeByte());
  const std::size_t positionOffset = std::size_t(target.GetPositionOffsetByte());
  const std::size_t materialOffset = impl::MaterialOffset(target, standard);
  std::byte* out = outVertices->getDataByte();
  // base counts the vertices of the meshes already copied, written the indices; they advance
  // separately.
  std::uint64_t base = 0, written = 0;
  for (const qz::qzTriMesh* mesh : meshes) {
    const qz::qzVertexBuffer& v = *mesh->getVertexBuffer();
    const qz::qzIndexBuffer& i = *mesh->getIndexBuffer();
    std::uint32_t materialIndex = 0;
    std::string rest;
    of::ofMirror::ExtractMaterialIdFromName(mesh->GetName(), materialIndex, rest);
    // The number taken from the mesh name is a position in materialIds, not the id itself: with
    // ids {40, 41}, 1 stamps 41 and 2 fails the whole merge.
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
      // Indices count from their own mesh's first vertex: after a mesh of 100 vertices, index 5
      // becomes 105.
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
      // Only position, normal and material are written here. A fog channel in the layout is left
      // for a later step, in the low def bake PlaceInstance.
      std::memcpy(to + positionOffset, from + sourcePosition, 3 * sizeof(float));
      convert(from + sourceOffset, to + targetOffset);
      impl::WriteMaterialId(to + materialOffset, standard, material);
    }
    base += std::uint64_t(count);
  }
  indices = outIndices;
  vertices = outVertices;
  return true;
}

// Checks for the exact merged layout, then either hands the same buffer on or builds a smaller one
// vertex by vertex.
bool ConvertLowDefToDrawingFormat(const qz::qzPointer<qz::qzVertexBuffer>& input, bool compact,
                                  qz::qzPointer<qz::qzVertexBuffer>& output) {
  // Set before any check, so output also holds the input after a failure: callers must test the
  // result, not the pointer. Without compact, both pointers share one buffer.
  output = input;
  qz::qzAttributes merged;
  merged.SetPositionChannels(3);
  merged.SetNormalChannels(3);
  merged.SetFogChannels(1);
  merged.SetTCoordChannels(0, 1);
  if (!input || input->GetAttributes() != merged)
    return false;
  if (!compact)
    return true;

  qz::qzAttributes target;
  target.SetPositionChannels(3);
  target.SetNormalChannels(3);
  target.SetFogChannels(1);
  target.SetUserUShortChannels(1, 1);
  if (!of::normalformat::UpdateVertexAttribute(target, ofBuildProperties::NF_xyz32, ofBuildProperties::NF_xyz16))
    return false;
  int sourceOffset = 0, targetOffset = 0;
  of::normalformat::tMethod convert = nullptr;
  if (!of::normalformat::GetMethodAndOffsets(merged, ofBuildProperties::NF_xyz32, target, ofBuildProperties::NF_xyz16,
                                             sourceOffset, targetOffset, convert))
    return false;
  const int count = input->GetVertexQuantity();
  qz::qzPointer<qz::qzVertexBuffer> converted = new qz::qzVertexBuffer(target, count);
  const std::size_t inStride = std::size_t(input->GetVertexSizeByte());
  const std::size_t outStride = std::size_t(converted->GetVertexSizeByte());
  const std::byte* from = input->getDataByte();
  std::byte* to = converted->getDataByte();
  // An empty buffer may have no data pointer; it passes and yields an empty converted buffer.
  if (count > 0 && (!from || !to))
    return false;
  for (int k = 0; k < count; ++k, from += inStride, to += outStride) {
    std::memcpy(to + target.GetPositionOffsetByte(), from + merged.GetPositionOffsetByte(), 3 * sizeof(float));
    convert(from + sourceOffset, to + targetOffset);
    // The fog float holds the instance id and is copied bit for bit, so ids stay as distinct as
    // they were.
    std::memcpy(to + target.GetFogOffsetByte(), from + merged.GetFogOffsetByte(), sizeof(float));
    float material = 0;
    std::memcpy(&material, from + merged.GetTCoordOffsetByte(0), sizeof material);
    // The id truncated to an integer keeps its low 16 bits (70000 gives
    // 4464); the float to integer step saturates (NaN and negatives give 0)
    // instead of being undefined.
    const std::uint32_t whole = !(material > 0.f) ? 0u
                                : material >= 4294967296.f ? 0xFFFFFFFFu
                                                           : std::uint32_t(material);
    const auto id = std::uint16_t(whole & 0xFFFFu);
    std::memcpy(to + target.GetUserUShortOffsetByte(1), &id, sizeof id);
  }
  output = converted;
  return true;
}

} // namespace ofLoader
