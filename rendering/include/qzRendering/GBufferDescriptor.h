#pragma once

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/GBufferFormat.h>
#include <qzRendering/qzRenderingExport.h>

namespace qz {

/// The frame-buffer layout of a G-buffer of the format at width x height:
/// the depth attachment (DEPTH_COMPONENT16/24/32 as float depth,
/// DEPTH24_STENCIL8 as depth-stencil) with the format's depth mode and
/// variable name as lock name, then one float colour attachment of 2, 3 or 4
/// channels (16- or 32-bit) per colour target, named after it; all follow
/// the context size and filter nearest. False, out untouched, for a depth
/// format, channel count or precision that is not supported.
QZRENDERING_EXPORT bool MakeGBufferDescriptor(const GBufferFormat& format, int width, int height, FBODescriptor& out);

} // namespace qz
