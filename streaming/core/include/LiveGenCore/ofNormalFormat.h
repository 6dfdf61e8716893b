#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstddef>

namespace qz {
class qzAttributes;
class qzVertexBuffer;
} // namespace qz

/// The four vertex-normal encodings of streamed geometry and bit-exact
/// conversions between them.
///
/// NF_xyz32: three float normal channels. NF_xy32: two float normal
/// channels, bit 0 of y's pattern set when z < 0. NF_xyz16: user short
/// attribute 0 (3 channels), trunc(c * 32767). NF_xy16: user unsigned-short
/// attribute 0 (2 channels), trunc((c * 0.5 + 0.5) * 65535) with bit 0 of y
/// set when z < 0. Integer encodings truncate through a saturating 64-bit
/// step (NaN gives 0) and keep the low 16 bits. Supported pairs: every format
/// to itself and to NF_xyz32 and NF_xyz16 except NF_xyz16 to the two-channel
/// ones; NF_xyz32 to every format. NF_xy32 <-> NF_xy16 and NF_xyz16 to
/// NF_xy32 or NF_xy16 are refused.
///
/// Pure functions over the caller's data; any thread.
namespace of::normalformat {

using NormalFormat = ofBuildProperties::NormalFormat;
/// Converts the normal at `source` into the encoding at `destination`.
using tMethod = void (*)(const std::byte* source, std::byte* destination);

/// True when the pair is supported and both layouts hold the channels the
/// formats need (for NF_xyz32 to itself only the source is checked). The
/// offsets and method are written even when the channels do not hold.
LIVEGENCORE_EXPORT bool GetMethodAndOffsets(const qz::qzAttributes& source, NormalFormat sourceFormat,
                                            const qz::qzAttributes& destination, NormalFormat destinationFormat,
                                            int& sourceOffset, int& destinationOffset, tMethod& method);
/// The layout holding `declared` becomes the same layout holding `desired`;
/// false (CRITICAL line, layout unchanged) when it does not hold `declared`
/// or the place of `desired` is taken.
LIVEGENCORE_EXPORT bool UpdateVertexAttribute(qz::qzAttributes& attributes, NormalFormat declared,
                                              NormalFormat desired);
/// A new buffer in the destination format (the source itself for the same
/// format). Only positions and normals are written into it.
LIVEGENCORE_EXPORT bool ConvertPositionAndNormal(qz::qzVertexBuffer* source, NormalFormat sourceFormat,
                                                 NormalFormat destinationFormat,
                                                 qz::qzPointer<qz::qzVertexBuffer>& destination);
/// The buffer converted in place; unchanged on failure.
LIVEGENCORE_EXPORT bool ConvertPositionAndNormal(qz::qzVertexBuffer& buffer, NormalFormat sourceFormat,
                                                 NormalFormat destinationFormat);
/// Positions and normals of every source vertex written into the caller's
/// array of source-count records of the destination layout's stride.
LIVEGENCORE_EXPORT bool ConvertPositionAndNormal(const qz::qzVertexBuffer& source, NormalFormat sourceFormat,
                                                 NormalFormat destinationFormat, std::byte* destination,
                                                 const qz::qzAttributes& destinationLayout);

} // namespace of::normalformat
