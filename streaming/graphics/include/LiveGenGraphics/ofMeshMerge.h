#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzAttributes;
class qzTriMesh;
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
LIVEGENGRAPHICS_EXPORT bool MergeMeshes(const std::vector<qz::qzTriMesh*>& meshes,
                                        const std::vector<std::uint32_t>& materialIds,
                                        const qz::qzAttributes& layout,
                                        of::ofBuildProperties::NormalFormat sourceNormalFormat,
                                        std::uint32_t geometryFormat, qz::qzPointer<qz::qzIndexBuffer>& indices,
                                        qz::qzPointer<qz::qzVertexBuffer>& vertices);

/// A merged low-definition buffer (exactly three position, three normal,
/// one fog and one texture-coordinate-0 float channel) in the drawing
/// format: `output` first refers to `input`; with `compact`, it becomes a
/// new buffer with xyz16 normals, the fog value kept and the material id
/// moved from texture-coordinate channel 0 to user unsigned-short channel 1
/// (the id truncated to an integer, its low 16 bits).
/// False for any other layout or a failed normal conversion. Any thread.
LIVEGENGRAPHICS_EXPORT bool ConvertLowDefToDrawingFormat(const qz::qzPointer<qz::qzVertexBuffer>& input, bool compact,
                                                         qz::qzPointer<qz::qzVertexBuffer>& output);

} // namespace ofLoader
