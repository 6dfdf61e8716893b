#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzAttributes;
class qzGeometry;
class qzIndexBuffer;
class qzVertexBuffer;
} // namespace qz

namespace ofLoader {

/// Merges the meshes of one source model into one vertex and one index
/// buffer in the drawing layout: the given layout plus the material channel
/// (geometry format 0: texture-coordinate channel 0, one float; other
/// formats: user unsigned-short channel 1), positions and normals (xyz32
/// for format 0, xyz16 otherwise). Each vertex takes the material build id
/// that its mesh's name indexes in `materialIds`. Indices are 16-bit only
/// for format 2 with at most 65535 vertices.
///
/// False, with both outputs null, for no meshes, a layout that already has
/// texture-coordinate channel 0, meshes of different layouts or without
/// 32-bit indices, a material index out of range, an index not below its
/// mesh's vertex count, or totals that do not fit a buffer. Any thread.
LIVEGENGRAPHICS_EXPORT bool MergeMeshes(const std::vector<qz::qzGeometry*>& meshes,
                                        const std::vector<std::uint32_t>& materialIds,
                                        const qz::qzAttributes& layout,
                                        of::ofBuildProperties::NormalFormat sourceNormalFormat,
                                        std::uint32_t geometryFormat, qz::qzPointer<qz::qzIndexBuffer>& indices,
                                        qz::qzPointer<qz::qzVertexBuffer>& vertices);

} // namespace ofLoader
