#pragma once

// What the three kinds of manipulator share: their lines, their culling and
// their axis colours (plain and highlighted).

#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/ColorRGBA.h>

namespace qz::impl {

inline qzSpatial::CullingMode cullingFor(bool shown) { return shown ? qzSpatial::CULL_DYNAMIC : qzSpatial::CULL_ALWAYS; }

inline Wm4::ColorRGBA opaque(const Wm4::ColorRGB& color) { return Wm4::ColorRGBA(color[0], color[1], color[2], 1.0f); }

/// Sets the width and colour of a new line and brings its bounds up to
/// date; the pointer takes the line.
qzPointer<qzLine> finishLine(qzLine* line, float width, const Wm4::ColorRGB& color);

/// The line from the origin along axis `axis` in its colour.
qzPointer<qzLine> axisLine(unsigned axis, float width);

/// The opaque colour of axis `axis`: highlighted when it is `highlighted`.
const Wm4::ColorRGBA& axisColorFor(unsigned axis, int highlighted);

} // namespace qz::impl
