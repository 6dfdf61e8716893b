/*
 * Stores a straight segment by its two end points, as given.
 */
#include <qzSceneGraph/SvgPathLine.h>

namespace qz::svg {

SvgPathLine::SvgPathLine(const Wm4::Vector2<float>& start, const Wm4::Vector2<float>& end)
    : SvgPathPrimitiveInterface(PATH_LINE), mStart(start), mEnd(end) {}

} // namespace qz::svg
