// The dynamic low-definition boxes: one box per visible instance, placed
// where the instance is, occluders and others in two geometries.
#include <LiveGenGraphics/ofRequestContentDynamicGeometryUpdating.h>

#include "ofDrawingLayout.h"

#include <LiveGenCore/ofNormalFormat.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Matrix3.h>

#include <cstddef>
#include <cstring>

namespace ofLoader {

using of::ofBuildProperties;

RequestContentDynamicGeometryUpdating::RequestContentDynamicGeometryUpdating() = default;
RequestContentDynamicGeometryUpdating::~RequestContentDynamicGeometryUpdating() = default;

namespace {

// The corners of each face of a box, in the order of its normals.
constexpr int kFaceCorners[6][4] = {{1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3},
                                    {4, 5, 6, 7}, {2, 3, 7, 6}, {0, 1, 5, 4}};

// Collects one output geometry while it grows. Each face adds four vertices and one copy of
// pattern, which then moves on by 4: first 0 1 2 2 3 0, next 4 5 6 6 7 4. Both must advance
// together, or faces would use the corners of others.
struct BoxGroup {
  std::vector<std::byte> vertices;
  std::vector<std::uint32_t> indices;
  std::uint32_t pattern[6] = {0, 1, 2, 2, 3, 0};
  std::uint64_t triangles = 0;
};

qz::qzPointer<qz::qzGeometry> geometryOf(const BoxGroup& group, const qz::qzAttributes& layout) {
  const std::size_t stride = std::size_t(layout.GetChannelQuantityByte());
  // Without boxes the result is null rather than an empty mesh. A zero stride is caught here,
  // ahead of the division below.
  if (group.vertices.empty() || group.indices.empty() || stride == 0) return nullptr;
  auto* indices = new qz::qzIndexBuffer(int(group.indices.size()), qz::qzIndexBuffer::IBT_32);
  std::memcpy(indices->getData(), group.indices.data(),
              group.indices.size() * sizeof(std::uint32_t));
  // The byte array holds whole vertices only, so the division is exact: one box gives 24 vertices
  // and 36 indices.
  auto* vertices = new qz::qzVertexBuffer(layout, int(group.vertices.size() / stride));
  std::memcpy(vertices->getDataByte(), group.vertices.data(), group.vertices.size());
  return new qz::qzGeometry(vertices, indices);
}

} // namespace

// Request::execute() calls this, and finalizeRequest() later passes the geometries and counts to
// the manager. Each accepted instance adds 6 faces with their own 4 vertices, already placed by
// its matrix and translation, until the triangle budget is used up.
void BuildDynamicLowDefGeometries(RequestContentDynamicGeometryUpdating& content) {
  // Reset first, so that an early return leaves null geometries and zero counts, not the result of
  // an earlier run.
  content.mOccluderGeometry = nullptr;
  content.mOtherGeometry = nullptr;
  content.mOccluderTriangles = content.mOtherTriangles = content.mEmittedTriangles = 0;
  if (content.mTriangleBudget == 0 || !content.mSourceModels || !content.mInstances ||
      !content.mDynamicLowDef)
    return;
  const bool standard = content.mGeometryFormat == 0;
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetFogChannels(1);
  impl::AddMaterialChannel(layout, standard);
  const auto targetNormals = standard ? ofBuildProperties::NF_xyz32 : ofBuildProperties::NF_xyz16;
  // Describes the six floats of sourceVertex below, position then normal, so that
  // GetMethodAndOffsets() can tell where the normal starts.
  qz::qzAttributes source;
  source.SetPositionChannels(3);
  source.SetNormalChannels(3);
  int sourceOffset = 0, targetOffset = 0;
  of::normalformat::tMethod convert = nullptr;
  if (!of::normalformat::UpdateVertexAttribute(layout, ofBuildProperties::NF_xyz32,
                                               targetNormals) ||
      !of::normalformat::GetMethodAndOffsets(source, ofBuildProperties::NF_xyz32, layout,
                                             targetNormals, sourceOffset, targetOffset, convert))
    return;

  // Stride and offsets are read only now, after UpdateVertexAttribute() has fitted the layout to
  // the target normal format.
  const std::size_t stride = std::size_t(layout.GetChannelQuantityByte());
  const std::size_t positionOffset = std::size_t(layout.GetPositionOffsetByte());
  const std::size_t fogOffset = std::size_t(layout.GetFogOffsetByte());
  const std::size_t materialOffset = impl::MaterialOffset(layout, standard);
  const std::vector<SourceModelRecord>& sourceModels = *content.mSourceModels;
  const std::vector<InstanceRecord>& instances = *content.mInstances;
  const std::vector<std::uint8_t>& mapped = content.mMappedStates.mBytes;
  BoxGroup groups[2]; // occluders, others

  bool full = false;
  for (const of::DynamicLowDef::ClientConnexityData& entry : *content.mDynamicLowDef) {
    if (full) break;
    const std::uint32_t sourceModel = entry.getSourceModelId();
    // Entries that name an unknown source model are skipped.
    if (sourceModel >= sourceModels.size()) continue;
    BoxGroup& group = groups[entry.isOccluder() ? 0 : 1];
    for (const std::uint32_t instance : sourceModels[sourceModel].mInstances) {
      // An instance id past the end of the list is skipped, but an instance that has no mapped
      // state still gets its box.
      if (instance >= instances.size() ||
          (instance < mapped.size() && (mapped[instance] & MappedStates::kExcluded)))
        continue;
      content.mEmittedTriangles += 12;
      group.triangles += 12;
      for (int face = 0; face < 6; ++face) {
        group.indices.insert(group.indices.end(), group.pattern, group.pattern + 6);
        for (std::uint32_t& value : group.pattern) value += 4;
      }
      // Computed again for each instance, because the placement below overwrites both arrays in
      // place.
      Wm4::Vector3<float> corners[8], normals[6];
      entry.computeVertices(corners);
      entry.computeNormals(normals);
      const InstanceRecord& record = instances[instance];
      qz::qzGenericTransformation<float> placement;
      placement.SetMatrix(Wm4::Matrix3<float>(record.mMatrix, true));
      placement.SetTranslate(Wm4::Vector3<float>(record.mTranslation[0], record.mTranslation[1],
                                                 record.mTranslation[2]));
      placement.ApplyForward(8, corners, corners, true);
      placement.ApplyForward(6, normals, normals, false);
      // The fog channel carries the instance index. A float holds it exactly up to 16777216;
      // beyond that, neighbouring indices would merge.
      const float fog = float(instance);
      const std::uint32_t material = entry.getMaterialId();
      for (int face = 0; face < 6; ++face) {
        // Only the normal is taken from here, through convert(), which writes it in the target
        // format. The position is copied straight from corners, so its three slots stay zero.
        float sourceVertex[6] = {0, 0, 0, normals[face].X(), normals[face].Y(), normals[face].Z()};
        for (int k = 0; k < 4; ++k) {
          const std::size_t at = group.vertices.size();
          group.vertices.resize(at + stride);
          // Taken after the resize, which may move the storage; at is an offset and survives that.
          std::byte* to = group.vertices.data() + at;
          std::memcpy(to + positionOffset, &corners[kFaceCorners[face][k]][0], 3 * sizeof(float));
          convert(reinterpret_cast<const std::byte*>(sourceVertex) + sourceOffset,
                  to + targetOffset);
          std::memcpy(to + fogOffset, &fog, sizeof fog);
          impl::WriteMaterialId(to + materialOffset, standard, material);
        }
      }
      // The test comes after the box: a budget of 1 to 11 still gets one.
      if (content.mTriangleBudget < content.mEmittedTriangles + 12) {
        // With a budget of 30, the first box lets the loop go on (30 < 24 is false) and the second
        // ends it (30 < 36), leaving 24 triangles. Occluders and others share the budget. The flag
        // stops the outer loop, since break leaves just the inner one.
        full = true;
        break;
      }
    }
  }
  content.mOccluderTriangles = groups[0].triangles;
  content.mOtherTriangles = groups[1].triangles;
  content.mOccluderGeometry = geometryOf(groups[0], layout);
  content.mOtherGeometry = geometryOf(groups[1], layout);
}

} // namespace ofLoader
